// The conversion loop cuts every file into the pieces the reader's steps
// give: the pieces are read back from the output, each followed by a mark
// (the output's line end) with every transform off.

#include "scrivel/convert/conversion_loop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scrivel/convert/conversion_run.h"
#include "scrivel/convert/convert_test_support.h"
#include "scrivel/convert/line_transforms.h"
#include "scrivel/platform/console.h"
#include "scrivel/platform/console_testing.h"
#include "scrivel/platform/dos_file.h"

namespace scrivel {
namespace {

using testing_support::keepLineBytes;
using testing_support::resetRunRecords;
using testing_support::TempDrive;

using Piece = std::string;
const std::string kMark = "<EOL>";

// How a file ended, as the tables below write it: minus the overall
// line-end kind for the end of the file, or one of these two.
constexpr int kEscaped = -27;
constexpr int kNoLineEnd = -100;

int endCode(const PieceResult& result) {
  switch (result.end) {
    case PieceEnd::kFileEnd:
      return -result.kind;
    case PieceEnd::kEscape:
      return kEscaped;
    case PieceEnd::kNoLineEnd:
      return kNoLineEnd;
    case PieceEnd::kPiece:
      break;
  }
  return 99;
}

struct Reading {
  std::vector<Piece> pieces;
  int end = 99;
};

/// The output cut at the marks.
std::vector<Piece> piecesOf(const std::string& output) {
  std::vector<Piece> pieces;
  size_t from = 0;
  for (size_t at = output.find(kMark); at != std::string::npos; at = output.find(kMark, from)) {
    pieces.push_back(output.substr(from, at - from));
    from = at + kMark.size();
  }
  EXPECT_EQ(from, output.size()) << "output after the last mark";
  return pieces;
}

class ConversionLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::useTestConsole(false, 25, 80, &screen);
    resetRunRecords(conversion);
    ConvertOptions& s = conversion.options;
    keepLineBytes(s);
    s.outputEol = kMark;
  }

  /// Converts content as the per-file run does and gives its pieces.
  Reading readAll(const std::string& content, int recordLength) {
    drive.write("IN.TXT", content);
    platform::openForInput(platform::kInputFile, drive.dos("IN.TXT"));
    platform::openForOutput(platform::kOutputFile, drive.dos("OUT.TXT"));
    conversion.options.inRecordLength = recordLength;
    bool grewTooLong = false;
    Reading reading;
    reading.end = endCode(convertEveryPiece(conversion, grewTooLong));
    EXPECT_FALSE(grewTooLong);
    platform::closeFile(platform::kInputFile);
    platform::closeFile(platform::kOutputFile);
    platform::flushConsole();
    output = drive.read("OUT.TXT");
    if (conversion.options.outputEol == kMark) reading.pieces = piecesOf(output);
    return reading;
  }

  TempDrive drive;
  ConversionRun conversion;
  ReaderState& reader = conversion.reader;
  std::string screen;
  std::string output;
};

struct LineCase {
  const char* name;
  std::string content;
  std::vector<Piece> pieces;
  int end;
};

const std::string A5996(5996, 'a');
const std::string A5998(5998, 'a');
const std::string A5999(5999, 'a');
const std::string X17998(17998, 'x');
const std::string B5999(5999, 'b');

