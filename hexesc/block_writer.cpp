/*
 * Output passes from the caller to the thread by swapping buffers, so no block is copied on the
 * way. busy_ says who owns pending_: run() while it is set, submit() while it is clear, with every
 * change made under the mutex. When the thread does the writing, a failure shows only in a later
 * submit() or in wait(), so wait() has to follow the last block for its result to be known.
 */
#include "hexesc/block_writer.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <system_error>

#include "hexesc/worker_threads.h"

namespace hexesc {

// run() tests busy_ rather than stop_ before it returns, so a block still in flight is written
// before the join ends.
BlockWriter::~BlockWriter() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

bool BlockWriter::start() {
  // The signals that end the program are for the main thread, whose
  // handler removes the temporary file: the writer starts with every
  // signal held and keeps them so.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  bool started = true;
  try {
    thread_ = std::thread(&BlockWriter::run, this);
  } catch (const std::system_error&) {
    started = false;
  } catch (const std::bad_alloc&) {
    started = false;
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return started;
}

int BlockWriter::submit(std::vector<unsigned char>& block, std::size_t size) {
  if (!on_caller_ && !thread_.joinable()) on_caller_ = !several_processors() || !start();
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !busy_; });
  if (error_ != 0) return error_;
  // The caller gets a buffer as large as the one it hands over.
  if (!on_caller_ && pending_.size() < block.size()) {
    try {
      pending_.resize(block.size());
    } catch (const std::bad_alloc&) {
      // Without a spare buffer of full size the swap is off; busy_ is clear here, so writing on
      // the caller keeps the blocks in order.
      on_caller_ = true;
    }
  }
  if (on_caller_) {
    lock.unlock();
    int failed = write_all(fd_, block.data(), size);
    lock.lock();
    error_ = failed;
    return failed;
  }
  pending_.swap(block);
  pending_size_ = size;
  busy_ = true;
  lock.unlock();
  changed_.notify_all();
  return 0;
}

int BlockWriter::wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !busy_; });
  return error_;
}

void BlockWriter::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return busy_ || stop_; });
    if (!busy_) return;
    int failed = error_;
    lock.unlock();
    if (failed == 0) failed = write_all(fd_, pending_.data(), pending_size_);
    lock.lock();
    error_ = failed;
    busy_ = false;
    changed_.notify_all();
  }
}

int BlockWriter::write_all(int fd, const unsigned char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    // A write that takes 0 bytes sets no errno, and trying again could loop for ever, so it counts
    // as EIO.
    if (n <= 0) return n < 0 ? errno : EIO;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace hexesc
