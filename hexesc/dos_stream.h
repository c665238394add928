#pragma once
// The byte streams of hexesc, with the DOS text and binary stream semantics
// the converter is defined on: a text input drops every CR and ends at the
// first end-of-file mark (26); a text output writes every LF as CR LF; a
// binary stream moves bytes unchanged. A third kind of input reads Linux
// and mail text, whose lines end in LF or CR LF: only the CR of a CR LF is
// dropped. Bytes move in large blocks.

#include <sys/uio.h>

#include <cstddef>
#include <string>
#include <vector>

namespace hexesc {

enum class StreamMode {
  TEXT,    ///< DOS text: every CR dropped, the first 26 ends the input; LF written as CR LF
  BINARY,  ///< every byte as it is
  /// An input whose line ends are LF or CR LF: the CR of each CR LF is
  /// dropped, every other byte kept (a CR elsewhere, a 26). (An output of
  /// this mode is a binary one.)
  CRLF_AS_LF,
};

/// Input stream read block by block, on the calling thread, from a file
/// descriptor or, for tests, from bytes in memory.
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
  /// As next_block(), but a text stream leaves its CR bytes in the block
  /// for the caller to drop (see drops_carriage_returns()): a pass that
  /// looks at every byte anyway drops them on the way, without a copy.
  /// The block still ends at the end-of-file mark. (A CRLF_AS_LF stream
  /// hands out the blocks of next_block().)
  bool next_raw_block(const unsigned char*& data, std::size_t& size);
  /// As next_raw_block(), but into the caller's room at into: reads until
  /// room bytes are there or the input ends (at the end of the file, at
  /// an end-of-file mark, or at a read error). size gets the count; false
  /// when there was nothing more. For a caller that reads in pieces of
  /// its own, not to be mixed with the other reads. A CRLF_AS_LF stream
  /// leaves its CR bytes in (see drop_crlf_carriage_returns()).
  bool read_raw_into(unsigned char* into, std::size_t room, std::size_t& size);
  /// True once the input has ended: nothing more will be handed out.
  bool at_end() const { return at_end_; }
  /// The size of the file read when it is a regular one, -1 otherwise (a
  /// pipe, a terminal, bytes in memory).
  long long file_size() const;
  /// True for a text stream: the CR bytes of raw blocks are not part of
  /// the input.
  bool drops_carriage_returns() const { return mode_ == StreamMode::TEXT; }
  /// True for a CRLF_AS_LF stream: the CR of each CR LF of raw bytes is
  /// not part of the input.
  bool drops_crlf_carriage_returns() const { return mode_ == StreamMode::CRLF_AS_LF; }
  /// True when a read failed; error() is its errno.
  bool failed() const { return error_ != 0; }
  int error() const { return error_; }
  /// True when a text stream ended at an end-of-file mark that is followed
  /// by bytes other than further marks: data the stream did not hand out.
  bool data_after_mark() const { return data_after_mark_; }
  /// Closes the descriptor; true on success.
  bool close();

 private:
  /// Reads the next bytes of the file into into[0 .. size - 1]; the
  /// count, 0 at the end, -1 on an error (errno set).
  long read_some(unsigned char* into, std::size_t size);
  /// Reads the next block and cuts it at an end-of-file mark; false at
  /// the end of the input or after a read error. A CRLF_AS_LF stream
  /// reads after the first byte of the buffer, which is kept free for a
  /// CR held back (see next_crlf_block()).
  bool read_block(unsigned char*& block, std::size_t& size);
  /// next_block() of a CRLF_AS_LF stream: a CR that ends a block waits
  /// for the first byte of the next one.
  bool next_crlf_block(const unsigned char*& data, std::size_t& size);
  /// Whether anything but end-of-file marks follows the mark at
  /// block[index] of a block of size bytes.
  bool more_than_marks_after(const unsigned char* block, std::size_t index, std::size_t size);

  int fd_ = -1;
  StreamMode mode_;
  bool at_end_ = false;
  bool data_after_mark_ = false;
  /// A CRLF_AS_LF stream's block ended in a CR, not handed out yet.
  bool cr_held_ = false;
  int error_ = 0;
  std::vector<unsigned char> buffer_;  ///< bytes as read
  std::string memory_;
  std::size_t memory_pos_ = 0;
  std::size_t slice_ = 0;
  bool from_memory_ = false;
};

/// Output stream buffered in one large block, written to a file descriptor
/// on the calling thread or, for tests, appended to a string. After the
/// first failed write it writes nothing more.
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
  /// Room for a writer that fills the buffer itself: returns where the next
  /// byte goes, with at least size bytes free from there (the buffer is
  /// flushed first when needed). The writer stores its bytes as they are
  /// (a text stream's CR LF included: see text()) and then calls
  /// advance() with the end of what it stored.
  unsigned char* reserve(std::size_t size) {
    if (end_ - used_ < size) make_room(size);
    return buffer_.data() + used_;
  }
  void advance(const unsigned char* stored_end) {
    used_ = static_cast<std::size_t>(stored_end - buffer_.data());
  }
  /// True for a text stream, where every LF goes out as CR LF.
  bool text() const { return mode_ == StreamMode::TEXT; }
  /// Makes the output buffer now rather than at the first write, so that
  /// a failure to get it comes before anything is read.
  void prepare() {
    if (buffer_.empty()) make_room(0);
  }
  /// Writes the count pieces of parts as they are (whatever the stream's
  /// mode), in one go, straight to the file, after anything buffered;
  /// false when this or an earlier write failed.
  bool write_out(const iovec* parts, int count);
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
  void make_room(std::size_t size);
  void append_binary(const unsigned char* data, std::size_t size);

  int fd_ = -1;
  std::string* sink_ = nullptr;
  StreamMode mode_;
  int error_ = 0;
  std::vector<unsigned char> buffer_;
  std::size_t used_ = 0;
  std::size_t end_ = 0;
};

/// Size of the blocks read from files, and of the output buffer: large
/// enough that the system calls cost little next to the conversion, small
/// enough to fit a tight memory limit.
inline constexpr std::size_t kReadBlock = std::size_t{512} * 1024;
inline constexpr std::size_t kWriteBlock = std::size_t{1024} * 1024;

}  // namespace hexesc
