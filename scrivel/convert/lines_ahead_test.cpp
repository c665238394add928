#include "scrivel/convert/lines_ahead.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "scrivel/convert/block_loop.h"
#include "scrivel/convert/conversion_run.h"
#include "scrivel/convert/convert_test_support.h"
#include "scrivel/convert/line_transforms.h"
#include "scrivel/convert/lookup_table.h"
#include "scrivel/platform/console.h"
#include "scrivel/platform/console_testing.h"
#include "scrivel/platform/dos_file.h"

// Lines converted ahead on worker threads against the reader's path alone
// (readNextLine, processLine and the block loop): the same output bytes,
// counts, file end, percentage display and final screen, with chunks made
// small so that their edges fall everywhere: at every offset around a line
// end of every kind, on the reader's refill edges, on lines the workers
// leave to the reader (backspaces, end-of-file marks, long lines, lines
// without a line end), with Escape pressed partway, and with status lines
// on a screen.

namespace scrivel {
namespace {

using testing_support::randomLines;
using testing_support::resetRunRecords;
using testing_support::TempDrive;

std::string noKey() {
  return {};
}

// Escape on the given call of the key source; each call waits past the
// engine's polling interval, so that every clock check polls and the line
// Escape stops before is the same on both paths.
int keyCalls = 0;
int escapeOnCall = 0;
std::string slowKey() {
  std::this_thread::sleep_for(std::chrono::microseconds(2500));
  return ++keyCalls == escapeOnCall ? std::string("\x1b") : std::string();
}

struct Options {
  const char* name;
  bool defaultTable;
  bool trimRight;
  bool zap;
  bool fixTabs;
  bool fixBackspaces;
  std::string eol;
  bool percentage;  ///< the Reading line before, so that the percentage is shown
};

constexpr size_t kChunk = 6000;  // on the reader's refill edges

std::vector<std::pair<std::string, std::string>> contents() {
  std::vector<std::pair<std::string, std::string>> result;
  std::mt19937 random(77);
  const std::string plain = "abcdefghijklmnopqrstuvwxyz      ";
  const std::string mixed = plain + plain + "\t\t\xc4\xe9\xb3\xff";
  const std::string unusual = mixed + "\b\x1a";
  const std::vector<std::string> everyEnd = {"\r\n", "\r", "\n", "\r\r\n", "\r\r"};
  result.emplace_back("ordinary lines", randomLines(random, 70000, mixed, 90, {"\r\n", "\n"}));
  result.emplace_back("every line end, some unusual bytes",
                      randomLines(random, 70000, unusual, 80, everyEnd));
  result.emplace_back("short lines", randomLines(random, 30000, mixed, 3, everyEnd));
  std::string longLines;
  while (longLines.size() < 90000) {
    longLines += randomLines(random, 9000, mixed, 70, {"\r\n"});
    longLines += std::string(3000 + random() % 12000, 'w') + " x y z\r\n";
  }
  result.emplace_back("long lines now and then", longLines);
  std::string noEnds;
  while (noEnds.size() < 90000) {
    noEnds += randomLines(random, 20000, mixed, 60, {"\n"});
    noEnds += randomLines(random, 15000, plain, 300, {" "});  // 15000 bytes without a line end
  }
  result.emplace_back("stretches without line ends", noEnds);

  // A line end of every kind across each chunk edge at every offset near
  // it, and an unusual line first or last in a stretch.
  for (const std::string end : {"\r\n", "\r\r\n", "\r\r", "\r", "\n"}) {
    std::string text;
    for (size_t edge = 1; edge <= 10; ++edge) {
      const size_t at = edge * kChunk - 5 + edge % 10;  // line end at the edge's offsets
      while (text.size() + 50 < at) text += "line of text\t\xc4 \r\n";
      text += std::string(at - text.size(), 'q');
      text += end;
    }
    text += "after\r\n";
    result.emplace_back("line ends at the chunk edges, " + std::to_string(end.size()), text);
  }
  for (const std::string& odd :
       std::vector<std::string>{"back\bspace", "mark\x1a", std::string(5000, 'L')}) {
    std::string text;
    for (size_t edge = 1; edge <= 6; ++edge) {
      while (text.size() + 40 < edge * kChunk) text += "ordinary line  \r\n";
      text += odd + "\r\n";  // the first line of the next stretch
      text += randomLines(random, kChunk - 60, mixed, 30, {"\n"});
      text += odd + "\n";  // near the end of that stretch
    }
    result.emplace_back("unusual line at the stretch edges, " + odd.substr(0, 4), text);
  }
  // Lines that grow eightfold: stretches fill their output room.
  std::string tabs;
  while (tabs.size() < 120000) {
    tabs += randomLines(random, 6000, "\t\t\t\tx ", 40, {"\r\n", "\n"});
    tabs += std::string(3990 - random() % 300, '\t') + "x\r\n";
  }
  result.emplace_back("tab-heavy lines", tabs);
  result.emplace_back("end-of-file mark at the end",
                      randomLines(random, 30000, mixed, 50, {"\r\n"}) + "\x1a");
  result.emplace_back("no line end at the end",
                      randomLines(random, 30000, mixed, 50, {"\r\n"}) + "last words");
  return result;
}

struct Outcome {
  std::string output;
  PieceResult result;
  bool grewTooLong = false;
  int64_t lines = 0;
  int64_t changed = 0;
  int64_t zapped = 0;
  int kind = 0;
  std::string screen;
  uint64_t trail = 0;        ///< the percentages drawn
  uint64_t statusTrail = 0;  ///< the counts of every status line due
};

class LinesAheadTest : public ::testing::Test {
 protected:
  void TearDown() override { setLinesAheadTuning(LinesAheadTuning{}); }

