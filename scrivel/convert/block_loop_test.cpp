#include "scrivel/convert/block_loop.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "scrivel/convert/conversion_run.h"
#include "scrivel/convert/convert_test_support.h"
#include "scrivel/convert/lookup_table.h"
#include "scrivel/platform/console.h"
#include "scrivel/platform/console_testing.h"
#include "scrivel/platform/dos_file.h"

// The block loop against the step-by-step path (readNextLine and
// processLine for every piece): the same output bytes, counts, line-end
// kinds, file end and final screen for contents built around the edges of
// the engine's blocks and of the scan's 64-byte masks, under several
// tables and option sets.

namespace scrivel {
namespace {

using testing_support::randomLines;
using testing_support::resetRunRecords;
using testing_support::TempDrive;

std::string noKey() {
  return {};
}

enum class Table { kIdentity, kDefault, kLetters, kToTab, kMulti, kManyClasses, kToBackspace };

struct Options {
  const char* name;
  Table table;
  bool trimRight;
  bool zap;
  bool fixTabs;
  bool fixBackspaces;
  std::string eol;
  bool screen;  ///< a terminal showing status lines (every 3 lines)
};

void setTable(LookupTable& table, Table kind) {
  for (int c = 0; c < 256; ++c) table.charMap[static_cast<size_t>(c)] = static_cast<char>(c);
  table.multiKeys.clear();
  table.multiValues.clear();
  switch (kind) {
    case Table::kIdentity:
      break;
    case Table::kDefault:
      buildDefaultTable(table);
      break;
    case Table::kLetters:
      table.charMap['e'] = 'E';
      table.charMap['z'] = ' ';  // a blank made at the end of a line is trimmed
      table.charMap[static_cast<unsigned char>('\xe9')] = 'e';
      break;
    case Table::kToTab:
      table.charMap['#'] = '\t';  // expanded as a tab when tabs are fixed
      table.charMap['e'] = 'E';
      break;
    case Table::kMulti:
      table.charMap['e'] = 'E';
      table.multiKeys = "q";
      table.multiValues = {"<QQ>"};
      break;
    case Table::kManyClasses:
      // More kinds of rows than the vector scan keeps apart: it flags
      // bytes that need nothing.
      for (int high = 2; high < 16; ++high) {
        const int c = high * 16 + (high * 5) % 16;
        table.charMap[static_cast<size_t>(c)] = static_cast<char>(c ^ 1);
      }
      break;
    case Table::kToBackspace:
      table.charMap['~'] = '\b';
      break;
  }
}

/// Contents that put line ends, changed bytes, tabs and blanks at the
/// edges of the 6000-byte refills and of the scan's masks.
std::vector<std::pair<std::string, std::string>> contents() {
  std::vector<std::pair<std::string, std::string>> result;
  std::mt19937 random(1234);
  const std::string plain = "abcdefghijklmnopqrstuvwxyz      ";
  const std::string mixed = plain + "eeezz\t\t##~q\x82\xe9\xc4\xb3\xda\xff\x7f\x1a";
  const std::string rare = plain + plain + plain + "\t\xe9\xc4\b\x1a";
  const std::vector<std::string> crlf = {"\r\n"};
  const std::vector<std::string> everyEnd = {"\r\n", "\r", "\n", "\r\r\n", "\r\r"};
  result.emplace_back("plain CR LF lines", randomLines(random, 40000, plain, 90, crlf));
  result.emplace_back("mixed bytes, every line end",
                      randomLines(random, 40000, mixed, 70, everyEnd));
  result.emplace_back("rare work bytes, LF", randomLines(random, 40000, rare, 120, {"\n"}));
  result.emplace_back("short lines", randomLines(random, 20000, mixed, 3, everyEnd));
  result.emplace_back("long lines", randomLines(random, 60000, rare, 9000, crlf));

  // Every line end split over the first refill's edge, at each offset.
  for (const std::string end : {"\r\n", "\r\r\n", "\r\r", "\r", "\n"}) {
    for (size_t at = 5994; at <= 6002; ++at) {
      std::string text(at, 'x');
      for (size_t i = 40; i < at; i += 41) text[i] = '\n';
      text += end;
      text += "tail line\r\nlast";
      result.emplace_back("line end at " + std::to_string(at), text);
    }
  }
  // A byte needing work, a tab and a blank at each place of a 64-byte mask
  // and at the last place before the line end.
  for (const char c : {'e', '\t', ' ', '\x1a', '\xc4', '~', 'q'}) {
    std::string text;
    for (size_t length = 1; length <= 140; ++length) {
      std::string line(length, 'k');
      line[length - 1] = c;
      text += line + "\r\n";
      line.assign(length, 'k');
      line[length / 2] = c;
      text += line + "\n";
    }
    result.emplace_back(std::string("work byte ") + std::to_string(static_cast<unsigned char>(c)),
                        text);
  }
  // Tabs after clean runs of every length around the tab stops and masks.
  std::string tabs;
  for (size_t run = 0; run <= 70; ++run) tabs += std::string(run, 'r') + "\tx\t\r\n";
  result.emplace_back("tabs after clean runs", tabs);
  // Frames: runs of bytes above 127 of every length, at every place.
  std::string frames;
  for (size_t run = 0; run <= 70; ++run) {
    frames += std::string(run % 5, ' ') + "\xda" + std::string(run, '\xc4') + "\xbf\r\n";
    frames += "\xb3" + std::string(run, '\xc4') +
              "\t\xc4"
              "e\xb3  \r\n";
  }
  result.emplace_back("frames", frames);
  // Trailing blanks after a tab, a changed byte or a run of them, with a
  // clean run of blanks and letters of every length between.
  std::string tails;
  for (const std::string work : {"\t", "\xe9", "\xc4\xc4\xc4", "\t\xe9", " \t"}) {
    for (size_t run = 0; run <= 12; ++run) {
      for (const size_t blanks : {0, 1, 7, 16, 17}) {
        std::string clean;
        for (size_t k = 0; k < run; ++k) clean += k % 3 == 1 ? ' ' : 'w';
        tails += "ab" + work + clean + std::string(blanks, ' ') + "\r\n";
        tails += work + std::string(blanks, ' ') + "\n";
      }
    }
  }
  result.emplace_back("trailing blanks after work bytes", tails);
  result.emplace_back("blank lines", randomLines(random, 20000, "   \t", 6, everyEnd));
  result.emplace_back("end-of-file mark at the end", "one\r\ntwo\r\n\x1a");
  result.emplace_back("no line end at the end",
                      randomLines(random, 13000, plain, 60, crlf) + "end");
  // Long text without line ends: cut at blanks past 12000 bytes.
  result.emplace_back("long text without line ends",
                      randomLines(random, 20000, plain, 30000, {"."}) + "\r\nafter\r\n");
  return result;
}

struct Outcome {
  std::string output;
  PieceResult result;
  bool grewTooLong = false;
  int64_t lines = 0;
  int64_t changed = 0;
  int64_t zapped = 0;
  std::string screen;
};

class BlockLoopTest : public ::testing::Test {
 protected:
  Outcome convert(const std::string& content, const Options& o, bool blocks) {
    platform::useTestConsole(o.screen, 25, 80, &screenOutput);
    ConversionRun run;
    resetRunRecords(run);
    setTable(run.lookup, o.table);
    ConvertOptions& s = run.options;
    s.trimRight = o.trimRight;
    s.zapBlankLines = o.zap;
    s.fixTabs = o.fixTabs;
    s.fixBackspaces = o.fixBackspaces;
    s.outputEol = o.eol;
    s.statusQuiet = !o.screen;
    s.statusInterval = 3;
    run.reader.keySource = noKey;
    run.file.statusFormat = "\\      \\: Lines processed      ###,###,###  Changed lines  ###,###";
    run.file.statusRow = 3;
    drive.write("IN.TXT", content);
    platform::openForInput(platform::kInputFile, drive.dos("IN.TXT"));
    platform::openForOutput(platform::kOutputFile, drive.dos("OUT.TXT"));
    Outcome outcome;
    outcome.result = convertEveryPiece(run, blocks, outcome.grewTooLong);
    drawWaitingStatus(run);
    platform::closeFile(platform::kInputFile);
    platform::closeFile(platform::kOutputFile);
    platform::flushConsole();
    outcome.output = drive.read("OUT.TXT");
    outcome.lines = run.file.linesProcessed;
    outcome.changed = run.file.changedLines;
    outcome.zapped = run.file.zappedLines;
    // The final screen, the time of day of the status line left out.
    for (int row = 1; row <= 25; ++row) {
      for (int column = 9; column <= 80; ++column)
        outcome.screen += platform::readCell(row, column).character;
      outcome.screen += '\n';
    }
    return outcome;
  }