TEST_F(ConversionLoopTest, LineEnds) {
  const std::vector<LineCase> cases = {
      {"CR LF lines", "a\r\nb\r\n", {{"a"}, {"b"}}, -1},
      {"last line without line end", "a\r\nb", {{"a"}, {"b"}}, -1},
      {"LF then CR LF varies", "a\nb\r\n", {{"a"}, {"b"}}, -7},
      {"LF lines", "a\nb\n", {{"a"}, {"b"}}, -3},
      {"CR lines", "a\rb\r", {{"a"}, {"b"}}, -2},
      {"CR CR LF is one line end", "a\r\r\nb", {{"a"}, {"b"}}, -6},
      {"CR CR is one line end", "a\r\rb", {{"a"}, {"b"}}, -6},
      {"CR CR at the very end", "a\r\r", {{"a"}}, -6},
      {"LF CR gives an empty line", "a\n\rb", {{"a"}, {""}, {"b"}}, -7},
      {"file ends with CR", "x\r\ny\r", {{"x"}, {"y"}}, -7},
      {"empty lines", "\r\n\r\n", {{""}, {""}}, -1},
      {"CR LF and an end-of-file character", "a\r\n\x1a", {{"a"}}, -1},
      // The end-of-file mark gives no piece, and the result is still the
      // kind of the line ends met.
      {"LF and an end-of-file character", "a\nb\n\x1a", {{"a"}, {"b"}}, -3},
      {"CR and an end-of-file character", "a\rb\r\x1a", {{"a"}, {"b"}}, -2},
      {"mixed and an end-of-file character", "a\nb\r\nc\n\x1a", {{"a"}, {"b"}, {"c"}}, -7},
      {"text without line end and an end-of-file character", "abc\x1a", {{"abc"}}, 0},
      {"line ending in the end-of-file character loses it",
       "ab\x1a\r\nc\x1a"
       "d\r\n",
       {{"ab"},
        {"c\x1a"
         "d"}},
       -1},
      {"last line ending in the end-of-file character", "a\r\nb\x1a", {{"a"}, {"b"}}, -1},
      {"two end-of-file characters", "a\n\x1a\x1a", {{"a"}, {"\x1a"}}, -3},
      {"no line end at all", "abc", {{"abc"}}, 0},
      {"only an end-of-file character", "\x1a", {}, -1},
      {"empty file", "", {}, 0},
      {"CR LF split at byte 6000", A5999 + "\r\nb\r\n", {{A5999}, {"b"}}, -1},
      {"CR CR LF split at byte 6000", A5998 + "\r\r\nb\r\n", {{A5998}, {"b"}}, -7},
      {"CR at byte 6000, then text", A5999 + "\rb", {{A5999}, {"b"}}, -2},
      {"line ends exactly at a block end", A5998 + "\r\nnext\r\n", {{A5998}, {"next"}}, -1},
      {"line ends exactly at the file end", A5998 + "\r\n", {{A5998}}, -1},
      // A long line whose line end comes in the last bytes of 18000 pending:
      // completing it takes the pending text past 24000, yet it has its end.
      {"long line ending at the end of the pending text",
       X17998 + "\r\n" + B5999 + "\r\n",
       {{X17998}, {B5999}},
       -1},
      // A byte 26 that happens to be the only pending byte while the file has
      // more is data, not the end of the file.
      {"end-of-file character at a block end mid-file",
       A5996 + "\r\r\n\x1a"
               "bcd\r\n",
       {{A5996},
        {"\x1a"
         "bcd"}},
       -7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Reading r = readAll(c.content, 0);
    EXPECT_EQ(r.pieces, c.pieces);
    EXPECT_EQ(r.end, c.end);
  }
}

TEST_F(ConversionLoopTest, ALastLineWithoutLineEndCanStaySo) {
  conversion.options.outputEol = "|";
  conversion.options.addFinalLineEnd = false;
  const std::string x70k(70000, 'x');
  const struct {
    const char* name;
    std::string content;
    bool wholeLines;
    int recordLength;
    std::string output;
  } cases[] = {
      {"last line without line end", "a\r\nb", false, 0, "a|b"},
      {"last line ended", "a\r\nb\r\n", false, 0, "a|b|"},
      {"ended by a CR", "a\nb\r", false, 0, "a|b|"},
      {"no line end at all", "abc", false, 0, "abc"},
      {"an end-of-file character after the last line end", "a\r\n\x1a", false, 0, "a|"},
      {"an end-of-file character ends the last line", "a\r\nb\x1a", false, 0, "a|b"},
      {"a CR at byte 6000, then text", A5999 + "\rb", false, 0, A5999 + "|b"},
      {"an empty file", "", false, 0, ""},
      {"a long last line in parts", "a\r\n" + x70k, true, 0, "a|" + x70k},
      {"a long last line and the end-of-file character", x70k + "\x1a", true, 0, x70k},
      {"records are no lines", "abcdefg", false, 5, "abcde|fg|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    conversion.options.wholeLines = c.wholeLines;
    readAll(c.content, c.recordLength);
    EXPECT_EQ(output, c.output);
  }
  conversion.options.addFinalLineEnd = true;
  conversion.options.wholeLines = false;
  readAll("a\r\nb", 0);
  EXPECT_EQ(output, "a|b|") << "the DOS default ends the last line";
}

TEST_F(ConversionLoopTest, ManyBlocksOfLines) {
  // Lines of every length from 0 to 199 across many 6000-byte blocks.
  std::string content;
  std::vector<Piece> expected;
  for (int i = 0; i < 2000; ++i) {
    std::string line(static_cast<size_t>(i % 200), static_cast<char>('a' + i % 26));
    content += line + "\r\n";
    expected.push_back(line);
  }
  const Reading r = readAll(content, 0);
  EXPECT_EQ(r.pieces, expected);
  EXPECT_EQ(r.end, -1);
}

TEST_F(ConversionLoopTest, LongTextWithoutLineEndIsCutAtTheLastBlank) {
  std::string content;
  for (int i = 0; i < 2999; ++i) content += "abcdefghi ";
  content += "end";
  const Reading r = readAll(content, 0);
  ASSERT_GE(r.pieces.size(), 2u);
  // Cut once more than 12000 bytes are pending: the first cut at the last
  // blank of the first 18000 bytes, which is dropped.
  EXPECT_EQ(r.pieces[0].size(), 17999u);
  std::string joined;
  for (const auto& p : r.pieces) {
    EXPECT_LT(p.size(), 24000u);
    joined += (joined.empty() ? "" : " ") + p;
  }
  EXPECT_EQ(joined, content);
  EXPECT_EQ(r.end, 0);
}

TEST_F(ConversionLoopTest, NoLineEndWithin24000Bytes) {
  const Reading r = readAll(std::string(24000, 'x') + "\r\n", 0);
  EXPECT_TRUE(r.pieces.empty());
  EXPECT_EQ(r.end, kNoLineEnd);
  EXPECT_EQ(screen, "  (Warning...  No EOL within first 24000 characters.  Skipping...)\n");

  // Just under the limit the file is one piece.
  const Reading under = readAll(std::string(23999, 'x'), 0);
  EXPECT_EQ(under.pieces, (std::vector<Piece>{std::string(23999, 'x')}));
  EXPECT_EQ(under.end, 0);

  // After a line the pending text has no blank: the limit still holds.
  const Reading after = readAll("ab \r\n" + std::string(30000, 'y'), 0);
  EXPECT_EQ(after.pieces, (std::vector<Piece>{"ab "}));
  EXPECT_EQ(after.end, kNoLineEnd);
}

struct RecordCase {
  const char* name;
  std::string content;
  int recordLength;
  std::vector<size_t> sizes;
  int end;
};

TEST_F(ConversionLoopTest, RecordsAndBlocks) {
  const std::vector<RecordCase> cases = {
      {"80-byte records of a 200-byte file", std::string(200, 'r'), 80, {80, 80, 40}, -1},
      {"exact multiple", std::string(160, 'r'), 80, {80, 80}, -1},
      {"binary, two and a half blocks", std::string(15000, 'b'), -6000, {6000, 6000, 3000}, -1},
      {"one-byte records", "abc", 1, {1, 1, 1}, -1},
      {"record too long to be met under 24000 bytes",
       std::string(40000, 'r'),
       20000,
       {},
       kNoLineEnd},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Reading r = readAll(c.content, c.recordLength);
    std::vector<size_t> sizes;
    for (const auto& p : r.pieces) sizes.push_back(p.size());
    EXPECT_EQ(sizes, c.sizes);
    EXPECT_EQ(r.end, c.end);
  }
}

TEST_F(ConversionLoopTest, RecordsKeepLineEndBytes) {
  const Reading r = readAll("ab\r\ncd\n", 3);
  EXPECT_EQ(r.pieces, (std::vector<Piece>{"ab\r", "\ncd", "\n"}));
  EXPECT_EQ(r.end, -1);
}

TEST_F(ConversionLoopTest, EndOfFileCharacterInRecords) {
  // Binary data: a byte 26 at the end of a block inside the file stays; the
  // file's own final end-of-file character goes.
  std::string content = std::string(5999, 'b') + "\x1a" + std::string(5999, 'c') + "\x1a";
  Reading r = readAll(content, -6000);
  ASSERT_EQ(r.pieces.size(), 2u);
  EXPECT_EQ(r.pieces[0], std::string(5999, 'b') + "\x1a");
  EXPECT_EQ(r.pieces[1], std::string(5999, 'c'));

  // A lone end-of-file character after the last full record ends the file.
  r = readAll(std::string(160, 'r') + "\x1a", 80);
  EXPECT_EQ(r.pieces.size(), 2u);
  EXPECT_EQ(r.end, -1);
}

std::string pressEscape() {
  return "\x1b";
}
std::string pressOtherKey() {
  return "x";
}

TEST_F(ConversionLoopTest, EscapeStopsTheFile) {
  reader.keySource = &pressEscape;
  const Reading r = readAll("a\r\nb\r\n", 0);
  EXPECT_TRUE(r.pieces.empty());
  EXPECT_EQ(r.end, kEscaped);
  EXPECT_EQ(screen, "Escape pressed.  Aborting...\n");
}

TEST_F(ConversionLoopTest, OtherKeysAreSwallowed) {
  reader.keySource = &pressOtherKey;
  const Reading r = readAll("a\r\nb\r\n", 0);
  EXPECT_EQ(r.pieces, (std::vector<Piece>{"a", "b"}));
  EXPECT_EQ(r.end, -1);
}

TEST_F(ConversionLoopTest, EscapeEndsThePercentageLineFirst) {
  reader.keySource = &pressEscape;
  platform::print("Reading X...  ");
  const Reading r = readAll("a\r\n", 0);
  EXPECT_EQ(r.end, kEscaped);
  EXPECT_EQ(screen, "Reading X...  \nEscape pressed.  Aborting...\n");
}

std::string rowText(int row, int from, int count) {
  std::string text;
  for (int c = from; c < from + count; ++c)
    text += static_cast<char>(platform::readCell(row, c).character);
  return text;
}

/// The key the polling meets, after the status line (statusDrawn) is
/// drawn in place on row 5 as the line transforms draw it: the first
/// polling comes before the first piece.
struct HeldKey {
  static inline std::string key;
  static inline std::string status;
  static std::string poll() {
    if (!status.empty()) {
      platform::locate(5, 1);
      platform::printInPlace(status);
      status.clear();
    }
    return key;
  }
};

TEST_F(ConversionLoopTest, MessagesThatEndAFileStandBelowTheStatusRow) {
  // Without a percentage the file starts with the cursor in column 1 of the
  // status row. The Escape message and the no-line-end warning go on the
  // next row whether or not a status line has been drawn in place there, so
  // the Done line can overwrite the status row without covering them.
  const std::string status = "12:00:00: Lines processed               50  Changed lines        0";
  const std::string warning = "  (Warning...  No EOL within first 24000 characters.  Skipping...)";
  const struct {
    const char* name;
    std::string content;
    std::string key;
    int result;
    std::string message;
  } cases[] = {
      {"Escape", "a\r\nb\r\n", "\x1b", kEscaped, "Escape pressed.  Aborting..."},
      {"no line end", std::string(30000, 'x'), "x", kNoLineEnd, warning},
  };
  for (const auto& c : cases) {
    for (const bool statusShown : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (statusShown ? ", status shown" : ""));
      std::string drawn;
      platform::useTestConsole(true, 25, 80, &drawn);
      platform::locate(5, 1);
      HeldKey::key = c.key;
      HeldKey::status = statusShown ? status : "";
      reader.keySource = &HeldKey::poll;
      EXPECT_EQ(readAll(c.content, 0).end, c.result);
      EXPECT_EQ(rowText(5, 1, 80),
                statusShown ? status + std::string(80 - status.size(), ' ') : std::string(80, ' '));
      EXPECT_EQ(rowText(6, 1, static_cast<int>(c.message.size())), c.message);
      EXPECT_EQ(platform::cursorRow(), 7);
      EXPECT_EQ(platform::cursorColumn(), 1);
    }
  }
}

TEST_F(ConversionLoopTest, PercentageAtTheCursor) {
  std::string drawn;
  platform::useTestConsole(true, 25, 80, &drawn);
  platform::locate(3, 1);
  platform::print("Reading...  ");  // the cursor stands in column 13
  std::string content;
  for (int i = 0; i < 1000; ++i) content += "0123456789012345678\r\n";
  const Reading r = readAll(content, 0);
  EXPECT_EQ(r.pieces.size(), 1000u);
  EXPECT_EQ(reader.progressRow, 3);
  EXPECT_EQ(reader.progressColumn, 13);
  EXPECT_EQ(rowText(3, 1, 18), "Reading...  (100%)");
}

TEST_F(ConversionLoopTest, NoPercentageFromColumnOne) {
  std::string drawn;
  platform::useTestConsole(true, 25, 80, &drawn);
  platform::locate(3, 1);
  readAll("a\r\n", 0);
  EXPECT_EQ(reader.progressColumn, 0);
  EXPECT_EQ(rowText(3, 1, 6), "      ");
}

TEST_F(ConversionLoopTest, PercentageIsNotWrittenWhenRedirected) {
  platform::print("Reading...  ");
  readAll("a\r\nb\r\n", 0);
  platform::printLine();
  platform::flushConsole();
  EXPECT_EQ(screen, "Reading...  \n");
}

// ------------------------------------------------------------ lines of any length

TEST_F(ConversionLoopTest, LinesOfAnyLengthPassWhole) {
  conversion.options.wholeLines = true;
  const std::string x30k(30000, 'x');
  const std::string x70k(70000, 'x');
  std::string words;
  for (int i = 0; i < 5000; ++i) words += "abcdefghi ";
  // Line ends around the parts' edges, and split by the parts.
  const size_t part = static_cast<size_t>(kLinePart);
  const std::string edge(part - 1, 'e');
  const std::vector<LineCase> cases = {
      {"no blank past 24000", x30k + "\r\nb\r\n", {x30k, "b"}, -1},
      {"blanks past 12000 are no cut", words + "\r\n", {words}, -1},
      {"the last line without a line end", "a\r\n" + x70k, {"a", x70k}, -1},
      {"CR LF after a part",
       edge + "\r\n" + edge + "e\r\n" + edge + "ee\r\nz",
       {edge, edge + "e", edge + "ee", "z"},
       -1},
      {"CR CR LF after a long line", x70k + "\r\r\nb\n", {x70k, "b"}, -7},
      // A byte 26 before a line end is data when lines pass whole.
      {"a long line ending in the end-of-file character", x70k + "\x1a\r\n", {x70k + "\x1a"}, -1},
      {"a short line ending in the end-of-file character", "a\x1a\r\nb\r\n", {"a\x1a", "b"}, -1},
      {"the end-of-file mark after a long last line", x70k + "\x1a", {x70k}, 0},
      {"short lines as ever", "a\nb\n", {"a", "b"}, -3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Reading r = readAll(c.content, 0);
    EXPECT_EQ(r.pieces, c.pieces);
    EXPECT_EQ(r.end, c.end);
  }
  EXPECT_EQ(screen, "");
}

/// A long line whose blanks, tabs and table entries fall on both sides of
/// the parts' edges.
std::string longLine(size_t length, size_t leadingBlanks, size_t trailingBlanks) {
  std::string line(leadingBlanks, ' ');
  const size_t part = static_cast<size_t>(kLinePart);
  while (line.size() < length) {
    const size_t at = line.size() % part;
    if (at > part - 40 || at < 40) {
      line += (line.size() % 3 == 0) ? "\t" : "  q";
    } else {
      line += (line.size() % 7 == 0) ? "\tab" : "wordq ";
    }
  }
  return line + std::string(trailingBlanks, ' ');
}

TEST_F(ConversionLoopTest, LongLinesGetTheTransformsOfAWholeLine) {
  // The parts of a long line come out as the whole line does through the
  // line transforms in one piece.
  struct Setting {
    const char* name;
    void (*apply)(ConvertOptions&);
  };
  const Setting settings[] = {
      {"tabs and right trim", [](ConvertOptions& s) { s.fixTabs = s.trimRight = true; }},
      {"both trims", [](ConvertOptions& s) { s.fixTabs = s.trimRight = s.trimLeft = true; }},
      {"no trims, no tabs", [](ConvertOptions&) {}},
      {"tabs kept, whitespace trimmed",
       [](ConvertOptions& s) { s.trimRight = s.trimTabsToo = true; }},
      {"fixed records",
       [](ConvertOptions& s) {
         s.fixTabs = s.trimRight = true;
         s.outRecordLength = 150000;
         s.outPadding = "-";
       }},
  };
  const size_t part = static_cast<size_t>(kLinePart);
  const std::vector<std::string> lines = {
      longLine(3 * part + 17, 0, 0),
      longLine(2 * part, part + 5, 0),       // blanks on the left across a part
      longLine(2 * part + 3, 3, part + 20),  // blanks on the right across a part
      std::string(2 * part + 9, ' '),        // nothing but blanks
      // blanks and tabs on the right across parts, a word between them
      longLine(part + 3, 0, 0) + std::string(part - 2, '\t') + " x" + std::string(part, ' ') +
          std::string(part + 7, '\t') + " \t",
  };
  for (const Setting& setting : settings) {
    for (size_t k = 0; k < lines.size(); ++k) {
      SCOPED_TRACE(std::string(setting.name) + ", line " + std::to_string(k));
      resetRunRecords(conversion);
      conversion.lookup.charMap['q'] = 'Q';
      conversion.options.trimRight = false;
      conversion.options.fixTabs = false;
      conversion.options.fixBackspaces = false;
      conversion.options.statusQuiet = true;
      setting.apply(conversion.options);
      // The line in one piece.
      platform::openForOutput(platform::kOutputFile, drive.dos("WHOLE.TXT"));
      buildLinePlan(conversion);
      ASSERT_TRUE(processLine(conversion, lines[k]));
      platform::closeFile(platform::kOutputFile);
      const std::string whole = drive.read("WHOLE.TXT");
      const int64_t changed = conversion.file.changedLines;
      conversion.file = FileRunState{};
      // The line through the loop, in parts.
      conversion.options.wholeLines = true;
      readAll(lines[k] + "\r\n", 0);
      EXPECT_EQ(output.size(), whole.size());
      EXPECT_TRUE(output == whole);
      EXPECT_EQ(conversion.file.linesProcessed, 1);
      EXPECT_EQ(conversion.file.changedLines, changed);
    }
  }
}

TEST_F(ConversionLoopTest, ALineOfAnyLengthTakesBoundedMemory) {
  conversion.options.wholeLines = true;
  conversion.options.fixTabs = true;
  conversion.options.outputEol = "\n";
  // 24 MiB in one line, written a piece at a time.
  const std::string unit = "abc\tdefg  ";
  std::string piece;
  for (int i = 0; i < 1 << 16; ++i) piece += unit;
  {
    std::ofstream in(drive.host("in.txt"), std::ios::binary);
    for (int k = 0; k < 40; ++k) in << piece;
    in << "\r\nend\r\n";
  }
  platform::resetDosView();
  platform::openForInput(platform::kInputFile, drive.dos("IN.TXT"));
  platform::openForOutput(platform::kOutputFile, drive.dos("OUT.TXT"));
  bool grewTooLong = false;
  EXPECT_EQ(convertEveryPiece(conversion, grewTooLong),
            (PieceResult{PieceEnd::kFileEnd, kEolCrLf}));
  platform::closeFile(platform::kInputFile);
  platform::closeFile(platform::kOutputFile);
  EXPECT_EQ(conversion.file.linesProcessed, 2);
  // The window and the buffers of the transforms hold a few parts at most.
  EXPECT_LE(conversion.window.capacity(), size_t{1} << 20);
  EXPECT_LE(conversion.lines.onePass.size(), size_t{1} << 20);
  EXPECT_LE(conversion.lines.work.capacity(), size_t{1} << 20);
  // The first unit's tab is 5 blanks wide and ends it in column 14; every
  // later one starts 6 columns past a stop, its tab 7 blanks wide: 16 bytes.
  const size_t units = (piece.size() / unit.size()) * 40;
  EXPECT_EQ(std::filesystem::file_size(drive.host("out.txt")),
            14 + (units - 1) * 16 + std::string("\nend\n").size());
}

}  // namespace
}  // namespace scrivel

