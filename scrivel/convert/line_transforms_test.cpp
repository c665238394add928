#include "scrivel/convert/line_transforms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scrivel/convert/conversion_run.h"
#include "scrivel/convert/convert_test_support.h"
#include "scrivel/convert/progress_display.h"
#include "scrivel/platform/console.h"
#include "scrivel/platform/console_testing.h"
#include "scrivel/platform/dos_file.h"

namespace scrivel {
namespace {

using testing_support::resetRunRecords;
using testing_support::TempDrive;

// ------------------------------------------------------------ fixTabsAndBackspaces

struct FixCase {
  std::string text;
  bool tabs;
  bool backspaces;
  std::string expected;
  int tabsHandled;
  int backspacesHandled;
};

TEST(FixTabsAndBackspaces, Table) {
  const std::string bs = "\b";
  const std::vector<FixCase> cases = {
      {"\tx", true, false, "        x", 1, 0},         // tab in column 1: eight blanks
      {"1234567\tx", true, false, "1234567 x", 1, 0},  // tab in column 8: one blank
      {"ab\tc", true, false, "ab      c", 1, 0},       // c lands in column 9
      {"12345678\tx", true, false, "12345678        x", 1, 0},
      {"a\t\tb", true, false, "a               b", 2, 0},  // positions in the text as expanded
      {"a\tb", false, true, "a\tb", 0, 0},                 // tabs off
      {bs + "abc", false, true, "abc", 0, 0},              // backspace at the start goes
      {bs + bs + "ab" + bs + "c", false, true, bs + "ab" + bs + "c", 0,
       0},                                       // second one stays, and all later
      {"A" + bs + "_", false, true, "A", 0, 1},  // underlined character keeps the character
      {" " + bs + "_", false, true, "_", 0, 1},  // blank, backspace: both go
      {"A" + bs + "B", false, true, "B", 0, 1},  // overstrike: the later byte wins
      {"ab" + bs + bs + "c", false, true, "c", 0, 2},
      {"a" + bs + bs + "c", false, true, bs + "c", 0, 1},  // then one stands in column 1 and stays
      {"x" + bs, false, true, "", 0, 1},
      {"A" + bs + "_B" + bs + "_", false, true, "AB", 0, 2},
      {"a" + bs, true, false, "a" + bs, 0, 0},            // backspaces off
      {"\ta" + bs + "b", true, true, "        b", 1, 1},  // tabs first, then backspaces
      {"", true, true, "", 0, 0},
  };
  for (const auto& c : cases) {
    int tabCount = c.tabs ? 0 : -1;
    int backspaceCount = c.backspaces ? 0 : -1;
    EXPECT_EQ(fixTabsAndBackspaces(c.text, tabCount, backspaceCount), c.expected)
        << "text of " << c.text.size() << " bytes: " << c.text;
    EXPECT_EQ(tabCount, c.tabs ? c.tabsHandled : -1) << c.text;
    EXPECT_EQ(backspaceCount, c.backspaces ? c.backspacesHandled : -1) << c.text;
  }
}

TEST(FixTabsAndBackspaces, CountsGrowFromTheirStart) {
  int tabCount = 5;
  int backspaceCount = 2;
  EXPECT_EQ(fixTabsAndBackspaces("\ta\bb", tabCount, backspaceCount), "        b");
  EXPECT_EQ(tabCount, 6);
  EXPECT_EQ(backspaceCount, 3);
}

TEST(FixTabsAndBackspaces, LongRunOfBackspacesIsLinear) {
  // 20000 letters and as many backspaces: each one erases the letter before it.
  const std::string text = std::string(20000, 'a') + std::string(20000, '\b') + "z";
  int tabCount = -1;
  int backspaceCount = 0;
  EXPECT_EQ(fixTabsAndBackspaces(text, tabCount, backspaceCount), "z");
  EXPECT_EQ(backspaceCount, 20000);
}

// ------------------------------------------------------------ processLine

/// Runs pieces through processLine with files 2 and 3 open in a temporary
/// directory; gives back what was written to each.
class ProcessLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetRunRecords(conversion);
    platform::useTestConsole(false, 25, 80, &screen);
    conversion.file.statusFormat =
        "\\      \\: Lines processed      ###,###,###  Changed lines  ###,###";
  }

