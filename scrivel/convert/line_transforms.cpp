// The line transforms: every piece of every file passes processLine once.
// The work text and the output record live in buffers that are reused from
// piece to piece, and each piece costs one write to the output.

#include "scrivel/convert/line_transforms.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "scrivel/convert/conversion_run.h"
#include "scrivel/platform/console.h"
#include "scrivel/platform/dos_file.h"
#include "scrivel/text/formatted_line.h"

namespace scrivel {

namespace {

constexpr char kTab = 9;
constexpr char kBackspace = 8;

/// Length of text without its trailing blanks.
size_t lengthWithoutTrailingBlanks(std::string_view text) {
  size_t n = text.size();
  while (n > 0 && text[n - 1] == ' ') --n;
  return n;
}

/// Length of result without its trailing blanks, where pieceLength is that
/// of piece: an untransformed piece is its own result, counted once.
size_t resultWithoutTrailingBlanks(std::string_view result, std::string_view piece,
                                   size_t pieceLength) {
  return result.data() == piece.data() ? pieceLength : lengthWithoutTrailingBlanks(result);
}

bool contains(const std::string& text, char c) {
  return std::string_view(text).find(c) != std::string_view::npos;
}

/// The unchanged range of charMap; range holds the one of the table seen last.
const UnchangedRange& unchangedRangeOf(const std::string& charMap, UnchangedRange& range) {
  if (range.seenMap.size() == charMap.size() && charMap.size() == 256) {
    // Compared inline, word by word: this runs for every piece.
    uint64_t difference = 0;
    for (size_t k = 0; k < 256; k += 8) {
      uint64_t a;
      uint64_t b;
      std::memcpy(&a, range.seenMap.data() + k, 8);
      std::memcpy(&b, charMap.data() + k, 8);
      difference |= a ^ b;
    }
    if (difference == 0) return range;
  }
  range.seenMap = charMap;
  range.lo = 1;
  range.hi = 0;
  int runStart = -1;
  for (int c = 0; c <= 127; ++c) {
    const bool same = c < 127 && c < static_cast<int>(charMap.size()) &&
                      static_cast<unsigned char>(charMap[static_cast<size_t>(c)]) == c;
    if (same && runStart < 0) runStart = c;
    if (!same && runStart >= 0) {
      if (c - 1 - runStart > range.hi - range.lo) {
        range.lo = runStart;
        range.hi = c - 1;
      }
      runStart = -1;
    }
  }
  return range;
}

/// out = in with every byte c replaced by entry c of charMap (out has the
/// size of in). Blocks of sixteen bytes that the table leaves alone (plain
/// text, mostly) are copied whole.
void translate(std::string_view in, const std::string& charMap, std::string& out,
               UnchangedRange& unchanged) {
  const auto* map = reinterpret_cast<const unsigned char*>(charMap.data());
  const auto* src = reinterpret_cast<const unsigned char*>(in.data());
  auto* dst = reinterpret_cast<unsigned char*>(out.data());
  const size_t n = in.size();
  size_t i = 0;
#if defined(__SSE2__)
  const UnchangedRange& range = unchangedRangeOf(charMap, unchanged);
  if (range.lo <= range.hi && n >= 16) {
    // Codes below 127 compare the same signed and unsigned.
    const __m128i below = _mm_set1_epi8(static_cast<char>(range.lo - 1));
    const __m128i above = _mm_set1_epi8(static_cast<char>(range.hi + 1));
    auto block = [&](size_t at) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + at));
      const __m128i inside = _mm_and_si128(_mm_cmpgt_epi8(v, below), _mm_cmplt_epi8(v, above));
      if (_mm_movemask_epi8(inside) == 0xFFFF) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + at), v);
      } else {
        for (size_t j = at; j < at + 16; ++j) dst[j] = map[src[j]];
      }
    };
    for (; i + 16 <= n; i += 16) block(i);
    // The last sixteen bytes as one more block, overlapping the one before.
    if (i < n) block(n - 16);
    return;
  }
#endif
  for (; i < n; ++i) dst[i] = map[src[i]];
}