namespace scrivel {
namespace {

/// What a file's conversion left: the output, the counts, and digests of
/// the status lines due and the percentages shown.
struct Converted {
  std::string output;
  int end = 99;
  int64_t lines = 0;
  int64_t changed = 0;
  int64_t zapped = 0;
  int overallKind = 0;
  uint64_t statusTrail = 0;
  uint64_t percentageTrail = 0;
  bool operator==(const Converted&) const = default;
};

TEST_F(ConversionLoopTest, RunsOfHeldLinesComeOutAsLinesOneByOne) {
  // The lines the reader holds go through the loop in runs; line by line,
  // each is a piece of its own. Both must give the same bytes and counts,
  // and on a screen the same status lines and percentages, whatever the
  // lines hold.
  struct Setting {
    const char* name;
    void (*apply)(ConversionRun&);
  };
  const Setting settings[] = {
      {"nothing but line ends", [](ConversionRun&) {}},
      {"default table, tabs, trims",
       [](ConversionRun& c) {
         buildDefaultTable(c.lookup);
         c.options.fixTabs = c.options.fixBackspaces = c.options.trimRight = true;
       }},
      {"trailing blanks kept, blank lines dropped",
       [](ConversionRun& c) { c.options.zapBlankLines = true; }},
      {"tabs kept, whitespace trimmed, blank lines dropped",
       [](ConversionRun& c) {
         buildDefaultTable(c.lookup);
         c.options.trimRight = c.options.trimTabsToo = c.options.zapBlankLines = true;
       }},
      {"both trims, blank lines dropped, tabs",
       [](ConversionRun& c) {
         c.options.trimLeft = c.options.trimRight = c.options.zapBlankLines = true;
         c.options.fixTabs = true;
       }},
      {"a lookup of two bytes, backspaces",
       [](ConversionRun& c) {
         c.lookup.multiKeys = "q";
         c.lookup.multiValues = {"QQ"};
         c.options.fixBackspaces = true;
       }},
      {"byte-order mark dropped, LF out",
       [](ConversionRun& c) {
         c.options.removeByteOrderMark = true;
         c.options.outputEol = "\n";
       }},
      {"CR LF out, no final line end added",
       [](ConversionRun& c) {
         c.options.outputEol = "\r\n";
         c.options.addFinalLineEnd = false;
       }},
  };
  std::mt19937 random(24);
  // Bytes that need work, blanks at both ends, end-of-file characters
  // before line ends, every kind of line end, lines across the 64-byte
  // masks and the reader's refills.
  const std::string alphabet = std::string("abcdefgh   q\t\b\x1a\x82\xc4") + '\0';
  const std::vector<std::string> ends = {"\r\n", "\r\n", "\r\n", "\n", "\r", "\r\r\n", "\x1a\r\n"};
  const std::vector<std::string> contents = {
      "\xEF\xBB\xBFmark\r\nline\r\n",
      testing_support::randomLines(random, 40000, "abcdefgh  ", 90, {"\r\n"}),
      testing_support::randomLines(random, 40000, alphabet, 70, ends),
      testing_support::randomLines(random, 30000, alphabet, 7000, ends) + "last",
      testing_support::randomLines(random, 30000, "  \t  a", 20, {"\n", "\r\n"}),
  };
  for (const Setting& setting : settings) {
    for (size_t k = 0; k < contents.size(); ++k) {
      SCOPED_TRACE(std::string(setting.name) + ", content " + std::to_string(k));
      // Redirected and on a screen, each in runs and line by line.
      Converted made[4];
      for (int way = 0; way < 4; ++way) {
        const bool shown = way >= 2;
        resetRunRecords(conversion);
        conversion.options.fixTabs = conversion.options.fixBackspaces = false;
        conversion.options.trimRight = false;
        conversion.options.outputEol = kMark;
        setting.apply(conversion);
        conversion.lines.lineByLine = way % 2 == 1;
        conversion.options.statusQuiet = !shown;
        conversion.options.statusInterval = 3;
        conversion.file.statusFormat = "\\      \\: Lines ###,###  Changed ###,###";
        platform::useTestConsole(shown, 25, 80, &screen);
        platform::locate(3, 1);
        platform::print("Reading...  ");
        Converted& c = made[way];
        drive.write("IN.TXT", contents[k]);
        platform::openForInput(platform::kInputFile, drive.dos("IN.TXT"));
        platform::openForOutput(platform::kOutputFile, drive.dos("OUT.TXT"));
        bool grewTooLong = false;
        c.end = endCode(convertEveryPiece(conversion, grewTooLong));
        platform::closeFile(platform::kInputFile);
        platform::closeFile(platform::kOutputFile);
        c.output = drive.read("OUT.TXT");
        c.lines = conversion.file.linesProcessed;
        c.changed = conversion.file.changedLines;
        c.zapped = conversion.file.zappedLines;
        c.overallKind = conversion.reader.overallKind;
        c.statusTrail = conversion.display.trail;
        c.percentageTrail = conversion.reader.percentageTrail;
      }
      EXPECT_GT(made[0].lines, 0);
      if (made[2].lines >= 3) {
        EXPECT_NE(made[2].statusTrail, 0u);
      }
      for (int way = 1; way < 4; ++way) {
        // Each way against the first of its place (only a screen shows
        // status lines and percentages); the two places alike but for those.
        Converted c = made[way];
        const Converted& to = made[way == 3 ? 2 : 0];
        if (way == 2) {
          c.statusTrail = to.statusTrail;
          c.percentageTrail = to.percentageTrail;
        }
        EXPECT_EQ(c.output.size(), to.output.size()) << "way " << way;
        EXPECT_TRUE(c == to) << "way " << way << ": lines " << c.lines << " / " << to.lines
                             << ", changed " << c.changed << " / " << to.changed;
      }
    }
  }
}

}  // namespace
}  // namespace scrivel
