#pragma once
// UTF-16 and UTF-32 text in the Unix mode. An input that starts with the
// byte-order mark of a wide form is decoded to UTF-8 in large blocks in
// front of the input window, so that the one conversion loop fixes its
// line ends as in any UTF-8 text; with --keep-utf16 the loop's output is
// encoded back into the input's form. A fault in the text (a lone
// surrogate, a cut character, a value above 0x10FFFF) ends the input
// where it lies, and the file is not converted.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scrivel/text/unicode_forms.h"

namespace scrivel {

/// The bytes of a wide input decoded to UTF-8, read from a numbered input
/// in large blocks (in the blocks asked for, for one read as it comes).
class WideInput {
 public:
  /// Decodes the input fileNumber of the form from after its mark on;
  /// afterMark holds the bytes after the mark read with it, ended says the
  /// input ended there. markAsUtf8: the text starts with the mark as
  /// UTF-8, as a UTF-8 file with one does.
  void start(int fileNumber, WideForm form, std::string_view afterMark, bool ended, bool fromFile,
             bool markAsUtf8);
  /// Up to count decoded bytes into destination; fewer only at the end of
  /// the input or at a fault.
  size_t read(char* destination, size_t count);
  /// True while decoded bytes are left (waits for them on a pipe).
  bool hasMore();
  TextFault fault() const { return fault_; }
  /// Offset in the file of the fault's first byte.
  int64_t faultOffset() const { return faultOffset_; }

 private:
  bool decodeMore(size_t wanted);

  int fileNumber_ = 0;
  WideForm form_ = WideForm::kUtf16Le;
  bool fromFile_ = true;  ///< a file of known length: read in large blocks
  std::vector<char> raw_;
  size_t rawHeld_ = 0;     ///< bytes of raw_ not decoded yet (a cut character)
  int64_t rawOffset_ = 0;  ///< offset in the file of raw_[0]
  bool rawEnded_ = false;
  std::vector<char> decoded_;
  size_t decodedFrom_ = 0;
  size_t decodedEnd_ = 0;
  TextFault fault_ = TextFault::kNone;
  int64_t faultOffset_ = 0;
};

/// The loop's UTF-8 output encoded back into a wide form, with its mark.
class WideOutput {
 public:
  /// Writes the form's mark to the output; what follows is encoded.
  void start(WideForm form);
  /// Encodes the next bytes and writes them; a character cut at the end
  /// waits for the bytes that complete it.
  void write(std::string_view utf8);
  /// After the last bytes: false when they ended inside a character or a
  /// byte was no UTF-8 (nothing written after it).
  bool finish();
  WideForm form() const { return form_; }

 private:
  void encode(std::string_view utf8, bool last);

  WideForm form_ = WideForm::kUtf16Le;
  std::string pending_;  ///< the start of a character cut at the end
  std::vector<char> encoded_;
  bool failed_ = false;
};

/// The wide form of the file being converted, and its reader and writer.
struct TextForms {
  std::optional<WideForm> input;  ///< the input's wide form; nothing for bytes
  WideInput reader;
  WideOutput writer;
  /// The line that tells why the file is not converted; "" when its text
  /// was sound.
  std::string fault;
};

}  // namespace scrivel
