#include "scrivel/convert/engine.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "scrivel/convert/convert_test_support.h"
#include "scrivel/platform/console.h"
#include "scrivel/platform/console_testing.h"
#include "scrivel/platform/dos_file.h"

namespace scrivel {
namespace {

using testing_support::TempDrive;

struct Piece {
  int kind;
  std::string text;
  bool operator==(const Piece&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Piece& p) {
  out << "(" << p.kind << ", ";
  if (p.text.size() > 40) {
    out << p.text.size() << " bytes";
  } else {
    out << '"' << p.text << '"';
  }
  return out << ")";
}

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

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::useTestConsole(false, 25, 80, &screen); }

  /// Reads content as the per-file run does: a start call, then pieces until
  /// a result that is not positive.
  Reading readAll(const std::string& content, int recordLength) {
    drive.write("IN.TXT", content);
    platform::openForInput(1, drive.dos("IN.TXT"));
    Reading reading;
    std::string_view piece;
    EXPECT_EQ(readNextLine(reader, 1, true, recordLength, piece), PieceResult{});
    for (int calls = 0; calls < 100000; ++calls) {
      const PieceResult result = readNextLine(reader, 1, false, recordLength, piece);
      if (result.end != PieceEnd::kPiece) {
        reading.end = endCode(result);
        break;
      }
      reading.pieces.push_back({result.kind, std::string(piece)});
    }
    platform::closeFile(1);
    platform::flushConsole();
    return reading;
  }

