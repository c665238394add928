#pragma once
// Reads a regular file block by block on a thread of its own, so that the
// kernel's copy of the next block out of the file overlaps the conversion
// of this one. One block is read ahead.

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace hexesc {

class BlockReader {
 public:
  /// Reads fd (not owned), which must be a regular file: its reads never
  /// wait for long, so the thread can always be joined. The first read
  /// starts at once.
  BlockReader(int fd, std::size_t block_size);
  ~BlockReader();
  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;

  /// Gives the next block of the file in block (swapped with a buffer of
  /// the reader's; block_size bytes long) and returns how many of its
  /// bytes were read: 0 at the end of the file, -1 after a read error
  /// (its errno in error()).
  long next(std::vector<unsigned char>& block);
  int error() const { return error_; }

 private:
  void run();

  int fd_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<unsigned char> ready_;  ///< the block read ahead
  long ready_size_ = 0;
  bool full_ = false;  ///< ready_ holds a block not yet taken
  bool stop_ = false;
  int error_ = 0;
};

}  // namespace hexesc
