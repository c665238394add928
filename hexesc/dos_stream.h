#pragma once
// The byte streams of hexesc, with the DOS text and binary stream semantics
// the converter is defined on: a text input drops every CR and ends at the
// first end-of-file mark (26); a text output writes every LF as CR LF; a
// binary stream moves bytes unchanged. Bytes move in large blocks.

#include <cstddef>
#include <string>
#include <vector>

namespace hexesc {

enum class StreamMode { TEXT, BINARY };

/// Input stream read block by block from a file descriptor or, for tests,
/// from bytes in memory.
class InStream {
 public:
  /// Reads the open descriptor fd (owned: closed by close()).
  InStream(int fd, StreamMode mode);
  /// Reads the given bytes (test seam; no descriptor), handing them out in
  /// reads of at most slice bytes.
  InStream(std::string bytes, StreamMode mode, std::size_t slice = 7);
  ~InStream();
  InStream(const InStream&) = delete;
  InStream& operator=(const InStream&) = delete;

  /// Hands out the next block of input bytes; false at the end of the
  /// input or after a read error (see failed()). A block is never empty.
  bool next_block(const unsigned char*& data, std::size_t& size);
  /// True when a read failed; error() is its errno.
  bool failed() const { return error_ != 0; }
  int error() const { return error_; }
  /// True when a text stream ended at an end-of-file mark that is followed
  /// by bytes other than further marks: data the stream did not hand out.
  bool data_after_mark() const { return data_after_mark_; }
  /// Closes the descriptor; true on success.
  bool close();

 private:
  /// Whether anything but end-of-file marks follows the mark at
  /// block[index] of a block of size bytes.
  bool more_than_marks_after(const unsigned char* block, std::size_t index, std::size_t size);

  int fd_ = -1;
  StreamMode mode_;
  bool at_end_ = false;
  bool data_after_mark_ = false;
  int error_ = 0;
  std::vector<unsigned char> buffer_;  ///< bytes as read
  std::vector<unsigned char> text_;    ///< bytes of a text stream without CR
  std::string memory_;
  std::size_t memory_pos_ = 0;
  std::size_t slice_ = 0;
  bool from_memory_ = false;
};

/// Output stream buffered in one large block, written to a file descriptor
/// or, for tests, appended to a string. After the first failed write it
/// writes nothing more.
class OutStream {
 public:
  /// Writes to the open descriptor fd (owned: closed by close()).
  OutStream(int fd, StreamMode mode);
  /// Appends to *sink (test seam; no descriptor).
  OutStream(std::string* sink, StreamMode mode);
  ~OutStream();
  OutStream(const OutStream&) = delete;
  OutStream& operator=(const OutStream&) = delete;

  /// Writes one byte (a text stream writes LF as CR LF).
  void put(unsigned char byte) {
    if (byte == '\n' && mode_ == StreamMode::TEXT) {
      if (end_ - used_ < 2) flush_buffer();
      buffer_[used_++] = '\r';
    } else if (used_ == end_) {
      flush_buffer();
    }
    buffer_[used_++] = byte;
  }
  /// Writes size bytes (a text stream writes every LF as CR LF).
  void write(const unsigned char* data, std::size_t size);
  /// Hands all buffered bytes to the file; false when a write has failed.
  bool flush();
  /// Flushes and closes; false when any write, the flush or the close
  /// failed.
  bool close();
  /// The descriptor written to (-1 for a memory sink or after close()).
  int fd() const { return fd_; }
  /// True when a write failed; error() is its errno.
  bool failed() const { return error_ != 0; }
  int error() const { return error_; }

 private:
  void flush_buffer();
  void append_binary(const unsigned char* data, std::size_t size);

  int fd_ = -1;
  std::string* sink_ = nullptr;
  StreamMode mode_;
  int error_ = 0;
  std::vector<unsigned char> buffer_;
  std::size_t used_ = 0;
  std::size_t end_ = 0;
};

/// Size of the blocks read from and written to files.
inline constexpr std::size_t kStreamBlock = 1 << 20;

}  // namespace hexesc
