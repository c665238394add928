// The conversion loop and the line transforms on any file content, with
// settings drawn from the first bytes: lines or fixed records or binary
// blocks in, line ends, fixed records or blocks out, trims, tabs,
// backspaces, blank-line removal, the default table, a few multi-character
// lookups and the status line on a screen. Fixed-length output records
// always come out whole, and where no line is long enough to be cut or to
// stop the file and none ends in a byte 26 (data when lines pass whole),
// lines of any length give exactly what the usual lines give: output
// bytes, counts, line-end kinds and how the file ended. The
// same file converted line by line (every line a piece of its own) gives
// what the loop's runs of held lines give, status lines and percentages
// on the screen included.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/fuzz_support.h"
#include "scrivel/convert/conversion_loop.h"
#include "scrivel/convert/conversion_run.h"
#include "scrivel/platform/console_testing.h"
#include "scrivel/platform/dos_file.h"

namespace {

constexpr int kBinary = -6000;
const char* const kStatusFormat =
    "\\      \\: Lines processed      ###,###,###  Changed lines  ###,###";

using fuzz_support::Header;
using fuzz_support::noKey;

void chooseSettings(Header& in, scrivel::ConvertOptions& s, scrivel::LookupTable& table,
                    bool& screen) {
  const uint8_t flags = in.next();
  s.trimRight = flags & 1;
  s.trimLeft = flags & 2;
  s.fixTabs = flags & 4;
  s.fixBackspaces = flags & 8;
  s.zapBlankLines = flags & 16;
  screen = flags & 64;
  const uint8_t shape = in.next();
  const uint8_t out = in.next();
  switch (shape % 3) {
    case 0:
      s.inRecordLength = 0;
      break;
    case 1:
      s.inRecordLength = 1 + (shape / 3) % 80;
      break;
    default:
      s.inRecordLength = kBinary;
      break;
  }
  if (s.inRecordLength == kBinary) {
    s.outRecordLength = kBinary;
    s.outputEol.clear();
    s.outputEolKind = scrivel::kEolFixed;
  } else {
    s.outputEolKind = 1 + out % 4;
    static const char* const kEnds[] = {"\r\n", "\r", "\n", ""};
    s.outputEol = kEnds[s.outputEolKind - 1];
    s.outRecordLength = s.outputEolKind == scrivel::kEolFixed ? 1 + (out / 4) % 100 : 0;
    if (s.outputEolKind != scrivel::kEolFixed && (out & 0x80))
      s.outRecordLength = 1 + (out / 4) % 32;
  }
  s.statusInterval = 1 + in.next() % 8;
  s.statusQuiet = false;
  const uint8_t pad = in.next();
  s.outPadding = pad & 1 ? std::string(1, static_cast<char>(pad)) : std::string();
  s.trimTabsToo = (pad & 2) != 0;

  if (flags & 32) {
    scrivel::buildDefaultTable(table);
  } else {
    for (int c = 0; c < 256; ++c) table.charMap[static_cast<size_t>(c)] = static_cast<char>(c);
  }
  table.multiKeys.clear();
  table.multiValues.clear();
  if (flags & 128) {
    // Few and short: chained entries may grow a line by their product.
    const int count = in.next() % 5;
    for (int k = 0; k < count; ++k) {
      table.multiKeys.push_back(static_cast<char>(in.next()));
      const int length = in.next() % 5;
      std::string value;
      for (int i = 0; i < length; ++i) value.push_back(static_cast<char>(in.next()));
      table.multiValues.push_back(value);
    }
  }
}

/// What one conversion of the content gave.
struct Outcome {
  std::string output;
  scrivel::PieceResult result;
  bool grewTooLong = false;
  int64_t lines = 0;
  int64_t changed = 0;
  int64_t zapped = 0;
  int overallKind = 0;
  bool operator==(const Outcome&) const = default;
};

/// Digests of the status lines due and the percentages shown.
struct Shown {
  uint64_t statusTrail = 0;
  uint64_t percentageTrail = 0;
  bool operator==(const Shown&) const = default;
};

/// Converts in.txt with the settings drawn from the header, with lines of
/// any length passing whole or not (wholeLines), line by line or not
/// (lineByLine). mayDiffer is set when a line of the content may be cut at
/// a blank or stop the file, or ends in a byte 26.
Outcome convert(const uint8_t* data, size_t size, bool wholeLines, bool lineByLine,
                std::string& screenText, bool& mayDiffer, Shown& shown) {
  scrivel::ConversionRun run;
  run.reader.keySource = noKey;
  scrivel::ConvertOptions& s = run.options;
  scrivel::LookupTable& table = run.lookup;
  table.charMap.assign(256, '\0');
  Header in{data, size};
  bool screen = false;
  chooseSettings(in, s, table, screen);
  s.wholeLines = wholeLines;
  run.lines.lineByLine = lineByLine;
  run.reader.useColor = s.useColor;
  if (screen) scrivel::platform::useTestConsole(true, 25, 80, &screenText);
  // The rest of the input, repeated: a short input still crosses the
  // reader's 6000-byte refills and the window's reads many times.
  const int repeat = 1 + in.next() % 160;
  const std::string once(reinterpret_cast<const char*>(in.data), in.size);
  std::string content;
  for (int k = 0; k < repeat; ++k) content += once;
  fuzz_support::writeWorkFile("in.txt", content);
  size_t lineLength = 0;
  mayDiffer = false;
  char before = 0;
  for (const char c : content) {
    const bool lineEnd = c == '\r' || c == '\n';
    lineLength = lineEnd ? 0 : lineLength + 1;
    mayDiffer = mayDiffer || lineLength > static_cast<size_t>(scrivel::kBlankCutLength) - 8 ||
                (lineEnd && before == '\x1a');
    before = c;
  }
  run.file.statusFormat = kStatusFormat;
  run.file.statusRow = 3;

  Outcome outcome;
  std::string outputHost;
  try {
    scrivel::platform::openForInput(1, "C:\\WORK\\IN.TXT");
    scrivel::platform::openForOutput(2, "C:\\WORK\\OUT.TXT");
    outputHost = scrivel::platform::hostPathOfFile(2);
    outcome.result = scrivel::convertEveryPiece(run, outcome.grewTooLong);
    if (outcome.result.end == scrivel::PieceEnd::kEscape) std::abort();  // no key was pressed
    scrivel::platform::closeFile(1);
    scrivel::platform::closeFile(2);
  } catch (const fuzz_support::ProgramEnded&) {
    std::abort();  // nothing here may end the program
  }
  // Pieces from nowhere: never more lines than bytes and the last line.
  if (run.file.linesProcessed > static_cast<int64_t>(content.size()) + 1) std::abort();
  std::ifstream written(outputHost, std::ios::binary);
  outcome.output.assign(std::istreambuf_iterator<char>(written), std::istreambuf_iterator<char>());
  if (s.outRecordLength > 0) {
    const size_t record = static_cast<size_t>(s.outRecordLength) + s.outputEol.size();
    if (outcome.output.size() % record != 0) std::abort();
  }
  outcome.lines = run.file.linesProcessed;
  outcome.changed = run.file.changedLines;
  outcome.zapped = run.file.zappedLines;
  outcome.overallKind = run.reader.overallKind;
  shown = {run.display.trail, run.reader.percentageTrail};
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string screenText;
  bool mayDiffer = false;
  fuzz_support::startInput(&screenText);
  Shown usualShown;
  Shown shown;
  const Outcome usual = convert(data, size, false, false, screenText, mayDiffer, usualShown);
  fuzz_support::startInput(&screenText);
  const Outcome whole = convert(data, size, true, false, screenText, mayDiffer, shown);
  // Lines of any length differ from the usual ones only where a line is
  // long or ends in a byte 26.
  if (!mayDiffer && !(whole == usual)) std::abort();
  fuzz_support::startInput(&screenText);
  const Outcome oneByOne = convert(data, size, false, true, screenText, mayDiffer, shown);
  if (!(oneByOne == usual) || !(shown == usualShown)) std::abort();
  return 0;
}