  void run(const std::vector<std::string>& pieces) {
    platform::openForOutput(2, drive.dos("OUT.TXT"));
    if (!conversion.options.reportFile.empty()) platform::openForAppend(3, drive.dos("REPORT.TXT"));
    buildLinePlan(conversion);
    for (const auto& p : pieces) processLine(conversion, p);
    drawWaitingStatus(conversion);  // as the per-file run does at the end of a file
    platform::closeFile(2);
    platform::closeFile(3);
    output = drive.read("OUT.TXT");
    report = conversion.options.reportFile.empty() ? "" : drive.read("REPORT.TXT");
  }

  TempDrive drive;
  ConversionRun conversion;
  std::string output;
  std::string report;
  std::string screen;
};

struct LineCase {
  const char* name;
  std::string piece;
  void (*setUp)(ConvertOptions&);
  std::string expectedOutput;
  bool changed;
};

TEST_F(ProcessLineTest, TrimsAndChangeTest) {
  const std::vector<LineCase> cases = {
      {"plain line", "abc", [](ConvertOptions&) {}, "abc\r\n", false},
      {"trailing blanks trimmed: no change", "abc   ", [](ConvertOptions&) {}, "abc\r\n", false},
      {"trailing blanks kept without trimRight: a change", "abc   ",
       [](ConvertOptions& options) { options.trimRight = false; }, "abc   \r\n", true},
      // Tabs kept (the Unix mode): only the whitespace trim takes them off
      // the end; a tab it removes is a change, as one expanded and trimmed is.
      {"trailing tab kept by the blank trim", "a\tb \t",
       [](ConvertOptions& options) { options.fixTabs = false; }, "a\tb \t\r\n", false},
      {"trailing tabs and blanks trimmed as whitespace: a change", "a\tb \t \t\t",
       [](ConvertOptions& options) {
         options.fixTabs = false;
         options.trimTabsToo = true;
       },
       "a\tb\r\n", true},
      {"whitespace trim, trailing blanks only: no change", "a\tb  ",
       [](ConvertOptions& options) {
         options.fixTabs = false;
         options.trimTabsToo = true;
       },
       "a\tb\r\n", false},
      {"whitespace trim, a table entry: one pass", "\x82\t",
       [](ConvertOptions& options) {
         options.fixTabs = false;
         options.trimTabsToo = true;
       },
       "\x82\r\n", true},
      {"leading blanks trimmed: a change", "  abc",
       [](ConvertOptions& options) { options.trimLeft = true; }, "abc\r\n", true},
      {"leading blanks kept", "  abc", [](ConvertOptions&) {}, "  abc\r\n", false},
      {"tab expanded: a change", "a\tb", [](ConvertOptions&) {}, "a       b\r\n", true},
      {"tab kept with fixTabs off", "a\tb",
       [](ConvertOptions& options) { options.fixTabs = false; }, "a\tb\r\n", false},
      {"backspace resolved", "A\b_", [](ConvertOptions&) {}, "A\r\n", true},
      {"empty line", "", [](ConvertOptions&) {}, "\r\n", false},
      {"output LF", "abc", [](ConvertOptions& options) { options.outputEol = "\n"; }, "abc\n",
       false},
      {"output CR", "abc", [](ConvertOptions& options) { options.outputEol = "\r"; }, "abc\r",
       false},
      {"/TO 10: padded, no line end", "abc",
       [](ConvertOptions& options) {
         options.outRecordLength = 10;
         options.outPadding = std::string(10, ' ');
         options.outputEol.clear();
       },
       "abc       ", false},
      {"/10: padded, CR LF", "abc",
       [](ConvertOptions& options) {
         options.outRecordLength = 10;
         options.outPadding = std::string(10, ' ');
       },
       "abc       \r\n", false},
      {"/TO 10: a 12-byte piece is cut", "abcdefghijkl",
       [](ConvertOptions& options) {
         options.outRecordLength = 10;
         options.outPadding = std::string(10, ' ');
         options.outputEol.clear();
       },
       "abcdefghij", false},
      {"binary: the piece alone", "ab\r\n  cd",
       [](ConvertOptions& options) {
         options.outRecordLength = -6000;
         options.trimRight = false;
         options.fixTabs = false;
         options.fixBackspaces = false;
       },
       "ab\r\n  cd", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    resetRunRecords(conversion);
    c.setUp(conversion.options);
    run({c.piece});
    EXPECT_EQ(output, c.expectedOutput);
    EXPECT_EQ(conversion.file.linesProcessed, 1);
    EXPECT_EQ(conversion.file.changedLines, c.changed ? 1 : 0);
  }
}

// The transforms of a piece done step by step, as the reference for the
// one-pass scan: the table, tabs and backspaces, then the trailing blanks.
std::string stepByStep(const ConversionRun& conversion, const std::string& piece) {
  std::string work = piece;
  for (char& c : work) c = conversion.lookup.charMap[static_cast<unsigned char>(c)];
  int tabCount = conversion.options.fixTabs ? 0 : -1;
  int backspaceCount = conversion.options.fixBackspaces ? 0 : -1;
  work = fixTabsAndBackspaces(work, tabCount, backspaceCount);
  while (!work.empty() && work.back() == ' ') work.pop_back();
  return work;
}

TEST_F(ProcessLineTest, ScanFindsEveryByteThatNeedsWork) {
  buildDefaultTable(conversion.lookup);
  conversion.lookup.charMap[9] = 9;
  conversion.lookup.charMap[8] = 8;
  const std::string clean31(31, 'a');
  const std::string clean40 = "the quick brown fox jumps over a lazy do";
  // Pieces around the 16-byte steps of the scan: a byte to change first,
  // last, just before and after a step, tabs after a clean run (their width
  // depends on it), runs of bytes to change, a backspace that the one pass
  // hands on to the full transforms.
  const std::vector<std::string> pieces = {
      clean40 + "\x82",
      "\x82" + clean40,
      std::string(15, 'b') + "\x94" + std::string(16, 'c'),
      std::string(16, 'b') + "\x94" + std::string(16, 'c'),
      clean31 + "\x85",
      clean31 + "x\x85",
      clean31 + "xy\x85" + clean31,
      clean40 + "\t|",
      std::string(33, 'd') + "\t\t" + std::string(20, 'e') + "\t",
      "\t\t" + clean40,
      "\xDA" + std::string(50, '\xC4') + "\xBF",
      "\xB3" + clean40 + "      \xB3   ",
      clean40 + "\x7E\x7F",
      clean40 + "x\b_" + clean31,
      clean40 + "\t\x82\b_",
      std::string(17, 'f') + "\x01",
  };
  std::string expected;
  for (const auto& p : pieces) expected += stepByStep(conversion, p) + "\r\n";
  run(pieces);
  EXPECT_EQ(output, expected);
  EXPECT_EQ(conversion.file.changedLines, static_cast<int64_t>(pieces.size()));
}

TEST_F(ProcessLineTest, ScanWithATableOfManyDifferentRows) {
  // Nearly every high half of the byte has its own pattern of changed low
  // halves: more patterns than the scan keeps apart, so it flags some bytes
  // that need no work, which must still come out unchanged.
  for (int c = 0; c < 256; ++c) {
    const bool changed = c >= 32 && ((c & 15) % ((c >> 4) + 1) == 0);
    conversion.lookup.charMap[static_cast<size_t>(c)] = changed ? '#' : static_cast<char>(c);
  }
  conversion.options.fixTabs = false;
  conversion.options.fixBackspaces = false;
  std::vector<std::string> pieces;
  std::string all;
  for (int c = 1; c < 256; ++c)
    if (c != 13 && c != 10) all += static_cast<char>(c);
  for (size_t at = 0; at + 40 <= all.size(); at += 7)
    pieces.push_back("x" + all.substr(at, 40) + "x");
  std::string expected;
  for (const auto& p : pieces) expected += stepByStep(conversion, p) + "\r\n";
  run(pieces);
  EXPECT_EQ(output, expected);
}

TEST_F(ProcessLineTest, ChangedPieceGoesToReportAsRead) {
  conversion.options.reportFile = "REPORT.TXT";
  buildDefaultTable(conversion.lookup);
  conversion.lookup.charMap[9] = 9;
  conversion.lookup.charMap[8] = 8;
  const std::string box = "\xC9\xCD\xBB";  // box-drawing corners and a double line
  run({"plain", box + "  ", "x\ty", "   "});
  EXPECT_EQ(output, "plain\r\n+-+\r\nx       y\r\n\r\n");
  EXPECT_EQ(report, box + "  \r\nx\ty\r\n");
  EXPECT_EQ(conversion.file.changedLines, 2);
  EXPECT_EQ(conversion.file.linesProcessed, 4);
}

TEST_F(ProcessLineTest, ZapBlankLines) {
  conversion.options.zapBlankLines = true;
  // With the default table a control character becomes a blank, but the
  // blank test looks at the piece as read.
  buildDefaultTable(conversion.lookup);
  run({"a", "", "    ", "\x01", "b"});
  EXPECT_EQ(output, "a\r\n\r\nb\r\n");
  EXPECT_EQ(conversion.file.zappedLines, 2);
  EXPECT_EQ(conversion.file.changedLines, 1);  // the control character became a blank
  EXPECT_EQ(conversion.file.linesProcessed, 5);
}

TEST_F(ProcessLineTest, ZapNeedsTheSetting) {
  run({"", "  "});
  EXPECT_EQ(output, "\r\n\r\n");
  EXPECT_EQ(conversion.file.zappedLines, 0);
}

TEST_F(ProcessLineTest, MultiCharacterLookups) {
  LookupTable& table = conversion.lookup;
  table.charMap['a'] = 'b';  // one-byte mapping first
  table.multiKeys = "xyab";
  table.multiValues = {"yz", "q", "MATCHED", ""};
  run({"x a b y"});
  // x -> yz, then y -> q also meets the inserted y; the key "a" never
  // matches because the one-byte mapping made it b, and b is deleted.
  EXPECT_EQ(output, "qz   q\r\n");
  EXPECT_EQ(conversion.file.changedLines, 1);
}

TEST_F(ProcessLineTest, ReplacementIsNotScannedAgainForItsOwnKey) {
  conversion.lookup.multiKeys = "a";
  conversion.lookup.multiValues = {"aa"};
  run({"aba"});
  EXPECT_EQ(output, "aabaa\r\n");
}

TEST_F(ProcessLineTest, ALineThatTheLookupsGrowPastTheLimitIsRefusedAndNotWritten) {
  // "a" doubles twenty-one times: 2 MiB of "z".
  std::string keys = "abcdefghijklmnopqrstu";
  std::vector<std::string> values;
  for (size_t i = 0; i < keys.size(); ++i)
    values.push_back(std::string(2, static_cast<char>(keys[i] + 1)));
  conversion.lookup.multiKeys = keys;
  conversion.lookup.multiValues = values;
  platform::openForOutput(2, drive.dos("OUT.TXT"));
  buildLinePlan(conversion);
  EXPECT_TRUE(processLine(conversion, "u-"));
  EXPECT_FALSE(processLine(conversion, "xa"));
  platform::closeFile(2);
  EXPECT_EQ(drive.read("OUT.TXT"), "vv-\r\n");
  EXPECT_EQ(conversion.file.linesProcessed, 1);
  EXPECT_EQ(conversion.file.changedLines, 1);
}

TEST_F(ProcessLineTest, CountersDoNotWrapAt16Bits) {
  conversion.file.linesProcessed = 70000;
  conversion.file.changedLines = 40000;
  conversion.options.trimLeft = true;
  run({" a"});
  EXPECT_EQ(conversion.file.linesProcessed, 70001);
  EXPECT_EQ(conversion.file.changedLines, 40001);
}

}  // namespace
}  // namespace scrivel

