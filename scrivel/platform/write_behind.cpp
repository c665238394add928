/*
 * Writes an output's blocks on a second thread while the caller fills the next buffer. write()
 * queues a full buffer and gives back a free one, run() takes blocks off the queue in order and
 * returns their storage to the free list, and finish() waits until nothing is queued or being
 * written. One mutex guards the state they share. The functions at the end keep a single writer
 * for the process: start it, hand over blocks, settle, then stop, since stopping first drops what
 * is still queued.
 */
#include "scrivel/platform/write_behind.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <new>
#include <system_error>

#include "scrivel/platform/file_work.h"
#include "scrivel/platform/host_files.h"
#include "scrivel/platform/worker_threads.h"

namespace scrivel::platform {

WriteBehind::WriteBehind(int fd, size_t blocks, bool startWriteback)
    : fd_(fd), startWriteback_(startWriteback), spareBlocks_(blocks) {
  // The threads take no signal: the main thread handles them all.
  try {
    // The blocks handed back never make the free list grow on the thread.
    free_.reserve(blocks + 1);
    // The hint first: without its thread the blocks go without it.
    if (startWriteback_) {
      try {
        starter_ = startQuietThread([this] { startWritebacks(); });
      } catch (const std::system_error&) {
        startWriteback_ = false;
      }
    }
    thread_ = startQuietThread([this] { run(); });
  } catch (...) {
    // A constructor that throws gets no destructor call, and destroying a starter_ that is still
    // joinable would end the program, so it is joined here first.
    stopStarter();
    throw;
  }
}

void WriteBehind::stopStarter() {
  if (!starter_.joinable()) return;
  {
    const std::lock_guard<std::mutex> held(lock_);
    // Set under the lock, so that the starter cannot miss the notify between testing the flag and
    // going to sleep.
    stopping_ = true;
  }
  written_.notify_one();
  starter_.join();
}

WriteBehind::~WriteBehind() {
  {
    const std::lock_guard<std::mutex> held(lock_);
    stopping_ = true;
  }
  work_.notify_one();
  written_.notify_one();
  thread_.join();
  if (starter_.joinable()) starter_.join();
}

void WriteBehind::startWritebacks() {
  std::unique_lock<std::mutex> held(lock_);
  uint64_t started = 0;
  for (;;) {
    written_.wait(held, [&] { return stopping_ || blocksWritten_ > started; });
    if (stopping_) return;
    // Takes the count as it stands: if blocks 2 to 4 are written during one call, the next call
    // serves all three, since it covers the whole file.
    started = blocksWritten_;
    held.unlock();
    ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
    held.lock();
  }
}

void WriteBehind::run() {
  std::unique_lock<std::mutex> held(lock_);
  for (;;) {
    while (queue_.empty() && !stopping_) {
      threadWaits_ = true;
      work_.wait(held);
      threadWaits_ = false;
    }
    if (stopping_) return;
    Block block = std::move(queue_.front());
    queue_.pop_front();
    // The block has left the queue but is not written yet; without busy_, finish() would see an
    // empty queue and return too early.
    busy_ = true;
    held.unlock();
    // As the caller's own flush writes.
    const int error = writeEveryByte(fd_, block.data.data(), block.count);
    held.lock();
    busy_ = false;
    if (error == 0 && startWriteback_) {
      ++blocksWritten_;
      written_.notify_one();
    }
    free_.push_back(std::move(block.data));
    if (error != 0) {
      failed_ = true;
      error_ = error;
      failedMark_ = block.mark;
      for (Block& dropped : queue_) free_.push_back(std::move(dropped.data));
      queue_.clear();
    }
    if (callerWaits_) done_.notify_one();
  }
}

void WriteBehind::write(std::vector<char>& buffer, size_t count, uint64_t handedOver) {
  std::unique_lock<std::mutex> held(lock_);
  const size_t size = buffer.size();
  if (!failed_) {
    queue_.push_back({std::move(buffer), count, handedOver});
    if (threadWaits_) work_.notify_one();
  } else {
    free_.push_back(std::move(buffer));  // written no more: the failure is reported
  }
  // With two spare blocks there are three buffers in all, the caller's included. The two are made
  // as needed; after that, a call that finds none free waits for run() to return one.
  if (free_.empty() && spareBlocks_ > 0) {
    --spareBlocks_;
    try {
      free_.emplace_back(size);
    } catch (const std::bad_alloc&) {
      spareBlocks_ = 0;  // the blocks handed over come back instead
    }
  }
  while (free_.empty()) {
    callerWaits_ = true;
    done_.wait(held);
    callerWaits_ = false;
  }
  buffer = std::move(free_.back());
  free_.pop_back();
  buffer.resize(size);
}

bool WriteBehind::failed() {
  const std::lock_guard<std::mutex> held(lock_);
  return failed_;
}

bool WriteBehind::finish(int& error, uint64_t& handedOver) {
  std::unique_lock<std::mutex> held(lock_);
  while (!queue_.empty() || busy_) {
    callerWaits_ = true;
    done_.wait(held);
    callerWaits_ = false;
  }
  if (!failed_) return true;
  error = error_;
  handedOver = failedMark_;
  return false;
}

namespace {

// Buffers a large output may have waiting for its thread to write them.
constexpr size_t kWriteBehindBlocks = 2;

// The one output whose blocks are written behind, or null.
std::unique_ptr<WriteBehind>& blockWriter() {
  static std::unique_ptr<WriteBehind> writer;
  return writer;
}

}  // namespace

bool startWritingBehind(int fd, bool overExisting) {
  std::unique_ptr<WriteBehind>& writer = blockWriter();
  // Joins the threads of an earlier writer before new ones start.
  writer.reset();
  try {
    writer = std::make_unique<WriteBehind>(fd, kWriteBehindBlocks, overExisting);
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  return writer != nullptr;
}

void writeBehind(std::vector<char>& buffer, size_t count) {
  // The moment is taken before write() can wait for a free buffer. There must be a writer, so
  // startWritingBehind has to have returned true.
  blockWriter()->write(buffer, count, workMoment());
}

bool writingBehindFailed() {
  const std::unique_ptr<WriteBehind>& writer = blockWriter();
  return writer && writer->failed();
}

bool settleWritingBehind(int& error, uint64_t& moment) {
  const std::unique_ptr<WriteBehind>& writer = blockWriter();
  return !writer || writer->finish(error, moment);
}

void stopWritingBehind() {
  blockWriter().reset();
}

}  // namespace scrivel::platform
