#include "hexesc/block_reader.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace hexesc {

BlockReader::BlockReader(int fd, std::size_t block_size, int mark)
    : fd_(fd), ready_(block_size), mark_(mark) {
  // The signals that end the program are for the main thread, whose
  // handler removes the temporary file: the reader starts with every signal
  // held and keeps them so.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);
  try {
    thread_ = std::thread(&BlockReader::run, this);
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    throw;
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

BlockReader::~BlockReader() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

long BlockReader::next(std::vector<unsigned char>& block) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return full_; });
  long size = ready_size_;
  if (size > 0) {
    // Hand the block over and let the thread read the next one into the
    // caller's old buffer. At the end or after an error the thread has
    // stopped, and every later call gets the same answer.
    if (block.size() < ready_.size()) block.resize(ready_.size());
    block.swap(ready_);
    taken_mark_at_ = ready_mark_at_;
    full_ = false;
    lock.unlock();
    changed_.notify_all();
  }
  return size;
}

void BlockReader::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !full_ || stop_; });
    if (stop_) return;
    unsigned char* data = ready_.data();
    std::size_t size = ready_.size();
    lock.unlock();
    ssize_t n;
    do n = ::read(fd_, data, size);
    while (n < 0 && errno == EINTR);
    int failed = n < 0 ? errno : 0;
    long mark_at = -1;
    if (mark_ >= 0 && n > 0) {
      const void* found = std::memchr(data, mark_, static_cast<std::size_t>(n));
      if (found != nullptr) mark_at = static_cast<const unsigned char*>(found) - data;
    }
    lock.lock();
    ready_mark_at_ = mark_at;
    ready_size_ = n < 0 ? -1 : static_cast<long>(n);
    error_ = failed;
    full_ = true;
    changed_.notify_all();
    if (n <= 0) return;
  }
}

}  // namespace hexesc
