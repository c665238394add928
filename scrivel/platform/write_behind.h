#pragma once
// A large output written behind the conversion on a thread of its own: the
// conversion hands over each full buffer and goes on filling another one.
// The blocks are written in order, each as the caller would have written
// it; the first failure is kept with the moment of its hand-over, and
// nothing after it is written, so that the caller can report it as it
// would have at that moment. A part of the file work (file_work.h).

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace scrivel::platform {

class WriteBehind {
 public:
  /// Writes to fd (the caller's, open until this object is gone), with at
  /// most blocks buffers waiting. startWriteback: the blocks written are
  /// put on their way to the disk as they go (by a second thread, so that
  /// the writing does not wait for it), for a file that will be renamed
  /// over an existing one. The file system puts all that is waiting on its
  /// way then, while the program waits in the rename; started block by
  /// block, it is mostly done by then. (A new name has no such wait, and
  /// the hint would only add work.) Only a hint: its outcome changes
  /// nothing. Throws std::system_error when the writing thread cannot be
  /// made, std::bad_alloc without memory (the caller writes itself then).
  WriteBehind(int fd, size_t blocks, bool startWriteback);
  /// Stops the thread (blocks not written yet are dropped) and waits for it.
  ~WriteBehind();
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  /// Hands over the first count bytes of buffer, which gets free storage of
  /// the same size back (waiting for a block to be written when none is).
  void write(std::vector<char>& buffer, size_t count, uint64_t handedOver);

  /// True once a block failed (cheap: no waiting).
  bool failed();

  /// Waits until every block handed over is written. false on a failure:
  /// its error number and the moment of its hand-over.
  bool finish(int& error, uint64_t& handedOver);

 private:
  struct Block {
    std::vector<char> data;
    size_t count = 0;
    uint64_t mark = 0;
  };
  void run();
  void startWritebacks();
  void stopStarter();

  int fd_;
  bool startWriteback_;
  std::mutex lock_;
  std::condition_variable work_;     // the thread waits for a block or the stop
  std::condition_variable done_;     // the caller waits for room or the end
  std::condition_variable written_;  // the writeback starter waits for a block
  uint64_t blocksWritten_ = 0;
  std::deque<Block> queue_;
  std::vector<std::vector<char>> free_;
  size_t spareBlocks_;
  bool busy_ = false;
  bool stopping_ = false;
  bool threadWaits_ = false;
  bool callerWaits_ = false;
  bool failed_ = false;
  int error_ = 0;
  uint64_t failedMark_ = 0;
  std::thread thread_;
  std::thread starter_;
};

}  // namespace scrivel::platform