/// True when lines is a multiple of interval.
bool statusDue(StatusCounter& counter, int64_t lines, int interval) {
  if (lines == counter.expectedLines && interval == counter.seenInterval) {
    counter.remainder = counter.remainder + 1 == interval ? 0 : counter.remainder + 1;
  } else {
    counter.remainder = lines % interval;
    counter.seenInterval = interval;
  }
  counter.expectedLines = lines + 1;
  return counter.remainder == 0;
}

/// The plan for the table and options in use, built again when they differ
/// from those it was built from.
const LinePlan& linePlanFor(const LookupTable& table, const ConvertOptions& s, LinePlan& plan) {
  if (plan.built && (plan.heldForFile || plan.marks.builtFrom(table.charMap, table.multiKeys,
                                                              s.fixTabs, s.fixBackspaces)))
    return plan;
  plan.marks.build(table.charMap, table.multiKeys, s.fixTabs, s.fixBackspaces);
  plan.marksAndLineEnds.build(table.charMap, table.multiKeys, s.fixTabs, s.fixBackspaces, "\r\n");
  const auto isKey = [&](char c) { return table.multiKeys.find(c) != std::string::npos; };
  for (size_t c = 0; c < 256; ++c) {
    const char to = c < table.charMap.size() ? table.charMap[c] : static_cast<char>(c);
    uint8_t action = kTranslate;
    if (!plan.marks.marked(static_cast<unsigned char>(c))) {
      action = kKeep;
    } else if ((s.fixBackspaces && to == kBackspace) || isKey(to)) {
      action = kFullWork;
    } else if (s.fixTabs && to == kTab) {
      // The blanks of the expansion would meet a lookup of the blank.
      action = isKey(' ') ? kFullWork : kExpandTab;
    }
    plan.action[c] = action;
  }
  plan.built = true;
  return plan;
}

/// The one-pass transform of a piece whose first flagged byte is at
/// firstFlagged: clean runs are copied whole, table entries and tab
/// expansions are done at the flagged bytes. Writes into
/// out (room for eight bytes per byte of piece plus 32) and gives the
/// length; false when a byte needs the full transforms (backspaces,
/// multi-character lookups), which then start again from the piece.
bool transformInOnePass(std::string_view piece, size_t firstFlagged, const LinePlan& plan,
                        const std::string& charMap, char* out, size_t& length) {
  const auto* map = reinterpret_cast<const unsigned char*>(charMap.data());
  const size_t n = piece.size();
  char* o = out;
  size_t i = 0;
  while (i < n) {
    const size_t clean = i == 0 ? firstFlagged : plan.marks.firstIn(piece.substr(i));
    std::memcpy(o, piece.data() + i, clean);
    o += clean;
    i += clean;
    if (i == n) break;
    // The flagged byte and the marked ones right after it (a frame, a word
    // of accented letters), byte by byte before the next scan.
    do {
      const auto c = static_cast<unsigned char>(piece[i]);
      const uint8_t action = plan.action[c];
      if (action == kKeep) {
        *o++ = static_cast<char>(c);
      } else if (action == kTranslate) {
        *o++ = static_cast<char>(map[c]);
      } else if (action == kExpandTab) {
        const size_t blanks = 8 - static_cast<size_t>(o - out) % 8;
        std::memset(o, ' ', blanks);
        o += blanks;
      } else {
        return false;
      }
      ++i;
    } while (i < n && plan.marks.marked(static_cast<unsigned char>(piece[i])));
  }
  length = static_cast<size_t>(o - out);
  return true;
}

// The status line is drawn again at most this often.
constexpr auto kStatusRedraw = std::chrono::milliseconds(40);

/// Draws the status line of the display's counts on the status row.
void drawStatus(ConversionRun& conversion) {
  StatusDisplay& display = conversion.lines.display;
  std::vector<FormatItem> items{display.time, static_cast<double>(display.lines),
                                static_cast<double>(display.changed)};
  if (conversion.options.zapBlankLines) items.emplace_back(static_cast<double>(display.zapped));
  platform::locate(conversion.file.statusRow, 1);
  platform::printInPlace(formatLine(conversion.file.statusFormat, items));
  display.waiting = false;
}

}  // namespace