  TempDrive drive;
  std::string screenOutput;
};

TEST_F(BlockLoopTest, SameAsStepByStep) {
  const std::vector<Options> optionSets = {
      {"identity, nothing fixed", Table::kIdentity, false, false, false, false, "\n", false},
      {"identity, defaults", Table::kIdentity, true, false, true, true, "\n", false},
      {"default table", Table::kDefault, true, false, true, true, "\n", false},
      {"default table, CR LF, no trim", Table::kDefault, false, false, true, true, "\r\n", false},
      {"letters, zap, CR", Table::kLetters, true, true, true, false, "\r", false},
      {"letters, no trim, zap", Table::kLetters, false, true, false, false, "\r\n", false},
      {"table makes tabs", Table::kToTab, true, false, true, true, "\n", false},
      {"table makes tabs, tabs kept", Table::kToTab, true, false, false, true, "\n", false},
      {"multi-character entry", Table::kMulti, true, false, true, true, "\n", false},
      {"many classes", Table::kManyClasses, false, false, true, false, "\r\n", false},
      {"table makes backspaces", Table::kToBackspace, true, true, true, true, "\n", false},
      {"status lines on a screen", Table::kDefault, true, true, true, true, "\n", true},
  };
  for (const auto& [what, content] : contents()) {
    for (const Options& o : optionSets) {
      SCOPED_TRACE(what + " / " + o.name);
      const Outcome step = convert(content, o, false);
      const Outcome block = convert(content, o, true);
      ASSERT_EQ(block.output.size(), step.output.size());
      ASSERT_TRUE(block.output == step.output);
      EXPECT_EQ(block.result, step.result);
      EXPECT_EQ(block.grewTooLong, step.grewTooLong);
      EXPECT_EQ(block.lines, step.lines);
      EXPECT_EQ(block.changed, step.changed);
      EXPECT_EQ(block.zapped, step.zapped);
      EXPECT_EQ(block.screen, step.screen);
    }
  }
}

TEST_F(BlockLoopTest, TakesOrdinaryLinesAndLeavesTheRest) {
  // The block loop really takes lines (the comparison above is not one of
  // the step-by-step path with itself), and leaves a backspace line to it.
  ConversionRun run;
  resetRunRecords(run);
  ConvertOptions& s = run.options;
  s.trimRight = true;
  s.outputEol = "\n";
  s.statusQuiet = true;
  run.reader.keySource = noKey;
  drive.write("IN.TXT", "first\r\nsecond \r\nthi\brd\r\nfourth\r\nfifth\r\nsixth\r\n");
  platform::useTestConsole(false, 25, 80, &screenOutput);
  platform::openForInput(platform::kInputFile, drive.dos("IN.TXT"));
  platform::openForOutput(platform::kOutputFile, drive.dos("OUT.TXT"));
  holdLinePlan(run);
  ASSERT_TRUE(blockLoopApplies(run));
  std::string_view piece;
  readNextLine(run.reader, platform::kInputFile, true, 0, piece);
  ASSERT_EQ(readNextLine(run.reader, platform::kInputFile, false, 0, piece).end, PieceEnd::kPiece);
  ASSERT_TRUE(processLine(run, piece));
  EXPECT_EQ(convertOrdinaryLines(run), BlockEnd::kMore);
  EXPECT_EQ(run.file.linesProcessed, 2);  // first, second: the backspace line is left
  EXPECT_EQ(run.file.changedLines, 0);    // trailing blanks trimmed are no change
  ASSERT_EQ(readNextLine(run.reader, platform::kInputFile, false, 0, piece).end, PieceEnd::kPiece);
  EXPECT_EQ(piece, "thi\brd");
  releaseLinePlan(run);
  platform::closeFile(platform::kInputFile);
  platform::closeFile(platform::kOutputFile);
  EXPECT_EQ(drive.read("OUT.TXT"), "first\nsecond\n");
}

}  // namespace
}  // namespace scrivel