  /// statusInterval 0: quiet; else status lines on a screen.
  Outcome convert(const std::string& content, const Options& o, const LinesAheadTuning& tuning,
                  KeySource key = noKey, int statusInterval = 0) {
    setLinesAheadTuning(tuning);
    sent.clear();
    platform::useTestConsole(statusInterval > 0, 25, 80, &sent);
    ConversionRun run;
    resetRunRecords(run);
    if (o.defaultTable) buildDefaultTable(run.lookup);
    ConvertOptions& s = run.options;
    s.trimRight = o.trimRight;
    s.zapBlankLines = o.zap;
    s.fixTabs = o.fixTabs;
    s.fixBackspaces = o.fixBackspaces;
    s.outputEol = o.eol;
    s.statusQuiet = statusInterval == 0;
    s.statusInterval = statusInterval == 0 ? 3 : statusInterval;
    run.file.statusRow = 2;
    run.file.statusFormat = o.zap ? "\\      \\: Lines ###,###,### Changed ###,### Zapped ###,###"
                                  : "\\      \\: Lines ###,###,### Changed ###,###";
    run.reader.keySource = key;
    run.reader.useColor = false;
    drive.write("IN.TXT", content);
    platform::openForInput(platform::kInputFile, drive.dos("IN.TXT"));
    platform::openForOutput(platform::kOutputFile, drive.dos("OUT.TXT"));
    if (o.percentage) platform::print("Reading IN.TXT...  ");
    if (statusInterval > 0) platform::printLine();
    Outcome outcome;
    outcome.result = convertEveryPiece(run, true, outcome.grewTooLong);
    // The last status line due, as the file's end draws it.
    drawWaitingStatus(run);
    platform::closeFile(platform::kInputFile);
    platform::closeFile(platform::kOutputFile);
    platform::flushConsole();
    outcome.output = drive.read("OUT.TXT");
    outcome.lines = run.file.linesProcessed;
    outcome.changed = run.file.changedLines;
    outcome.zapped = run.file.zappedLines;
    outcome.kind = run.reader.overallKind;
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column)
        outcome.screen += platform::readCell(row, column).character;
      outcome.screen += '\n';
    }
    // The clock of the status lines aside.
    outcome.screen =
        std::regex_replace(outcome.screen, std::regex("\\d\\d:\\d\\d:\\d\\d"), "hh:mm:ss");
    outcome.trail = run.reader.percentageTrail;
    outcome.statusTrail = run.lines.display.trail;
    return outcome;
  }