void holdLinePlan(ConversionRun& conversion) {
  conversion.lines.plan.heldForFile = false;
  linePlanFor(conversion.lookup, conversion.options, conversion.lines.plan);
  conversion.lines.plan.heldForFile = true;
}

void releaseLinePlan(ConversionRun& conversion) {
  conversion.lines.plan.heldForFile = false;
}

void drawWaitingStatus(ConversionRun& conversion) {
  StatusDisplay& display = conversion.lines.display;
  // The next file draws its first status line at once.
  display.lastDrawn = {};
  if (!display.waiting) return;
  const int row = platform::cursorRow();
  const int column = platform::cursorColumn();
  drawStatus(conversion);
  platform::locate(row, column);
}

std::string fixTabsAndBackspaces(const std::string& text, int& tabCount, int& backspaceCount) {
  std::string work;
  if (tabCount >= 0 && contains(text, kTab)) {
    // Tab stops every 8 columns: the text after a tab starts in column 8m + 1.
    work.reserve(text.size() + 32);
    size_t from = 0;
    for (size_t tab = text.find(kTab); tab != std::string::npos; tab = text.find(kTab, from)) {
      ++tabCount;
      work.append(text, from, tab - from);
      work.append(8 - work.size() % 8, ' ');
      from = tab + 1;
    }
    work.append(text, from, std::string::npos);
  } else {
    work = text;
  }

  if (backspaceCount < 0) return work;
  size_t first = work.find(kBackspace);
  if (first == std::string::npos) return work;
  // A backspace in column 1 has nothing before it: it goes (once, at the start).
  if (first == 0) {
    work.erase(0, 1);
    first = work.find(kBackspace);
    if (first == std::string::npos || first == 0) return work;
  }
  // Each backspace is resolved against the text before it, which holds no
  // backspace; done as a stack, so each byte is moved once.
  std::string out(work, 0, first);
  size_t i = first;
  while (i < work.size()) {
    const char c = work[i];
    if (c != kBackspace) {
      out += c;
      ++i;
      continue;
    }
    if (out.empty()) {
      // The first backspace now stands in column 1: it and every later one stay.
      out.append(work, i, std::string::npos);
      break;
    }
    ++backspaceCount;
    if (out.back() == ' ') {
      out.pop_back();  // blank, backspace: both go
      ++i;
    } else if (i + 1 < work.size() && work[i + 1] == '_') {
      i += 2;  // an underlined character keeps the character
    } else {
      out.pop_back();  // the byte after the backspace takes the place of the one before
      ++i;
    }
  }
  return out;
}

