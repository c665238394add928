/*
 * InStream hands out a file or a string in blocks, and OutStream gathers bytes in a buffer and
 * passes them to a file or a string; the StreamMode decides what happens to CR, LF and byte 26 on
 * the way. Input goes through read_block(), which cuts TEXT at the end mark, and then through the
 * CR handling of next_block() or next_crlf_block(); read_raw_into() does its own reading into the
 * caller's memory. Both classes keep the errno of a failure in error_. Output may sit in the
 * buffer until flush() or close(), whose result tells whether it all went out.
 */
#include "hexesc/dos_stream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "hexesc/byte_words.h"
#include "hexesc/whole_blocks.h"

namespace hexesc {

namespace {

constexpr unsigned char kEndOfFileMark = 26;

}  // namespace

// ---------------------------------------------------------------- InStream

// The buffers are made at the first read or write that needs them: a
// conversion in stretches has buffers of its own.
InStream::InStream(int fd, StreamMode mode) : fd_(fd), mode_(mode) {}

// A slice of 0 is raised to 1, since a read of no bytes would pass for the end of the input.
InStream::InStream(std::string bytes, StreamMode mode, std::size_t slice)
    : mode_(mode), memory_(std::move(bytes)), slice_(slice == 0 ? 1 : slice), from_memory_(true) {}

InStream::~InStream() {
  close();
}

long InStream::read_some(unsigned char* into, std::size_t size) {
  ssize_t n;
  do n = ::read(fd_, into, size);
  while (n < 0 && errno == EINTR);
  return n;
}

// Gives a block of at least one byte that stays valid until the next read, or false at the end and
// after an error; error_ tells the two apart.
bool InStream::read_block(unsigned char*& block, std::size_t& size) {
  // CRLF_AS_LF keeps one byte free before the data, where next_crlf_block() can put back a CR from
  // the block before.
  const std::size_t front = mode_ == StreamMode::CRLF_AS_LF ? 1 : 0;
  while (!at_end_) {
    std::size_t got = 0;
    if (from_memory_) {
      got = std::min(slice_, memory_.size() - memory_pos_);
      buffer_.resize(front + got);
      if (got > 0) std::memcpy(buffer_.data() + front, memory_.data() + memory_pos_, got);
      memory_pos_ += got;
    } else {
      if (buffer_.empty()) buffer_.resize(front + kReadBlock);
      long n = read_some(buffer_.data() + front, buffer_.size() - front);
      if (n < 0) {
        error_ = errno;
        at_end_ = true;
        return false;
      }
      got = static_cast<std::size_t>(n);
    }
    if (got == 0) {
      at_end_ = true;
      return false;
    }
    if (mode_ == StreamMode::TEXT) {
      auto* mark = static_cast<unsigned char*>(std::memchr(buffer_.data(), kEndOfFileMark, got));
      if (mark != nullptr) {
        auto index = static_cast<std::size_t>(mark - buffer_.data());
        data_after_mark_ = more_than_marks_after(buffer_.data(), index, got);
        got = index;
        // With the mark as the very first byte got is 0, and the loop ends here without handing
        // out an empty block.
        at_end_ = true;  // the rest of the file is not handed out
      }
    }
    if (got > 0) {
      block = buffer_.data() + front;
      size = got;
      return true;
    }
  }
  return false;
}

// Keeps reading until room bytes are there or the input ends, as one read may bring fewer. CR
// bytes stay in whatever the mode. An error after some bytes still returns true with those bytes;
// the next call then returns false.
bool InStream::read_raw_into(unsigned char* into, std::size_t room, std::size_t& size) {
  size = 0;
  while (!at_end_ && size < room) {
    std::size_t want = room - size;
    std::size_t got = 0;
    if (from_memory_) {
      got = std::min({want, slice_, memory_.size() - memory_pos_});
      std::memcpy(into + size, memory_.data() + memory_pos_, got);
      memory_pos_ += got;
    } else {
      ssize_t n;
      do n = ::read(fd_, into + size, want);
      while (n < 0 && errno == EINTR);
      if (n < 0) {
        error_ = errno;
        at_end_ = true;
        break;
      }
      got = static_cast<std::size_t>(n);
    }
    if (got == 0) {
      at_end_ = true;
      break;
    }
    if (mode_ == StreamMode::TEXT) {
      auto* mark = static_cast<unsigned char*>(std::memchr(into + size, kEndOfFileMark, got));
      if (mark != nullptr) {
        std::size_t index = static_cast<std::size_t>(mark - (into + size));
        data_after_mark_ = more_than_marks_after(into + size, index, got);
        got = index;
        at_end_ = true;  // the rest of the file is not handed out
      }
    }
    size += got;
  }
  return size > 0;
}

// The size of a regular file, or -1 for memory, pipes and anything else whose size is not known
// beforehand.
long long InStream::file_size() const {
  struct stat st;
  if (from_memory_ || fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<long long>(st.st_size);
}

bool InStream::next_raw_block(const unsigned char*& data, std::size_t& size) {
  if (mode_ == StreamMode::CRLF_AS_LF) return next_crlf_block(data, size);
  unsigned char* block = nullptr;
  if (!read_block(block, size)) return false;
  data = block;
  return true;
}

// Turns CR LF into LF even where a block ends between the two. For "a CR" followed by "LF b" the
// first call gives "a" and holds the CR; the second puts it before the LF, where it is dropped,
// and gives "LF b".
bool InStream::next_crlf_block(const unsigned char*& data, std::size_t& size) {
  unsigned char* block = nullptr;
  std::size_t got = 0;
  while (read_block(block, got)) {
    // The CR held back goes before the bytes read, in the byte kept free
    // for it, and is dropped with the others where an LF follows it.
    if (cr_held_) {
      *--block = '\r';
      ++got;
      cr_held_ = false;
    }
    got = whole_blocks::drop_crlf_carriage_returns(block, got);
    // The last byte exists: a CR goes only before an LF, and that LF stays. A CR at the end must
    // wait, as the next block decides its fate.
    if (block[got - 1] == '\r') {
      cr_held_ = true;
      --got;
    }
    if (got > 0) {
      data = block;
      size = got;
      return true;
    }
  }
  // No LF came after the CR held back: it is a byte of the input.
  if (!cr_held_ || failed()) return false;
  // Cleared so that the lone CR is handed out once and the next call reports the end.
  cr_held_ = false;
  buffer_.resize(std::max<std::size_t>(buffer_.size(), 1));
  buffer_[0] = '\r';
  data = buffer_.data();
  size = 1;
  return true;
}

bool InStream::next_block(const unsigned char*& data, std::size_t& size) {
  if (mode_ == StreamMode::CRLF_AS_LF) return next_crlf_block(data, size);
  unsigned char* block = nullptr;
  std::size_t got = 0;
  while (read_block(block, got)) {
    // The block is ours until the next read: its CR bytes go in place.
    if (mode_ == StreamMode::TEXT) got = whole_blocks::drop_carriage_returns(block, got);
    // A block of nothing but CR bytes shrinks to 0; the loop reads on, because an empty block is
    // never handed out.
    if (got > 0) {
      data = block;
      size = got;
      return true;
    }
  }
  return false;
}

// Tells whether anything but further marks follows the mark at index: false for "ab 26 26", true
// for "ab 26 26 c". For a file this reads on from fd_, which is possible only because the caller
// then sets at_end_.
bool InStream::more_than_marks_after(const unsigned char* block, std::size_t index,
                                     std::size_t size) {
  for (std::size_t i = index + 1; i < size; ++i)
    if (block[i] != kEndOfFileMark) return true;
  // memory_pos_ already stands behind the current slice, so this looks at the bytes not yet read.
  if (from_memory_) {
    for (std::size_t i = memory_pos_; i < memory_.size(); ++i)
      if (static_cast<unsigned char>(memory_[i]) != kEndOfFileMark) return true;
    return false;
  }
  // The mark ended the block: look at what the file still holds, in a
  // buffer of its own so the block handed out stays intact.
  std::vector<unsigned char> rest(kReadBlock);
  for (;;) {
    long n = read_some(rest.data(), rest.size());
    if (n < 0) {
      error_ = errno;
      return true;
    }
    if (n == 0) return false;
    for (long i = 0; i < n; ++i)
      if (rest[static_cast<std::size_t>(i)] != kEndOfFileMark) return true;
  }
}

bool InStream::close() {
  if (fd_ < 0) return true;
  int fd = fd_;
  // Cleared first, so that a second close(), such as the destructor's, cannot close a number that
  // may by then belong to another file.
  fd_ = -1;
  return ::close(fd) == 0;
}

// ---------------------------------------------------------------- OutStream

OutStream::OutStream(int fd, StreamMode mode) : fd_(fd), mode_(mode) {}

// The string is not owned and must outlive the stream, whose destructor still flushes into it.
OutStream::OutStream(std::string* sink, StreamMode mode)
    : sink_(sink), mode_(mode), buffer_(16), end_(16) {}

OutStream::~OutStream() {
  close();
}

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

// In every mode but BINARY each LF goes out as CR LF; a CR already in data is passed on as it is.
void OutStream::write(const unsigned char* data, std::size_t size) {
  if (mode_ == StreamMode::BINARY) {
    append_binary(data, size);
    return;
  }
  // Each byte takes at most two bytes of room (LF goes out as CR LF).
  while (size > 0) {
    // With a single byte of room the chunk would be 0 and the loop would not advance.
    if (end_ - used_ < 2) flush_buffer();
    std::size_t chunk = std::min(size, (end_ - used_) / 2);
    unsigned char* out = buffer_.data() + used_;
    const unsigned char* in = data;
    const unsigned char* end = data + chunk;
    while (end - in >= 8) {
      std::uint64_t w = words::load(in);
      std::uint64_t marks = words::byte_marks(w, '\n');
      // Storing all eight bytes before looking at the marks stays inside the buffer: at least 8
      // input bytes are left, with two bytes of room for each.
      words::store(out, w);
      if (marks == 0) [[likely]] {
        out += 8;
        in += 8;
        continue;
      }
      // For "ab LF cdefg" plain is 2: "ab" stays, CR LF overwrites what was stored after it, and
      // reading resumes at "c".
      int plain = words::first_marked(marks);
      out += plain;
      in += plain + 1;
      *out++ = '\r';
      *out++ = '\n';
    }
    // The CR is written each time but kept only before an LF; otherwise out does not move and the
    // byte itself replaces it.
    for (; in != end; ++in) {
      *out = '\r';
      out += *in == '\n';
      *out++ = *in;
    }
    used_ = static_cast<std::size_t>(out - buffer_.data());
    data += chunk;
    size -= chunk;
  }
}

// Empties the buffer and grows it if needed, so that size bytes are free from its start.
void OutStream::make_room(std::size_t size) {
  flush_buffer();
  if (buffer_.size() < size) {
    buffer_.resize(size);
    end_ = size;
  }
}

// Also makes the buffer on first use. The bytes count as gone even after an error, so writing can
// go on without filling up, and the error shows in flush() or close().
void OutStream::flush_buffer() {
  if (buffer_.empty()) {
    buffer_.resize(kWriteBlock);
    end_ = kWriteBlock;
  }
  std::size_t left = used_;
  used_ = 0;
  if (left == 0 || error_ != 0) return;  // a failed file gets nothing more
  if (sink_ != nullptr) {
    sink_->append(reinterpret_cast<const char*>(buffer_.data()), left);
    return;
  }
  if (fd_ < 0) {
    error_ = EBADF;
    return;
  }
  const unsigned char* data = buffer_.data();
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

// Sends the pieces as they are, with no LF conversion, after whatever is buffered, so the order of
// the output holds.
bool OutStream::write_out(const iovec* parts, int count) {
  if (!flush()) return false;
  std::vector<iovec> left(parts, parts + count);
  // Empty pieces are dropped, so that a write that stops short leaves a
  // piece to cut or pieces wholly done.
  std::erase_if(left, [](const iovec& piece) { return piece.iov_len == 0; });
  if (left.empty()) return true;
  if (sink_ != nullptr) {
    for (const iovec& piece : left)
      sink_->append(static_cast<const char*>(piece.iov_base), piece.iov_len);
    return true;
  }
  if (fd_ < 0) {
    error_ = EBADF;
    return false;
  }
  std::size_t first = 0;
  while (first < left.size()) {
    // One writev() takes at most IOV_MAX pieces; the rest go in later rounds.
    int pieces = static_cast<int>(std::min<std::size_t>(left.size() - first, IOV_MAX));
    ssize_t n = ::writev(fd_, left.data() + first, pieces);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = n < 0 ? errno : EIO;
      return false;
    }
    auto done = static_cast<std::size_t>(n);
    while (first < left.size() && done >= left[first].iov_len) done -= left[first++].iov_len;
    // After 15 bytes of pieces of 10 and 20, the first is done and the second goes on from its
    // byte 5 with 15 left.
    if (done > 0) {
      left[first].iov_base = static_cast<char*>(left[first].iov_base) + done;
      left[first].iov_len -= done;
    }
  }
  return true;
}

bool OutStream::flush() {
  if (used_ > 0) flush_buffer();
  return error_ == 0;
}

// The file is closed even if the flush failed, and error_ keeps the earlier errno rather than that
// of the close.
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
