#include "hexesc/dos_stream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace hexesc {

namespace {

constexpr unsigned char kEndOfFileMark = 26;

/// Removes every CR of data[0 .. size - 1] in place; returns the new size.
std::size_t drop_carriage_returns(unsigned char* data, std::size_t size) {
  auto* cr = static_cast<unsigned char*>(std::memchr(data, '\r', size));
  if (cr == nullptr) return size;
  unsigned char* out = cr;
  const unsigned char* in = cr + 1;
  const unsigned char* end = data + size;
  while (in < end) {
    auto* next = static_cast<const unsigned char*>(std::memchr(in, '\r', static_cast<std::size_t>(end - in)));
    const unsigned char* stop = next != nullptr ? next : end;
    std::size_t run = static_cast<std::size_t>(stop - in);
    std::memmove(out, in, run);
    out += run;
    in = stop + 1;
  }
  return static_cast<std::size_t>(out - data);
}

}  // namespace

// ---------------------------------------------------------------- InStream

InStream::InStream(int fd, StreamMode mode) : fd_(fd), mode_(mode), buffer_(kStreamBlock) {}

InStream::InStream(std::string bytes, StreamMode mode)
    : mode_(mode), memory_(std::move(bytes)), from_memory_(true) {}

InStream::~InStream() { close(); }

bool InStream::next_block(const unsigned char*& data, std::size_t& size) {
  while (!at_end_) {
    std::size_t got = 0;
    unsigned char* block = nullptr;
    if (from_memory_) {
      // Memory input comes in small slices so that tests cross block ends.
      constexpr std::size_t kSlice = 7;
      got = std::min(kSlice, memory_.size() - memory_pos_);
      buffer_.assign(memory_.begin() + static_cast<std::ptrdiff_t>(memory_pos_),
                     memory_.begin() + static_cast<std::ptrdiff_t>(memory_pos_ + got));
      memory_pos_ += got;
      block = buffer_.data();
    } else {
      ssize_t n;
      do n = ::read(fd_, buffer_.data(), buffer_.size());
      while (n < 0 && errno == EINTR);
      if (n < 0) {
        error_ = errno;
        at_end_ = true;
        return false;
      }
      got = static_cast<std::size_t>(n);
      block = buffer_.data();
    }
    if (got == 0) {
      at_end_ = true;
      return false;
    }
    if (mode_ == StreamMode::TEXT) {
      if (auto* mark = static_cast<unsigned char*>(std::memchr(block, kEndOfFileMark, got))) {
        got = static_cast<std::size_t>(mark - block);
        at_end_ = true;  // the rest of the file is not read
      }
      got = drop_carriage_returns(block, got);
    }
    if (got > 0) {
      data = block;
      size = got;
      return true;
    }
  }
  return false;
}

bool InStream::close() {
  if (fd_ < 0) return true;
  int fd = fd_;
  fd_ = -1;
  return ::close(fd) == 0;
}

// ---------------------------------------------------------------- OutStream

OutStream::OutStream(int fd, StreamMode mode)
    : fd_(fd), mode_(mode), buffer_(kStreamBlock), end_(kStreamBlock) {}

OutStream::OutStream(std::string* sink, StreamMode mode)
    : sink_(sink), mode_(mode), buffer_(16), end_(16) {}

OutStream::~OutStream() { close(); }

void OutStream::append_binary(const unsigned char* data, std::size_t size) {
  while (size > 0) {
    if (used_ == end_) flush_buffer();
    std::size_t room = std::min(size, end_ - used_);
    std::memcpy(buffer_.data() + used_, data, room);
    used_ += room;
    data += room;
    size -= room;
  }
}

void OutStream::write(const unsigned char* data, std::size_t size) {
  if (mode_ == StreamMode::BINARY) {
    append_binary(data, size);
    return;
  }
  const unsigned char* end = data + size;
  while (data < end) {
    auto* lf = static_cast<const unsigned char*>(std::memchr(data, '\n', static_cast<std::size_t>(end - data)));
    if (lf == nullptr) {
      append_binary(data, static_cast<std::size_t>(end - data));
      return;
    }
    append_binary(data, static_cast<std::size_t>(lf - data));
    put('\n');
    data = lf + 1;
  }
}

void OutStream::flush_buffer() {
  const unsigned char* data = buffer_.data();
  std::size_t left = used_;
  used_ = 0;
  if (left == 0 || error_ != 0) return;  // a failed file gets nothing more
  if (sink_ != nullptr) {
    sink_->append(reinterpret_cast<const char*>(data), left);
    return;
  }
  if (fd_ < 0) {
    error_ = EBADF;
    return;
  }
  while (left > 0) {
    ssize_t n = ::write(fd_, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = n < 0 ? errno : EIO;
      return;
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
}

bool OutStream::flush() {
  flush_buffer();
  return error_ == 0;
}

bool OutStream::close() {
  bool ok = flush();
  if (fd_ >= 0) {
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
      if (error_ == 0) error_ = errno;
      ok = false;
    }
  }
  return ok;
}

}  // namespace hexesc
