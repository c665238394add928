#include "hexesc/block_writer.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace hexesc {

BlockWriter::~BlockWriter() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

int BlockWriter::submit(std::vector<unsigned char>& block, std::size_t size) {
  if (!thread_.joinable()) {
    // The signals that end the program are for the main thread, whose
    // handler removes the temporary file: the writer starts with every
    // signal held and keeps them so.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    thread_ = std::thread(&BlockWriter::run, this);
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !busy_; });
  if (error_ != 0) return error_;
  pending_.swap(block);
  if (block.size() < pending_.size()) block.resize(pending_.size());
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
    const unsigned char* data = pending_.data();
    std::size_t left = pending_size_;
    lock.unlock();
    while (failed == 0 && left > 0) {
      ssize_t n = ::write(fd_, data, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        failed = n < 0 ? errno : EIO;
        break;
      }
      data += n;
      left -= static_cast<std::size_t>(n);
    }
    lock.lock();
    error_ = failed;
    busy_ = false;
    changed_.notify_all();
  }
}

}  // namespace hexesc
