// Wide text through the one conversion loop: whatever the blocks the
// decoder reads and the pieces the reader cuts, a UTF-16 or UTF-32 file
// comes out as its UTF-8 text converted (or, kept in its form, as that
// text encoded back), and a fault far into the file is found where it lies.
#include "scrivel/convert/wide_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "scrivel/convert/conversion_loop.h"
#include "scrivel/convert/conversion_run.h"
#include "scrivel/convert/convert_test_support.h"
#include "scrivel/platform/console_testing.h"
#include "scrivel/platform/dos_file.h"
#include "scrivel/text/unicode_forms.h"

namespace scrivel {
namespace {

using testing_support::keepLineBytes;
using testing_support::randomLines;
using testing_support::resetRunRecords;
using testing_support::TempDrive;

/// text (UTF-8) in the form, with its mark.
std::string inForm(WideForm form, const std::string& text) {
  std::string out(encodedRoom(text.size(), form), '\0');
  const TranscodeStep step = encodeWide(form, text, true, out.data());
  EXPECT_EQ(TextFault::kNone, step.fault);
  out.resize(step.written);
  return std::string(wideMark(form)) + out;
}

class WideTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::useTestConsole(false, 25, 80, &screen);
    resetRunRecords(conversion);
    ConvertOptions& s = conversion.options;
    keepLineBytes(s);
    s.wholeLines = true;
    s.addFinalLineEnd = false;
    s.outputEol = "\n";
    s.outputEolKind = kEolLf;
    s.removeByteOrderMark = true;
  }

  /// The output of content converted as the per-file run converts it.
  std::string convert(const std::string& content) {
    drive.write("IN.TXT", content);
    platform::openForInput(platform::kInputFile, drive.dos("IN.TXT"));
    platform::openForOutput(platform::kOutputFile, drive.dos("OUT.TXT"));
    conversion.file = FileRunState{};
    bool grewTooLong = false;
    end = convertEveryPiece(conversion, grewTooLong).end;
    platform::closeFile(platform::kInputFile);
    platform::closeFile(platform::kOutputFile);
    return drive.read("OUT.TXT");
  }

  TempDrive drive;
  ConversionRun conversion;
  std::string screen;
  PieceEnd end = PieceEnd::kPiece;
};

/// Texts that cut characters, surrogate pairs and line ends at every
/// place a block or a piece can end: many short lines, lines longer than
/// a piece, and a line longer than the decoder's block.
std::vector<std::string> texts() {
  std::mt19937 random(7);
  const std::vector<std::string> ends = {"\r\n", "\n", "\r", ""};
  std::vector<std::string> result;
  for (const size_t length : {size_t{40}, size_t{9000}}) {
    std::string text;
    for (const std::string& line : {randomLines(random, 700000, "ab \t", length, ends),
                                    randomLines(random, 300000, "x", length, ends)}) {
      // Characters of 2, 3 and 4 bytes among the ASCII.
      for (size_t k = 0; k < line.size(); ++k) {
        text += line[k];
        if (k % 7 == 3) text += "\xC3\xA9";
        if (k % 11 == 5) text += "\xE2\x82\xAC";
        if (k % 13 == 8) text += "\xF0\x9F\x98\x80";
      }
    }
    result.push_back(text);
  }
  result.push_back(std::string(600000, 'y') + "\xF0\x9F\x98\x80\r\nlast");
  return result;
}

TEST_F(WideTextTest, EveryFormComesOutAsItsUtf8TextConverted) {
  for (const std::string& text : texts()) {
    conversion.options.decodeWideText = false;
    const std::string wanted = convert(text);
    ASSERT_EQ(PieceEnd::kFileEnd, end);
    for (const WideForm form :
         {WideForm::kUtf16Le, WideForm::kUtf16Be, WideForm::kUtf32Le, WideForm::kUtf32Be}) {
      SCOPED_TRACE(std::string(wideFormName(form)) + ", " + std::to_string(text.size()));
      conversion.options.decodeWideText = true;
      conversion.options.keepWideForm = false;
      EXPECT_TRUE(convert(inForm(form, text)) == wanted);
      EXPECT_EQ(PieceEnd::kFileEnd, end);
      EXPECT_EQ("", conversion.forms.fault);
      conversion.options.keepWideForm = true;
      EXPECT_TRUE(convert(inForm(form, text)) == inForm(form, wanted));
      EXPECT_EQ("", conversion.forms.fault);
    }
  }
}

TEST_F(WideTextTest, AFaultFarIntoTheFileIsFoundWhereItLies) {
  conversion.options.decodeWideText = true;
  const std::string before = inForm(WideForm::kUtf16Le, std::string(700001, 'a') + "\n");
  const std::string lone("\x00\xDC", 2);
  convert(before + lone + inForm(WideForm::kUtf16Le, "b").substr(2));
  EXPECT_EQ("invalid UTF-16LE at offset " + std::to_string(before.size()) +
                " (a lone surrogate), not converted",
            conversion.forms.fault);
  convert(before + "b");
  EXPECT_EQ("invalid UTF-16LE at offset " + std::to_string(before.size()) +
                " (an odd byte count), not converted",
            conversion.forms.fault);
}

TEST_F(WideTextTest, ShortInputsAndTextWithoutAWideMark) {
  conversion.options.decodeWideText = true;
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"a", "a"},
      {"\xFF", "\xFF"},
      {"a\r\nb", "a\nb"},
      {"\xFF\xFE", ""},
      {std::string("\xFF\xFE\0\0", 4), ""},
      {std::string("\0\0\xFE\xFF\0\0\0\r", 8), "\n"},
      {"\xEF\xBB\xBF\r", "\n"},
  };
  for (const auto& [input, wanted] : cases) {
    SCOPED_TRACE(::testing::PrintToString(input));
    EXPECT_EQ(wanted, convert(input));
    EXPECT_EQ(PieceEnd::kFileEnd, end);
    EXPECT_EQ("", conversion.forms.fault);
  }
}

}  // namespace
}  // namespace scrivel