bool processLine(ConversionRun& conversion, std::string_view piece) {
  std::string& work = conversion.lines.work;
  std::string& record = conversion.lines.record;
  const ConvertOptions& s = conversion.options;
  const LookupTable& table = conversion.lookup;
  FileRunState& run = conversion.file;

  // The text the piece becomes. A piece without a byte that needs work
  // (most lines of most files) is that text itself and is not copied; most
  // others take one pass.
  std::string_view result = piece;
  // Held for the file, the plan needs no check per piece.
  const LinePlan& plan = conversion.lines.plan.heldForFile
                             ? conversion.lines.plan
                             : linePlanFor(table, s, conversion.lines.plan);
  // One scan finds whether the piece needs work and where it starts.
  if (const size_t firstFlagged = plan.marks.firstIn(piece); firstFlagged < piece.size()) {
    std::vector<char>& onePass = conversion.lines.onePass;
    if (onePass.size() < piece.size() * 8 + 32) onePass.resize(piece.size() * 8 + 32);
    size_t length = 0;
    if (transformInOnePass(piece, firstFlagged, plan, table.charMap, onePass.data(), length)) {
      result = std::string_view(onePass.data(), length);
    } else {
      // The one-for-one table.
      work.resize(piece.size());
      translate(piece, table.charMap, work, conversion.lines.unchanged);

      // Tabs and backspaces.
      if ((s.fixTabs && contains(work, kTab)) || (s.fixBackspaces && contains(work, kBackspace))) {
        int tabCount = s.fixTabs ? 0 : -1;
        int backspaceCount = s.fixBackspaces ? 0 : -1;
        work = fixTabsAndBackspaces(work, tabCount, backspaceCount);
      }

      // Multi-character lookups: every entry in the order of its key, folded
      // into one pass.
      if (!table.folded.foldedFrom(table.multiKeys, table.multiValues)) {
        foldMultiLookups(conversion.lookup);
      }
      if (table.folded.changesAny()) {
        std::string& expanded = conversion.lines.expanded;
        if (!table.folded.apply(work, expanded)) return false;
        work.swap(expanded);
      }
      result = work;
    }
  }

  run.linesProcessed += 1;

  const size_t pieceLength = lengthWithoutTrailingBlanks(piece);
  if (s.trimRight)
    result = result.substr(0, resultWithoutTrailingBlanks(result, piece, pieceLength));
  if (s.trimLeft) {
    const size_t lead = result.find_first_not_of(' ');
    result.remove_prefix(lead == std::string_view::npos ? result.size() : lead);
  }

  // Removing trailing blanks alone is no change.
  const bool changed =
      result.size() != pieceLength ||
      (result.data() != piece.data() && std::memcmp(result.data(), piece.data(), pieceLength) != 0);
  if (changed) {
    run.changedLines += 1;
    if (!s.reportFile.empty()) {
      record.assign(piece);
      record += "\r\n";
      platform::writeBytes(platform::kReportFile, record);
    }
  }

  if (s.zapBlankLines && pieceLength == 0) {
    run.zappedLines += 1;
  } else if (s.outRecordLength == 0) {
    platform::writeBytes(platform::kOutputFile, result, s.outputEol);
  } else if (s.outRecordLength > 0) {
    const size_t n = static_cast<size_t>(s.outRecordLength);
    record.assign(result.substr(0, n));
    if (record.size() < n) record.append(s.outPadding, 0, n - record.size());
    record.resize(n, ' ');
    record += s.outputEol;
    platform::writeBytes(platform::kOutputFile, record);
  } else {
    platform::writeBytes(platform::kOutputFile, result);
  }

  showStatusIfDue(conversion);
  return true;
}

bool statusLinesDrawn(const ConversionRun& conversion) {
  const ConvertOptions& s = conversion.options;
  return !s.statusQuiet && s.statusInterval > 0 && platform::consoleIsTerminal();
}

bool recordDueStatus(ConversionRun& conversion, const StatusCounts& counts,
                     std::chrono::steady_clock::time_point& now) {
  StatusDisplay& display = conversion.lines.display;
  display.waiting = true;
  display.time = timeOfDay();
  display.lines = counts.lines;
  display.changed = counts.changed;
  display.zapped = counts.zapped;
  display.trail = ((display.trail * 1000003 + static_cast<uint64_t>(counts.lines)) * 1000003 +
                   static_cast<uint64_t>(counts.changed)) *
                      1000003 +
                  static_cast<uint64_t>(counts.zapped);
  // Drawn at most every few milliseconds, since a terminal takes far
  // longer to show it than a line takes to convert.
  now = std::chrono::steady_clock::now();
  return now - display.lastDrawn >= kStatusRedraw;
}

void drawDueStatus(ConversionRun& conversion, std::chrono::steady_clock::time_point now) {
  drawStatus(conversion);
  conversion.lines.display.lastDrawn = now;
}

void showStatusIfDue(ConversionRun& conversion) {
  const ConvertOptions& s = conversion.options;
  const FileRunState& run = conversion.file;
  // The periodic status line only rewrites the screen, so it is built only
  // when there is a screen to show it on.
  if (!s.statusQuiet && s.statusInterval > 0 &&
      statusDue(conversion.lines.status, run.linesProcessed, s.statusInterval) &&
      platform::consoleIsTerminal()) {
    std::chrono::steady_clock::time_point now;
    if (recordDueStatus(conversion, {run.linesProcessed, run.changedLines, run.zappedLines}, now))
      drawDueStatus(conversion, now);
  }
}

}  // namespace scrivel
