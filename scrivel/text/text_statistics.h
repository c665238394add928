#pragma once
// What a file's bytes hold, counted in one pass over them as they come:
// line ends by kind, lines with trailing blanks, tabs, backspaces, bytes
// above 127, whether the bytes are UTF-8, the byte-order mark, the final
// line end and the end-of-file mark.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "scrivel/text/unicode_forms.h"

namespace scrivel {

/// The byte-order mark a file begins with.
enum class ByteOrderMark : std::uint8_t { kNone, kUtf8, kUtf16Le, kUtf16Be, kUtf32Le, kUtf32Be };

/// The mark's name as the tables show it ("none", "UTF-8", "UTF-16LE", ...).
std::string_view byteOrderMarkName(ByteOrderMark mark);

/// The mark of a wide form.
ByteOrderMark byteOrderMarkOf(WideForm form);

struct TextStatistics {
  std::uint64_t bytes = 0;
  /// Line ends, plus one for text after the last line end (an end-of-file
  /// mark alone there is no line).
  std::uint64_t lines = 0;
  std::uint64_t crLf = 0;  ///< CR LF
  std::uint64_t lf = 0;    ///< LF alone
  std::uint64_t cr = 0;    ///< CR alone
  /// CR CR LF, counted as one line end (and in neither crLf nor cr).
  std::uint64_t crCrLf = 0;
  std::uint64_t trailingBlankLines = 0;  ///< lines ending in a blank or a tab
  std::uint64_t tabs = 0;
  std::uint64_t backspaces = 0;
  std::uint64_t highBytes = 0;  ///< bytes above 127
  bool validUtf8 = true;
  ByteOrderMark byteOrderMark = ByteOrderMark::kNone;
  /// The text ends with a line end (before a final end-of-file mark).
  bool finalLineEnd = false;
  bool endOfFileMark = false;  ///< the last byte is code 26
};

/// Counts the bytes handed to it piece by piece; the pieces may be cut
/// anywhere, a line end or a UTF-8 sequence across two of them included.
class TextScanner {
 public:
  /// The next bytes of the file.
  void add(std::string_view bytes);
  /// The counts of every byte added; the scanner is done then.
  TextStatistics finish();

 private:
  void endLine();
  void endPendingCrs();
  void addUtf8(unsigned char byte);
  void addPlainRun(const unsigned char* run, size_t size);
  void addSpecial(unsigned char byte);

  TextStatistics counts_;
  int pendingCrs_ = 0;            ///< CRs seen, not yet told apart
  bool lastWasBlank_ = false;     ///< the line's last byte so far is a blank or tab
  std::uint64_t lineLength_ = 0;  ///< bytes after the last line end
  unsigned char lastByte_ = 0;
  unsigned char head_[4] = {};  ///< the first four bytes
  int utf8Left_ = 0;            ///< continuation bytes still due
  unsigned utf8Low_ = 0x80;     ///< the range the next continuation byte must lie in
  unsigned utf8High_ = 0xBF;
};

/// The counts of bytes that are all there at once.
TextStatistics scanText(std::string_view bytes);

}  // namespace scrivel