  static void expectSame(const Outcome& ahead, const Outcome& reader) {
    ASSERT_EQ(ahead.output.size(), reader.output.size());
    ASSERT_TRUE(ahead.output == reader.output);
    EXPECT_EQ(ahead.result, reader.result);
    EXPECT_EQ(ahead.grewTooLong, reader.grewTooLong);
    EXPECT_EQ(ahead.lines, reader.lines);
    EXPECT_EQ(ahead.changed, reader.changed);
    EXPECT_EQ(ahead.zapped, reader.zapped);
    EXPECT_EQ(ahead.kind, reader.kind);
    EXPECT_EQ(ahead.screen, reader.screen);
    EXPECT_EQ(ahead.trail, reader.trail);
    EXPECT_EQ(ahead.statusTrail, reader.statusTrail);
  }

  static LinesAheadTuning readerOnly() {
    LinesAheadTuning tuning;
    tuning.smallestInput = INT64_MAX;
    return tuning;
  }

  static LinesAheadTuning smallChunks(size_t chunk, int workers) {
    LinesAheadTuning tuning;
    tuning.chunkBytes = chunk;
    tuning.lookBack = chunk < 8192 ? chunk / 3 : 8192;
    tuning.smallestInput = 0;
    tuning.workers = workers;
    tuning.fewestProcessors = 1;
    return tuning;
  }

  /// Chunks of 20000 bytes whose stretches keep notes for lines lines at
  /// most (0: the least room, one line): the rest of each stretch is taken
  /// on the main thread.
  static LinesAheadTuning fewNotes(size_t lines) {
    LinesAheadTuning tuning = smallChunks(20000, 3);
    tuning.noteLines = lines;
    return tuning;
  }

  TempDrive drive;
  std::string sent;
};

TEST_F(LinesAheadTest, SameAsTheReadersPath) {
  const std::vector<Options> optionSets = {
      {"identity, nothing fixed", false, false, false, false, false, "\n", true},
      {"default table, defaults", true, true, false, true, true, "\n", true},
      {"default table, CR LF, zap", true, true, true, true, true, "\r\n", false},
      {"identity, no trim, zap, CR", false, false, true, false, true, "\r", true},
  };
  std::vector<LinesAheadTuning> tunings;
  for (const size_t chunk : {kChunk, size_t{997}, size_t{20000}, size_t{60000}}) {
    LinesAheadTuning tuning;
    tuning.chunkBytes = chunk;
    tuning.lookBack = chunk == 997 ? 300 : 8192;
    tuning.smallestInput = 0;
    tuning.workers = chunk == 997 ? 1 : 3;
    tuning.fewestProcessors = 1;
    // The least output room: stretches of grown lines fill it.
    if (chunk == 60000) tuning.outputBytes = 0;
    tunings.push_back(tuning);
  }
  for (const auto& [what, content] : contents()) {
    for (const Options& o : optionSets) {
      const Outcome reader = convert(content, o, readerOnly());
      for (const LinesAheadTuning& tuning : tunings) {
        SCOPED_TRACE(what + " / " + o.name + " / chunks of " + std::to_string(tuning.chunkBytes));
        expectSame(convert(content, o, tuning), reader);
      }
    }
  }
}

TEST_F(LinesAheadTest, EscapeStopsAtTheSameLine) {
  std::mt19937 random(5);
  const std::string content =
      randomLines(random, 200000, "abcdefgh   \t\xc4\xe9", 60, {"\r\n", "\n", "\r"});
  const Options o = {"default table", true, true, false, true, true, "\n", true};
  LinesAheadTuning tuning;
  tuning.chunkBytes = 5000;
  tuning.smallestInput = 0;
  tuning.workers = 2;
  tuning.fewestProcessors = 1;
  // Stretches that fill the least output room: their rest is taken on the
  // main thread.
  LinesAheadTuning filled = tuning;
  filled.chunkBytes = 60000;
  filled.outputBytes = 0;
  for (const int call : {1, 2, 7, 30}) {
    SCOPED_TRACE("Escape on poll " + std::to_string(call));
    escapeOnCall = call;
    keyCalls = 0;
    const Outcome reader = convert(content, o, readerOnly(), slowKey);
    EXPECT_EQ(reader.result.end, PieceEnd::kEscape);
    for (const LinesAheadTuning& t : {tuning, filled}) {
      keyCalls = 0;
      expectSame(convert(content, o, t, slowKey), reader);
    }
  }
}

