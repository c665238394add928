#pragma once
// Writes blocks of output to a file descriptor on a thread of its own, so
// that the kernel's copy of one block into the file overlaps the
// conversion of the next. One block is in flight at a time.

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace hexesc {

class BlockWriter {
 public:
  /// Writes to fd (not owned). The thread starts with the first block;
  /// on a single processor, or when the thread or its buffer cannot be
  /// had, the blocks are written on the calling thread as they come.
  explicit BlockWriter(int fd) : fd_(fd) {}
  ~BlockWriter();
  BlockWriter(const BlockWriter&) = delete;
  BlockWriter& operator=(const BlockWriter&) = delete;

  /// Hands block[0 .. size - 1] over for writing and gives back in block a
  /// free buffer of the same size. Waits while an earlier block is still
  /// being written. After a failed write nothing more is written: returns
  /// the errno of a write that failed before (and then takes no block), 0
  /// when none did.
  int submit(std::vector<unsigned char>& block, std::size_t size);
  /// Waits until every block handed over is written; the errno of the
  /// first failed write, 0 when all went out.
  int wait();

  /// Writes data[0 .. size - 1] to fd in full on the calling thread; the
  /// errno of a failed write, 0 when all went out.
  static int write_all(int fd, const unsigned char* data, std::size_t size);

 private:
  void run();
  /// Starts the thread; false when it cannot be started.
  bool start();

  int fd_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<unsigned char> pending_;  ///< the block in flight
  std::size_t pending_size_ = 0;
  bool busy_ = false;  ///< pending_ is still being written
  bool stop_ = false;
  bool on_caller_ = false;  ///< every block is written on the calling thread
  int error_ = 0;
};

}  // namespace hexesc
