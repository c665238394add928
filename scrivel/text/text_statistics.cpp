#include "scrivel/text/text_statistics.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace scrivel {
namespace {

constexpr unsigned char kCr = '\r';
constexpr unsigned char kLf = '\n';
constexpr unsigned char kEndOfFile = 0x1A;

constexpr WideForm kWideForms[] = {WideForm::kUtf16Le, WideForm::kUtf16Be, WideForm::kUtf32Le,
                                   WideForm::kUtf32Be};

/// The mark the first bytes begin with; size is how many there are (up to 4).
ByteOrderMark markOf(const unsigned char* head, std::uint64_t size) {
  const std::string_view bytes(
      reinterpret_cast<const char*>(head),
      static_cast<size_t>(std::min<std::uint64_t>(size, kLongestWideMark)));
  if (const std::optional<WideForm> form = wideFormOfMark(bytes)) return byteOrderMarkOf(*form);
  return bytes.starts_with(kUtf8Mark) ? ByteOrderMark::kUtf8 : ByteOrderMark::kNone;
}

}  // namespace

ByteOrderMark byteOrderMarkOf(WideForm form) {
  switch (form) {
    case WideForm::kUtf16Le:
      return ByteOrderMark::kUtf16Le;
    case WideForm::kUtf16Be:
      return ByteOrderMark::kUtf16Be;
    case WideForm::kUtf32Le:
      return ByteOrderMark::kUtf32Le;
    case WideForm::kUtf32Be:
      return ByteOrderMark::kUtf32Be;
  }
  return ByteOrderMark::kNone;
}

std::string_view byteOrderMarkName(ByteOrderMark mark) {
  if (mark == ByteOrderMark::kNone) return "none";
  if (mark == ByteOrderMark::kUtf8) return "UTF-8";
  for (const WideForm form : kWideForms)
    if (byteOrderMarkOf(form) == mark) return wideFormName(form);
  return "none";
}

void TextScanner::endLine() {
  ++counts_.lines;
  if (lineLength_ > 0 && lastWasBlank_) ++counts_.trailingBlankLines;
  lineLength_ = 0;
  lastWasBlank_ = false;
}

void TextScanner::addUtf8(unsigned char byte) {
  if (utf8Left_ > 0) {
    if (byte < utf8Low_ || byte > utf8High_) {
      counts_.validUtf8 = false;
      utf8Left_ = 0;
    } else {
      --utf8Left_;
      utf8Low_ = 0x80;
      utf8High_ = 0xBF;
      return;
    }
  }
  if (byte < 0x80) return;
  // The lead byte sets how many continuation bytes follow and the range of
  // the first, so that overlong forms, surrogates and values past U+10FFFF
  // are refused.
  utf8Low_ = 0x80;
  utf8High_ = 0xBF;
  if (byte >= 0xC2 && byte <= 0xDF) {
    utf8Left_ = 1;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    utf8Left_ = 2;
    if (byte == 0xE0) utf8Low_ = 0xA0;
    if (byte == 0xED) utf8High_ = 0x9F;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    utf8Left_ = 3;
    if (byte == 0xF0) utf8Low_ = 0x90;
    if (byte == 0xF4) utf8High_ = 0x8F;
  } else {
    counts_.validUtf8 = false;
  }
}

namespace {

/// The bytes that need more than a count of the line's length: line ends,
/// tabs, backspaces and bytes above 127. A blank only sets whether the
/// line ends in one, which the last byte of a run tells.
constexpr std::array<bool, 256> kNeedsALook = [] {
  std::array<bool, 256> table{};
  table[kCr] = table[kLf] = table['\t'] = table['\b'] = true;
  for (size_t byte = 0x80; byte < table.size(); ++byte) table[byte] = true;
  return table;
}();

}  // namespace

void TextScanner::endPendingCrs() {
  for (; pendingCrs_ > 0; --pendingCrs_) {
    ++counts_.cr;
    endLine();
  }
}

void TextScanner::addPlainRun(const unsigned char* run, size_t size) {
  endPendingCrs();
  // An ASCII byte where a UTF-8 sequence goes on cuts it short.
  if (utf8Left_ > 0) {
    counts_.validUtf8 = false;
    utf8Left_ = 0;
  }
  lineLength_ += size;
  lastWasBlank_ = run[size - 1] == ' ';
}

void TextScanner::addSpecial(unsigned char byte) {
  if (byte >= 0x80) ++counts_.highBytes;
  addUtf8(byte);
  if (byte == kCr) {
    // A third CR in a row: the first of them ends a line alone.
    if (pendingCrs_ == 2) {
      ++counts_.cr;
      endLine();
    } else {
      ++pendingCrs_;
    }
    return;
  }
  if (byte == kLf) {
    if (pendingCrs_ == 0) ++counts_.lf;
    if (pendingCrs_ == 1) ++counts_.crLf;
    if (pendingCrs_ == 2) ++counts_.crCrLf;
    pendingCrs_ = 0;
    endLine();
    return;
  }
  endPendingCrs();
  if (byte == '\t') ++counts_.tabs;
  if (byte == '\b') ++counts_.backspaces;
  ++lineLength_;
  lastWasBlank_ = byte == '\t';
}

void TextScanner::add(std::string_view bytes) {
  if (bytes.empty()) return;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t size = bytes.size();
  for (size_t k = 0; k < size && counts_.bytes + k < sizeof head_; ++k)
    head_[counts_.bytes + k] = data[k];
  counts_.bytes += size;
  lastByte_ = data[size - 1];
  size_t at = 0;
  while (at < size) {
    size_t end = at;
    while (end < size && !kNeedsALook[data[end]]) ++end;
    if (end > at) addPlainRun(data + at, end - at);
    if (end < size) addSpecial(data[end++]);
    at = end;
  }
}

TextStatistics TextScanner::finish() {
  endPendingCrs();
  if (utf8Left_ > 0) counts_.validUtf8 = false;
  counts_.endOfFileMark = counts_.bytes > 0 && lastByte_ == kEndOfFile;
  // The text after the last line end: a line, unless it is the end-of-file
  // mark alone.
  const bool markAlone = counts_.endOfFileMark && lineLength_ == 1;
  const bool partialLine = lineLength_ > 0 && !markAlone;
  if (partialLine) endLine();
  counts_.finalLineEnd = counts_.lines > 0 && !partialLine;
  counts_.byteOrderMark = markOf(head_, counts_.bytes);
  return counts_;
}

TextStatistics scanText(std::string_view bytes) {
  TextScanner scanner;
  scanner.add(bytes);
  return scanner.finish();
}

}  // namespace scrivel
