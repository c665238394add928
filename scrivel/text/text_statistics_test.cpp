/*
 * Checks the counts that TextScanner gathers, mostly through scanText, which adds all bytes at
 * once and finishes. One test cuts a text in two at each position and expects the same counts,
 * since pending CRs and unfinished UTF-8 sequences must carry over from one add to the next. The
 * others use tables for line ends, UTF-8 validity and byte-order marks.
 */
#include "scrivel/text/text_statistics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace scrivel {
namespace {

/// The counts a case expects: lines, CR LF, LF, CR, CR CR LF, trailing
/// blanks, final line end, end-of-file mark.
struct LineCase {
  std::string bytes;
  // The table fills these members by position, so their order must match the columns of its rows.
  std::uint64_t lines, crLf, lf, cr, crCrLf, trailing;
  bool finalLineEnd, endOfFileMark;
};

// For a CR CR CR LF, the third CR makes the first a line end of its own, and the LF then closes
// the other two as one: two lines, one cr, one crCrLf. An end-of-file mark counts as text when
// other bytes precede it on its line.
TEST(TextStatistics, LineEndsLinesAndMarks) {
  const std::vector<LineCase> cases = {
      {"", 0, 0, 0, 0, 0, 0, false, false},
      {"a", 1, 0, 0, 0, 0, 0, false, false},
      {"a\r\nb\r\n", 2, 2, 0, 0, 0, 0, true, false},
      {"a\nb", 2, 0, 1, 0, 0, 0, false, false},
      {"a\rb\r", 2, 0, 0, 2, 0, 0, true, false},
      {"a\r\r\nb\n", 2, 0, 1, 0, 1, 0, true, false},
      {"a\r\r\r\n", 2, 0, 0, 1, 1, 0, true, false},  // a CR alone, then CR CR LF
      {"\r\n\n\r", 3, 1, 1, 1, 0, 0, true, false},
      {"a \r\nb\t\nc\n \n", 4, 1, 3, 0, 0, 3, true, false},
      {"x  ", 1, 0, 0, 0, 0, 1, false, false},
      {"a\r\n\x1a", 1, 1, 0, 0, 0, 0, true, true},  // the mark alone is no line
      {"a\x1a", 1, 0, 0, 0, 0, 0, false, true},
      {"a\r\x1a", 1, 0, 0, 1, 0, 0, true, true},
      {"\x1a", 0, 0, 0, 0, 0, 0, false, true},
      {"a\x1a\nb", 2, 0, 1, 0, 0, 0, false, false},
  };
  for (const LineCase& c : cases) {
    const TextStatistics s = scanText(c.bytes);
    // Names the failing row in the messages of all the checks below, with its control bytes made
    // readable.
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(s.bytes, c.bytes.size());
    EXPECT_EQ(s.lines, c.lines);
    EXPECT_EQ(s.crLf, c.crLf);
    EXPECT_EQ(s.lf, c.lf);
    EXPECT_EQ(s.cr, c.cr);
    EXPECT_EQ(s.crCrLf, c.crCrLf);
    EXPECT_EQ(s.trailingBlankLines, c.trailing);
    EXPECT_EQ(s.finalLineEnd, c.finalLineEnd);
    EXPECT_EQ(s.endOfFileMark, c.endOfFileMark);
  }
}

TEST(TextStatistics, AnyCutGivesTheSameCounts) {
  // Holds a CR CR LF, lone CRs, a CR LF, and UTF-8 characters of two and three bytes, so that some
  // cuts fall inside each of the longer sequences.
  const std::string text = "a \r\r\nb\tc\bd\r\xC3\xA9\xE2\x82\xAC\r\n\r\rend \x1a";
  const TextStatistics whole = scanText(text);
  // The first and last cuts leave one piece empty, which add must pass over without touching its
  // state.
  for (size_t cut = 0; cut <= text.size(); ++cut) {
    TextScanner scanner;
    scanner.add(std::string_view(text).substr(0, cut));
    scanner.add(std::string_view(text).substr(cut));
    const TextStatistics parts = scanner.finish();
    SCOPED_TRACE(cut);
    EXPECT_EQ(parts.lines, whole.lines);
    EXPECT_EQ(parts.crLf, whole.crLf);
    EXPECT_EQ(parts.cr, whole.cr);
    EXPECT_EQ(parts.crCrLf, whole.crCrLf);
    EXPECT_EQ(parts.trailingBlankLines, whole.trailingBlankLines);
    EXPECT_EQ(parts.validUtf8, whole.validUtf8);
    EXPECT_EQ(parts.endOfFileMark, whole.endOfFileMark);
  }
  // Fixed numbers as well, since the loop only shows that the parts agree with the whole. The six
  // lines end in CR CR LF, CR, CR LF, CR, CR and the end of the text; the last is a line because
  // it holds more than the mark.
  EXPECT_EQ(whole.lines, 6U);
  EXPECT_EQ(whole.cr, 3U);
  EXPECT_EQ(whole.crCrLf, 1U);
  EXPECT_EQ(whole.tabs, 1U);
  EXPECT_EQ(whole.backspaces, 1U);
  EXPECT_EQ(whole.highBytes, 5U);
  EXPECT_TRUE(whole.validUtf8);
}

// The overlong, surrogate and too-large rows fail at the second byte, whose range depends on the
// lead: after 0xE0 it starts at 0xA0, after 0xED it ends at 0x9F, after 0xF4 at 0x8F. A sequence
// cut at the end is noticed only in finish.
TEST(TextStatistics, Utf8Validity) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"plain", true},
      {"\xC3\xA9", true},
      {"\xF0\x9F\x98\x80", true},
      {"\xEF\xBF\xBF", true},
      {"\x82", false},              // a continuation byte alone
      {"\xC3", false},              // cut at the end
      {"\xC3x", false},             // cut by another byte
      {"\xC0\xAF", false},          // overlong
      {"\xE0\x80\xAF", false},      // overlong
      {"\xED\xA0\x80", false},      // a surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"\xFF", false},
      {"\x85\xE9 code page 850", false},
  };
  for (const auto& [bytes, valid] : cases)
    EXPECT_EQ(scanText(bytes).validUtf8, valid) << testing::PrintToString(bytes);
}

// The UTF-32LE mark begins with the two bytes of the UTF-16LE mark, so the longer one has to be
// tried first. The UTF-32 rows give their length because a plain literal would end at its first
// zero byte.
TEST(TextStatistics, ByteOrderMarks) {
  const std::vector<std::pair<std::string, ByteOrderMark>> cases = {
      {"abc", ByteOrderMark::kNone},
      {"\xEF\xBB\xBFx", ByteOrderMark::kUtf8},
      {"\xEF\xBB", ByteOrderMark::kNone},
      {"\xFF\xFEx\0", ByteOrderMark::kUtf16Le},
      {"\xFE\xFF", ByteOrderMark::kUtf16Be},
      {std::string("\xFF\xFE\0\0", 4), ByteOrderMark::kUtf32Le},
      {std::string("\0\0\xFE\xFF", 4), ByteOrderMark::kUtf32Be},
  };
  for (const auto& [bytes, mark] : cases) {
    EXPECT_EQ(scanText(bytes).byteOrderMark, mark) << testing::PrintToString(bytes);
  }
  EXPECT_EQ(byteOrderMarkName(ByteOrderMark::kUtf16Be), "UTF-16BE");
  EXPECT_EQ(byteOrderMarkName(ByteOrderMark::kNone), "none");
}

}  // namespace
}  // namespace scrivel
