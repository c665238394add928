// Lines converted ahead on worker threads, on any file content, against
// the reader's path alone: the same output bytes, counts, line-end kinds,
// file end, percentage display and, on a screen, status lines (every one
// due, with its counts). The chunks the workers take are made
// small and their sizes drawn from the first bytes, so that chunk edges,
// refill edges and the lines left to the reader fall everywhere.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/fuzz_support.h"
#include "scrivel/convert/block_loop.h"
#include "scrivel/convert/conversion_run.h"
#include "scrivel/convert/line_transforms.h"
#include "scrivel/convert/lines_ahead.h"
#include "scrivel/platform/console.h"
#include "scrivel/platform/dos_file.h"

namespace {

using fuzz_support::Header;
using fuzz_support::noKey;

struct Settings {
  uint8_t flags = 0;
  uint8_t eol = 0;
  scrivel::LinesAheadTuning tuning;
  int repeat = 1;
  int statusInterval = 0;  ///< 0: quiet; else status lines on a screen
};

Settings chooseSettings(Header& in) {
  Settings settings;
  settings.flags = in.next();
  settings.eol = in.next();
  const uint8_t chunk = in.next();
  const uint8_t lookBack = in.next();
  settings.tuning.chunkBytes = 16 + static_cast<size_t>(chunk) * 24;
  settings.tuning.lookBack = 1 + static_cast<size_t>(lookBack) * 4;
  settings.tuning.smallestInput = 0;
  settings.tuning.workers = 1 + in.next() % 3;
  settings.tuning.fewestProcessors = 1;
  settings.repeat = 1 + in.next() % 100;
  const uint8_t status = in.next();
  settings.statusInterval = status < 128 ? 0 : 1 + status % 64;
  // The least output room a stretch takes, or the usual one, and notes for
  // a few lines (the least: one), or the usual room: the rest of a stretch
  // that fills either goes on the main thread, and the chunks shrink.
  const uint8_t rooms = in.next();
  if ((rooms & 1) != 0) settings.tuning.outputBytes = 0;
  if ((rooms & 2) != 0) settings.tuning.noteLines = rooms >> 4;
  return settings;
}

struct Outcome {
  std::string output;
  scrivel::PieceResult result;
  bool grewTooLong = false;
  int64_t lines = 0;
  int64_t changed = 0;
  int64_t zapped = 0;
  int overallKind = 0;
  uint64_t percentages = 0;
  uint64_t statusLines = 0;
  bool operator==(const Outcome&) const = default;
};

Outcome convert(const Settings& settings, const std::string& content, bool ahead) {
  scrivel::LinesAheadTuning tuning = settings.tuning;
  if (!ahead) tuning.smallestInput = INT64_MAX;
  scrivel::setLinesAheadTuning(tuning);
  scrivel::ConversionRun run;
  run.reader.keySource = noKey;
  run.reader.useColor = false;
  scrivel::ConvertOptions& s = run.options;
  scrivel::LookupTable& table = run.lookup;
  s.trimRight = settings.flags & 1;
  s.fixTabs = settings.flags & 2;
  s.fixBackspaces = settings.flags & 4;
  s.zapBlankLines = settings.flags & 8;
  s.statusQuiet = settings.statusInterval == 0;
  s.statusInterval = settings.statusInterval == 0 ? 25 : settings.statusInterval;
  run.file.statusFormat = "\\      \\: Lines ###,###,### Changed ###,### Zapped ###,###";
  table.charMap.assign(256, '\0');
  if (settings.flags & 16) {
    scrivel::buildDefaultTable(table);
  } else {
    for (int c = 0; c < 256; ++c) table.charMap[static_cast<size_t>(c)] = static_cast<char>(c);
  }
  static const char* const kEnds[] = {"\r\n", "\r", "\n"};
  s.outputEolKind = 1 + settings.eol % 3;
  s.outputEol = kEnds[s.outputEolKind - 1];
  fuzz_support::writeWorkFile("in.txt", content);

  Outcome outcome;
  std::string outputHost;
  try {
    scrivel::platform::openForInput(1, "C:\\WORK\\IN.TXT");
    scrivel::platform::openForOutput(2, "C:\\WORK\\OUT.TXT");
    outputHost = scrivel::platform::hostPathOfFile(2);
    // The Reading line, so that the percentage is drawn at each refill.
    if (settings.flags & 32) scrivel::platform::print("Reading IN.TXT...  ");
    outcome.result = scrivel::convertEveryPiece(run, true, outcome.grewTooLong);
    if (outcome.result.end == scrivel::PieceEnd::kEscape) std::abort();  // no key was pressed
    scrivel::platform::closeFile(1);
    scrivel::platform::closeFile(2);
  } catch (const fuzz_support::ProgramEnded&) {
    std::abort();  // nothing here may end the program
  }
  std::ifstream written(outputHost, std::ios::binary);
  outcome.output.assign(std::istreambuf_iterator<char>(written), std::istreambuf_iterator<char>());
  outcome.lines = run.file.linesProcessed;
  outcome.changed = run.file.changedLines;
  outcome.zapped = run.file.zappedLines;
  outcome.overallKind = run.reader.overallKind;
  outcome.percentages = run.reader.percentageTrail;
  outcome.statusLines = run.lines.display.trail;
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string screenText;
  Header in{data, size};
  const Settings settings = chooseSettings(in);
  // The rest of the input, repeated: a short input still crosses many
  // chunks and refills.
  const std::string once(reinterpret_cast<const char*>(in.data), in.size);
  std::string content;
  for (int k = 0; k < settings.repeat; ++k) content += once;
  // Status lines are drawn only on a screen.
  const bool terminal = settings.statusInterval > 0;
  fuzz_support::startInput(&screenText);
  scrivel::platform::useTestConsole(terminal, 25, 80, &screenText);
  const Outcome reader = convert(settings, content, false);
  fuzz_support::startInput(&screenText);
  scrivel::platform::useTestConsole(terminal, 25, 80, &screenText);
  const Outcome ahead = convert(settings, content, true);
  if (!(ahead == reader)) std::abort();
  return 0;
}