TEST_F(LinesAheadTest, StatusLinesDueAtTheSameLinesWithTheSameCounts) {
  // Every status line due is recorded with the counts the reader's path
  // gives it (the trail), the last one is on the screen, and the output
  // and counts are the same; intervals below and above a stretch's lines,
  // and one line; stretches with more lines than notes.
  const std::vector<Options> optionSets = {
      {"default table, defaults", true, true, false, true, true, "\n", false},
      {"default table, CR LF, zap", true, true, true, true, true, "\r\n", false},
      {"identity, no trim", false, false, false, false, false, "\n", false},
  };
  const auto all = contents();
  for (const size_t which : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{6}}) {
    const auto& [what, content] = all[which];
    for (const Options& o : optionSets) {
      for (const int interval : {1, 7, 25, 500}) {
        const Outcome reader = convert(content, o, readerOnly(), noKey, interval);
        EXPECT_NE(reader.statusTrail, 0U);
        for (const LinesAheadTuning& tuning :
             {smallChunks(kChunk, 3), smallChunks(997, 1), fewNotes(0), fewNotes(13)}) {
          SCOPED_TRACE(what + " / " + o.name + " / every " + std::to_string(interval) +
                       " / chunks of " + std::to_string(tuning.chunkBytes) + " / notes for " +
                       std::to_string(tuning.noteLines));
          expectSame(convert(content, o, tuning, noKey, interval), reader);
        }
      }
    }
  }
}

TEST_F(LinesAheadTest, EscapeWithStatusLinesStopsAtTheSameLine) {
  std::mt19937 random(9);
  const std::string content = randomLines(random, 200000, "abcdefgh   \t\xc4\xe9", 60, {"\r\n"});
  const Options o = {"default table", true, true, true, true, true, "\n", false};
  for (const int call : {1, 3, 20}) {
    SCOPED_TRACE("Escape on poll " + std::to_string(call));
    escapeOnCall = call;
    keyCalls = 0;
    const Outcome reader = convert(content, o, readerOnly(), slowKey, 9);
    EXPECT_EQ(reader.result.end, PieceEnd::kEscape);
    // Stretches with more lines than notes too: their rest is taken on the
    // main thread.
    for (const LinesAheadTuning& t : {smallChunks(5000, 2), fewNotes(0)}) {
      keyCalls = 0;
      expectSame(convert(content, o, t, slowKey, 9), reader);
    }
  }
}

TEST_F(LinesAheadTest, TakesLinesOnlyWhereItPays) {
  // The lines ahead need a big input and processors to spare; status lines
  // on a screen are drawn from the lines' notes.
  ConversionRun run;
  resetRunRecords(run);
  drive.write("IN.TXT", std::string(1000, 'x') + "\r\n");
  platform::useTestConsole(true, 25, 80, &sent);
  platform::openForInput(platform::kInputFile, drive.dos("IN.TXT"));
  run.reader.fileSize = 1002;
  LinesAheadTuning tuning;
  tuning.smallestInput = 1000;
  tuning.fewestProcessors = 1;
  setLinesAheadTuning(tuning);
  run.options.statusQuiet = true;
  EXPECT_TRUE(linesAheadApply(run));
  run.options.statusQuiet = false;
  run.options.statusInterval = 25;
  EXPECT_TRUE(linesAheadApply(run));  // status lines on a screen
  run.options.statusQuiet = true;
  run.reader.fileSize = 999;
  EXPECT_FALSE(linesAheadApply(run));  // small
  platform::closeFile(platform::kInputFile);
}

}  // namespace
}  // namespace scrivel