  TempDrive drive;
  ReaderState reader;
  std::string screen;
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

TEST_F(EngineTest, LineEnds) {
  const std::vector<LineCase> cases = {
      {"CR LF lines", "a\r\nb\r\n", {{1, "a"}, {1, "b"}}, -1},
      {"last line without line end", "a\r\nb", {{1, "a"}, {7, "b"}}, -1},
      {"LF then CR LF varies", "a\nb\r\n", {{3, "a"}, {1, "b"}}, -7},
      {"LF lines", "a\nb\n", {{3, "a"}, {3, "b"}}, -3},
      {"CR lines", "a\rb\r", {{2, "a"}, {2, "b"}}, -2},
      {"CR CR LF is one line end", "a\r\r\nb", {{6, "a"}, {7, "b"}}, -6},
      {"CR CR is one line end", "a\r\rb", {{6, "a"}, {7, "b"}}, -6},
      {"CR CR at the very end", "a\r\r", {{6, "a"}}, -6},
      {"LF CR gives an empty line", "a\n\rb", {{3, "a"}, {2, ""}, {7, "b"}}, -7},
      {"file ends with CR", "x\r\ny\r", {{1, "x"}, {2, "y"}}, -7},
      {"empty lines", "\r\n\r\n", {{1, ""}, {1, ""}}, -1},
      {"CR LF and an end-of-file character", "a\r\n\x1a", {{1, "a"}}, -1},
      // The end-of-file mark gives no piece, and the result is still the
      // kind of the line ends met.
      {"LF and an end-of-file character", "a\nb\n\x1a", {{3, "a"}, {3, "b"}}, -3},
      {"CR and an end-of-file character", "a\rb\r\x1a", {{2, "a"}, {2, "b"}}, -2},
      {"mixed and an end-of-file character", "a\nb\r\nc\n\x1a", {{3, "a"}, {1, "b"}, {3, "c"}}, -7},
      {"text without line end and an end-of-file character", "abc\x1a", {{7, "abc"}}, 0},
      {"line ending in the end-of-file character loses it",
       "ab\x1a\r\nc\x1a"
       "d\r\n",
       {{1, "ab"},
        {1,
         "c\x1a"
         "d"}},
       -1},
      {"last line ending in the end-of-file character", "a\r\nb\x1a", {{1, "a"}, {7, "b"}}, -1},
      {"two end-of-file characters", "a\n\x1a\x1a", {{3, "a"}, {7, "\x1a"}}, -3},
      {"no line end at all", "abc", {{7, "abc"}}, 0},
      {"only an end-of-file character", "\x1a", {}, -1},
      {"empty file", "", {}, 0},
      {"CR LF split at byte 6000", A5999 + "\r\nb\r\n", {{1, A5999}, {1, "b"}}, -1},
      {"CR CR LF split at byte 6000", A5998 + "\r\r\nb\r\n", {{6, A5998}, {1, "b"}}, -7},
      {"CR at byte 6000, then text", A5999 + "\rb", {{2, A5999}, {7, "b"}}, -2},
      {"line ends exactly at a block end", A5998 + "\r\nnext\r\n", {{1, A5998}, {1, "next"}}, -1},
      {"line ends exactly at the file end", A5998 + "\r\n", {{1, A5998}}, -1},
      // A long line whose line end comes in the last bytes of 18000 pending:
      // completing it takes the pending text past 24000, yet it has its end.
      {"long line ending at the end of the pending text",
       X17998 + "\r\n" + B5999 + "\r\n",
       {{1, X17998}, {1, B5999}},
       -1},
      // A byte 26 that happens to be the only pending byte while the file has
      // more is data, not the end of the file.
      {"end-of-file character at a block end mid-file",
       A5996 + "\r\r\n\x1a"
               "bcd\r\n",
       {{6, A5996},
        {1,
         "\x1a"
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

TEST_F(EngineTest, ManyBlocksOfLines) {
  // Lines of every length from 0 to 199 across many 6000-byte blocks.
  std::string content;
  std::vector<Piece> expected;
  for (int i = 0; i < 2000; ++i) {
    std::string line(static_cast<size_t>(i % 200), static_cast<char>('a' + i % 26));
    content += line + "\r\n";
    expected.push_back({1, line});
  }
  const Reading r = readAll(content, 0);
  EXPECT_EQ(r.pieces, expected);
  EXPECT_EQ(r.end, -1);
}

TEST_F(EngineTest, LongTextWithoutLineEndIsCutAtTheLastBlank) {
  std::string content;
  for (int i = 0; i < 2999; ++i) content += "abcdefghi ";
  content += "end";
  const Reading r = readAll(content, 0);
  ASSERT_GE(r.pieces.size(), 2u);
  // Cut once more than 12000 bytes are pending: the first cut at the last
  // blank of the first 18000 bytes, which is dropped.
  EXPECT_EQ(r.pieces[0].text.size(), 17999u);
  std::string joined;
  for (const auto& p : r.pieces) {
    EXPECT_EQ(p.kind, 7);
    EXPECT_LT(p.text.size(), 24000u);
    joined += (joined.empty() ? "" : " ") + p.text;
  }
  EXPECT_EQ(joined, content);
  EXPECT_EQ(r.end, 0);
}

TEST_F(EngineTest, NoLineEndWithin24000Bytes) {
  const Reading r = readAll(std::string(24000, 'x') + "\r\n", 0);
  EXPECT_TRUE(r.pieces.empty());
  EXPECT_EQ(r.end, kNoLineEnd);
  EXPECT_EQ(screen, "  (Warning...  No EOL within first 24000 characters.  Skipping...)\n");

  // Just under the limit the file is one piece.
  const Reading under = readAll(std::string(23999, 'x'), 0);
  EXPECT_EQ(under.pieces, (std::vector<Piece>{{7, std::string(23999, 'x')}}));
  EXPECT_EQ(under.end, 0);

  // After a line the pending text has no blank: the limit still holds.
  const Reading after = readAll("ab \r\n" + std::string(30000, 'y'), 0);
  EXPECT_EQ(after.pieces, (std::vector<Piece>{{1, "ab "}}));
  EXPECT_EQ(after.end, kNoLineEnd);
}

struct RecordCase {
  const char* name;
  std::string content;
  int recordLength;
  std::vector<size_t> sizes;
  int end;
};

TEST_F(EngineTest, RecordsAndBlocks) {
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
    for (const auto& p : r.pieces) {
      EXPECT_EQ(p.kind, 7);
      sizes.push_back(p.text.size());
    }
    EXPECT_EQ(sizes, c.sizes);
    EXPECT_EQ(r.end, c.end);
  }
}

TEST_F(EngineTest, RecordsKeepLineEndBytes) {
  const Reading r = readAll("ab\r\ncd\n", 3);
  EXPECT_EQ(r.pieces, (std::vector<Piece>{{7, "ab\r"}, {7, "\ncd"}, {7, "\n"}}));
  EXPECT_EQ(r.end, -1);
}

TEST_F(EngineTest, EndOfFileCharacterInRecords) {
  // Binary data: a byte 26 at the end of a block inside the file stays; the
  // file's own final end-of-file character goes.
  std::string content = std::string(5999, 'b') + "\x1a" + std::string(5999, 'c') + "\x1a";
  Reading r = readAll(content, -6000);
  ASSERT_EQ(r.pieces.size(), 2u);
  EXPECT_EQ(r.pieces[0].text, std::string(5999, 'b') + "\x1a");
  EXPECT_EQ(r.pieces[1].text, std::string(5999, 'c'));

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

TEST_F(EngineTest, EscapeStopsTheFile) {
  reader.keySource = &pressEscape;
  const Reading r = readAll("a\r\nb\r\n", 0);
  EXPECT_TRUE(r.pieces.empty());
  EXPECT_EQ(r.end, kEscaped);
  EXPECT_EQ(screen, "Escape pressed.  Aborting...\n");
}

TEST_F(EngineTest, OtherKeysAreSwallowed) {
  reader.keySource = &pressOtherKey;
  const Reading r = readAll("a\r\nb\r\n", 0);
  EXPECT_EQ(r.pieces, (std::vector<Piece>{{1, "a"}, {1, "b"}}));
  EXPECT_EQ(r.end, -1);
}

TEST_F(EngineTest, EscapeEndsThePercentageLineFirst) {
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

TEST_F(EngineTest, MessagesThatEndAFileStandBelowTheStatusRow) {
  // Without a percentage the start call finds the cursor in column 1 of the
  // status row. The Escape message and the no-line-end warning go on the
  // next row whether or not a status line has been drawn in place there, so
  // the Done line can overwrite the status row without covering them.
  const std::string status = "12:00:00: Lines processed               50  Changed lines        0";
  const std::string warning = "  (Warning...  No EOL within first 24000 characters.  Skipping...)";
  const struct {
    const char* name;
    std::string content;
    KeySource keys;
    int result;
    std::string message;
  } cases[] = {
      {"Escape", "a\r\nb\r\n", &pressEscape, kEscaped, "Escape pressed.  Aborting..."},
      {"no line end", std::string(30000, 'x'), &pressOtherKey, kNoLineEnd, warning},
  };
  for (const auto& c : cases) {
    for (const bool statusShown : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (statusShown ? ", status shown" : ""));
      std::string drawn;
      platform::useTestConsole(true, 25, 80, &drawn);
      drive.write("IN.TXT", c.content);
      platform::openForInput(1, drive.dos("IN.TXT"));
      platform::locate(5, 1);
      std::string_view piece;
      ASSERT_EQ(readNextLine(reader, 1, true, 0, piece), PieceResult{});
      if (statusShown) {
        platform::locate(5, 1);
        platform::printInPlace(status);
      }
      reader.keySource = c.keys;
      EXPECT_EQ(endCode(readNextLine(reader, 1, false, 0, piece)), c.result);
      platform::closeFile(1);
      EXPECT_EQ(rowText(5, 1, 80),
                statusShown ? status + std::string(80 - status.size(), ' ') : std::string(80, ' '));
      EXPECT_EQ(rowText(6, 1, static_cast<int>(c.message.size())), c.message);
      EXPECT_EQ(platform::cursorRow(), 7);
      EXPECT_EQ(platform::cursorColumn(), 1);
    }
  }
}

TEST_F(EngineTest, PercentageAtTheCursor) {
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

TEST_F(EngineTest, NoPercentageFromColumnOne) {
  std::string drawn;
  platform::useTestConsole(true, 25, 80, &drawn);
  platform::locate(3, 1);
  readAll("a\r\n", 0);
  EXPECT_EQ(reader.progressColumn, 0);
  EXPECT_EQ(rowText(3, 1, 6), "      ");
}

TEST_F(EngineTest, PercentageIsNotWrittenWhenRedirected) {
  platform::print("Reading...  ");
  readAll("a\r\nb\r\n", 0);
  platform::printLine();
  platform::flushConsole();
  EXPECT_EQ(screen, "Reading...  \n");
}

}  // namespace
}  // namespace scrivel
