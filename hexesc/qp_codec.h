#pragma once
// The quoted-printable pass of hexesc: the digit routines, the one-byte
// output routine and the conversion loop, encoding 8-bit text into MIME
// quoted-printable form or decoding it back. The pass knows one line end,
// LF; the streams around it decide whether CR bytes appear.

#include <cstddef>
#include <memory>

#include "hexesc/dos_stream.h"
#include "hexesc/hex_digits.h"
#include "hexesc/malformed_input.h"

namespace hexesc {

/// Direction of the pass.
enum Direction { ENCODE = 0, DECODE = 1 };

/// Stores "=" and the two upper-case hex digits of blivit at stream_ptr;
/// returns stream_ptr advanced by 3.
unsigned char* encode_hex(unsigned char* stream_ptr, unsigned char blivit);

/// The byte spelled by the two hex digits at streamptr (either case), the
/// first giving the high four bits. Only called on two hex digits.
unsigned char decode_hex(const unsigned char* streamptr);

/// Writes the one byte blivit to f. Write errors show at the close.
inline void fputch(unsigned char blivit, OutStream& f) {
  f.put(blivit);
}

/// Output room in memory that grows as needed, for a stretch of input
/// converted apart from the stream its bytes go to. Offers what the
/// Encoder and Decoder use of an OutStream: text(), reserve(), advance().
class StretchOutput {
 public:
  /// text: line ends go out as CR LF (the output stands for a text stream).
  explicit StretchOutput(bool text) : text_(text) {}
  bool text() const { return text_; }
  /// Makes room for capacity bytes in all, so that reserve() need not
  /// move the bytes later; empties the output.
  void prepare(std::size_t capacity);
  unsigned char* reserve(std::size_t size) {
    if (capacity_ - used_ < size) grow(used_ + size);
    return bytes_.get() + used_;
  }
  void advance(const unsigned char* stored_end) {
    used_ = static_cast<std::size_t>(stored_end - bytes_.get());
  }
  const unsigned char* data() const { return bytes_.get(); }
  std::size_t size() const { return used_; }

 private:
  void grow(std::size_t capacity);

  bool text_;
  std::unique_ptr<unsigned char[]> bytes_;  ///< left uninitialised: untouched pages cost nothing
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
};

/// Most output bytes the pass writes for size input bytes in direction
/// whattodo, room for the stores beyond them included.
std::size_t worst_output(Direction whattodo, std::size_t size);

/// Encoder state across blocks of one input. Each block is encoded
/// straight into the output buffer of fout (an OutStream or a
/// StretchOutput), with the line ends fout writes (CR LF on a text
/// stream); drop_cr leaves out the CR bytes of a text input on the way.
class Encoder {
 public:
  /// whole_blocks false keeps to the step-by-step loop even where the
  /// processor runs the whole-block one (for tests that compare them).
  /// binary takes the input as data without lines: an LF is escaped as
  /// any other control byte, and the output lines end in soft breaks only.
  explicit Encoder(bool whole_blocks = true, bool binary = false)
      : whole_blocks_(whole_blocks), binary_(binary) {}
  template <class Output>
  void feed(const unsigned char* data, std::size_t size, bool drop_cr, Output& fout);
  /// The state right after a line end of the input (an LF, with or
  /// without a CR before it), whatever came before it: the encoder of a
  /// stretch of input that starts there.
  void start_after_line_end();

 private:
  bool whole_blocks_;
  bool binary_;
  int index_ = 0;                  ///< content bytes in the current output line
  unsigned char preblivit_ = 'X';  ///< byte before the current one
};

/// Decoder state across blocks of one input, written as the Encoder's.
struct CopyStops;

class Decoder {
 public:
  /// whole_blocks as for the Encoder.
  explicit Decoder(bool whole_blocks = true) : whole_blocks_(whole_blocks) {}
  template <class Output>
  void feed(const unsigned char* data, std::size_t size, bool drop_cr, Output& fout);
  /// As for the Encoder. (An LF ends any escape: the decoder then stands
  /// where it stood at the start of the input.)
  void start_after_line_end();

 private:
  /// The bytes after a "=" met while copying (p is past it): an escape
  /// and the run of escapes after it, or a soft line break, or the start
  /// of an escape left to the next bytes.
  inline void take_equals(const unsigned char*& p, const unsigned char* end, unsigned char*& out,
                          bool crlf);
  /// A byte after "=" (and the digit pending, if any); returns the end of
  /// the output.
  inline unsigned char* after_equals(unsigned char blivit, unsigned char* out, bool crlf);
  /// One step while copying: the bytes up to the next stop (or a block of
  /// them), and the stop itself.
  inline void copy_step(const unsigned char*& p, const unsigned char* end, unsigned char*& out,
                        const CopyStops& stops);
  /// Decodes p .. end onto out; the end of the output.
  inline unsigned char* feed_chunk(const unsigned char* p, const unsigned char* end,
                                   unsigned char* out, const CopyStops& stops, bool whole,
                                   bool& lf_owed);

  bool whole_blocks_;
  int state_ = 0;  ///< 0 copying, 1 after "="
  int index_ = 0;  ///< hex digits pending after "=" (0 or 1)
  unsigned char buf_[2] = {};
};

/// What a pass does besides its direction.
struct PassOptions {
  /// The input is binary data: see the Encoder. (Its streams are binary
  /// too; that is for the caller to open them so.)
  bool binary = false;
  /// Where a decoding pass notes the malformed lines of its input
  /// (finished once the input ended); nullptr: not looked for.
  MalformedInput* check = nullptr;
  /// The output, once complete, takes the place of an existing file: the
  /// file system then writes it out (a rename over a file starts that on
  /// ext4, an in-place result is flushed to disk), so a conversion in
  /// stretches starts the write-back as the output grows, leaving little
  /// to wait for at the end. (For a new name that work is left to the
  /// system's own time.)
  bool write_back = false;
};

/// The conversion loop: converts fin onto fout in direction whattodo until
/// fin ends, block by block on the calling thread. False when reading fin
/// failed (the pass stops there).
bool convert_pass(InStream& fin, OutStream& fout, Direction whattodo,
                  const PassOptions& options = {});

}  // namespace hexesc