namespace scrivel {
namespace {

TEST_F(ProcessLineTest, TableAppliesToEveryByteOfLongPieces) {
  // Long pieces mixing plain text with every byte value, so that both plain
  // runs and runs that the table changes are met at every offset.
  conversion.options.trimRight = false;
  conversion.options.fixTabs = false;
  conversion.options.fixBackspaces = false;
  conversion.options.outputEol.clear();
  buildDefaultTable(conversion.lookup);
  std::vector<std::string> pieces;
  std::string expected;
  const std::string& map = conversion.lookup.charMap;
  for (int shift = 0; shift < 17; ++shift) {
    std::string piece(static_cast<size_t>(shift), 'p');
    for (int c = 0; c < 256; ++c) {
      if (c == 10 || c == 13) continue;
      piece += "plain text here, " + std::string(1, static_cast<char>(c));
    }
    for (char c : piece) expected += map[static_cast<unsigned char>(c)];
    pieces.push_back(piece);
  }
  run(pieces);
  EXPECT_EQ(output, expected);
}

}  // namespace
}  // namespace scrivel

namespace scrivel {
namespace {

std::string screenRow(int row) {
  std::string text;
  for (int c = 1; c <= 80; ++c) text += static_cast<char>(platform::readCell(row, c).character);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST_F(ProcessLineTest, PeriodicStatusLineEveryIntervalOfPieces) {
  struct StatusCase {
    int pieces;
    std::string shown;  // row 5 from column 9 on; empty: nothing drawn
  };
  const std::vector<StatusCase> cases = {
      {24, ""},
      {25, ": Lines processed               25  Changed lines        0"},
      {49, ": Lines processed               25  Changed lines        0"},
      {60, ": Lines processed               50  Changed lines        0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pieces);
    std::string drawn;
    platform::useTestConsole(true, 25, 80, &drawn);
    resetRunRecords(conversion);
    conversion.file.statusRow = 5;
    conversion.file.statusFormat =
        "\\      \\: Lines processed      ###,###,###  Changed lines  ###,###";
    run(std::vector<std::string>(static_cast<size_t>(c.pieces), "line"));
    const std::string row = screenRow(5);
    EXPECT_EQ(row.size() > 8 ? row.substr(8) : row, c.shown) << row;
  }
}

TEST_F(ProcessLineTest, StatusLineLeftWaitingIsDrawnWithTheLastCountsAndTheCursorKept) {
  // Status lines due faster than they are worth drawing wait; the last one
  // due is on the screen in the end, and drawing it leaves the cursor alone.
  std::string drawn;
  platform::useTestConsole(true, 25, 80, &drawn);
  conversion.file.statusRow = 5;
  conversion.options.statusInterval = 1;
  platform::openForOutput(2, drive.dos("OUT.TXT"));
  for (int k = 0; k < 5000; ++k) processLine(conversion, "line");
  platform::locate(9, 3);
  drawWaitingStatus(conversion);
  platform::closeFile(2);
  EXPECT_EQ(screenRow(5).substr(8), ": Lines processed            5,000  Changed lines        0");
  EXPECT_EQ(platform::cursorRow(), 9);
  EXPECT_EQ(platform::cursorColumn(), 3);
}

TEST_F(ProcessLineTest, NoStatusLineWhenQuiet) {
  std::string drawn;
  platform::useTestConsole(true, 25, 80, &drawn);
  conversion.options.statusQuiet = true;
  conversion.file.statusRow = 5;
  run(std::vector<std::string>(50, "line"));
  EXPECT_EQ(screenRow(5), "");
}

}  // namespace
}  // namespace scrivel
