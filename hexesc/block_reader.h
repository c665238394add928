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
  /// starts at once. With a mark (0 to 255) the thread also finds the
  /// first byte of that value in each block, off the caller's time.
  /// Throws std::system_error when the thread cannot be started and
  /// std::bad_alloc when its buffer cannot be had: the caller then reads
  /// the file itself.
  BlockReader(int fd, std::size_t block_size, int mark = -1);
  ~BlockReader();
  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;

  /// Gives the next block of the file in block (swapped with a buffer of
  /// the reader's; block_size bytes long) and returns how many of its
  /// bytes were read: 0 at the end of the file, -1 after a read error
  /// (its errno in error()).
  long next(std::vector<unsigned char>& block);
  /// After next() handed out a block: the index of the first mark in it,
  /// -1 when it has none (or no mark was asked for).
  long mark_at() const { return taken_mark_at_; }
  int error() const { return error_; }

 private:
  void run();

  int fd_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<unsigned char> ready_;  ///< the block read ahead
  long ready_size_ = 0;
  int mark_;
  long ready_mark_at_ = -1;  ///< the first mark in ready_
  long taken_mark_at_ = -1;  ///< the first mark in the block handed out
  bool full_ = false;        ///< ready_ holds a block not yet taken
  bool stop_ = false;
  int error_ = 0;
};

}  // namespace hexesc
