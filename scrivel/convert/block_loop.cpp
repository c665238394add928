// The block loop. One call converts the lines of one stretch of pending
// text at a time: the scan of the line plan's marksAndLineEnds gives, 64
// bytes per mask, every CR, LF and byte needing work; the bytes between two
// of them are copied whole, each of them is a line end or gets its action
// of the one pass. A stretch ends where the engine must read on, before a
// line the step-by-step path must take, and after a line whose status line
// is due.

#include "scrivel/convert/block_loop.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "scrivel/convert/conversion_run.h"
#include "scrivel/convert/line_transforms.h"
#include "scrivel/convert/lines_ahead.h"
#include "scrivel/platform/console.h"
#include "scrivel/platform/dos_file.h"

namespace scrivel {

namespace {

constexpr unsigned char kCr = 13;
constexpr unsigned char kLf = 10;
constexpr char kBlank = ' ';
// The block loop's action of CR and LF, beside the line plan's LineAction.
constexpr uint8_t kLineEnd = 4;

// Pending text one stretch looks at, at most: longer lines are the
// step-by-step path's.
constexpr size_t kMaxStretch = 8192;
// Masks worked out at once, as the scan gets to them.
constexpr size_t kMasksAtOnce = 8;
// Output room asked for at least: enough for this many bytes of input at
// the most output a byte can make, and the slack of the block copies. The
// stretch takes what the room holds; small, so that the output's buffer is
// written out (or a file held in memory made) only when it is nearly full,
// about where writeBytes would do it.
constexpr size_t kRoomInputBytes = 128;
constexpr size_t kRoomSlack = 128;
// Bytes a copy of a clean run moves whatever its length (at least 64, the
// scan's block, and at most kRoomSlack).
constexpr size_t kUnconditionalCopy = 96;

/// The next flagged byte (CR, LF or one needing work) of text[0, limit),
/// from masks of 64 bytes worked out a few blocks ahead. The search looks
/// at the 64 bytes from where it starts (two masks joined), so that a line
/// shorter than that is found without a branch on where a block ends.
/// Text must be readable to a whole block past limit (and the block copies
/// read as far).
class StopScan {
 public:
  StopScan(const WorkBytes& marks, const unsigned char* text, size_t limit)
      : marks_(marks), text_(text), limit_(limit), blocks_((limit + 63) / 64) {}

  /// Index of the first flagged byte at or after from, or from when that
  /// is limit or beyond (a line end may end there), or limit.
  size_t next(size_t from) {
    if (from >= limit_) return from;
    for (;;) {
      const size_t block = from / 64;
      if (block + 1 >= worked_) workOut(block + 1);
      const unsigned shift = from % 64;
      // Bit k: byte from + k (the second mask shifted in two steps, so
      // that a shift of 0 shifts it out whole).
      const uint64_t window = (masks_[block] >> shift) | ((masks_[block + 1] << 1) << (63 - shift));
      if (window != 0) return std::min(limit_, from + static_cast<size_t>(__builtin_ctzll(window)));
      from += 64;
      if (from >= limit_) return limit_;
    }
  }

 private:
  /// Masks up to block at least (beyond the last block, none is flagged).
  void workOut(size_t block) {
    while (worked_ <= block) {
      if (worked_ >= blocks_) {
        masks_[worked_++] = 0;
        continue;
      }
      const size_t count = std::min(kMasksAtOnce, blocks_ - worked_);
      marks_.flagMasks(text_ + worked_ * 64, count, masks_ + worked_);
      worked_ += count;
    }
  }

  const WorkBytes& marks_;
  const unsigned char* text_;
  size_t limit_;
  size_t blocks_;
  size_t worked_ = 0;                     // masks worked out
  uint64_t masks_[kMaxStretch / 64 + 2];  // worked out before they are read
};

/// Copies n bytes: the first kUnconditionalCopy as blocks of sixteen
/// whatever n is (nearly every line is shorter, and the copy then takes no
/// branch), the rest sixteen at a time. Up to kUnconditionalCopy bytes
/// past from + n are read and past to + n written.
inline void copyRun(char* to, const unsigned char* from, size_t n) {
#if defined(__SSE2__)
  const auto copy16 = [&](size_t i) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
  };
  for (size_t i = 0; i < kUnconditionalCopy; i += 16) copy16(i);
  for (size_t i = kUnconditionalCopy; i < n; i += 16) copy16(i);
#else
  std::memcpy(to, from, n);
#endif
}

/// How many of the count bytes before end are trailing blanks. The
/// sixteen bytes before end are looked at at once when readable (before
/// bytes at least): no branch on whether a line has trailing blanks.
inline size_t trailingBlanks(const char* end, size_t count, size_t readable) {
  size_t blanks = 0;
#if defined(__SSE2__)
  if (readable >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16));
    const auto mask =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(kBlank))));
    // Bit 15 is the byte before end: the blanks at the end are the ones at
    // the top of the mask.
    blanks = std::min<size_t>(count, static_cast<size_t>(__builtin_clz(~(mask << 16))));
    if (blanks < 16) return blanks;
  }
#else
  (void)readable;
#endif
  while (blanks < count && end[-1 - static_cast<std::ptrdiff_t>(blanks)] == kBlank) ++blanks;
  return blanks;
}

/// Why a stretch ended.
enum class StretchEnd {
  kStepByStep,  ///< the next line is the step-by-step path's, or more must be read
  kLimit,       ///< the stretch's limit came before the next line end
  kStatus,      ///< the line just taken is one a status line is due after
  kEscape,      ///< Escape was pressed before the next line
};

struct Stretch {
  StretchEnd end = StretchEnd::kStepByStep;
  size_t consumed = 0;  ///< pending bytes taken
  size_t written = 0;   ///< output bytes made
  int64_t lines = 0;    ///< lines taken
  int overallKind = 0;
  int pieceKind = 0;
};

/// The bytes of one line as convertLineBytes made them.
struct LineBytes {
  char* end = nullptr;       ///< end of the line's output
  size_t lineEnd = 0;        ///< index of the line end (when whole)
  size_t firstChange = 0;    ///< where the output first comes from a flagged byte
  size_t cleanTail = 0;      ///< output bytes at the end copied from right before lineEnd
  bool transformed = false;  ///< a flagged byte changed or a tab expanded
  bool whole = true;         ///< false: the line is not the stretch's (see stop)
  StretchEnd stop = StretchEnd::kStepByStep;
};

/// Converts the bytes of the line from start on into lineOut: clean runs
/// copied whole, the flagged bytes by their work entry (action in the low
/// half, table entry in the high), up to the line end.
[[gnu::always_inline]] inline LineBytes convertLineBytes(StopScan& scan, const unsigned char* text,
                                                         size_t limit, size_t start, char* lineOut,
                                                         const uint16_t* work) {
  LineBytes line;
  char* w = lineOut;
  bool transformed = false;
  size_t firstChange = 0;
  // Output bytes at the end of the line known to be a copy of the text
  // right before where the scan stopped.
  size_t cleanTail = 0;
  size_t at = start;
  for (;;) {
    const size_t stop = scan.next(at);
    copyRun(w, text + at, stop - at);
    w += stop - at;
    cleanTail = stop - at;
    if (stop >= limit) {
      line.stop = StretchEnd::kLimit;
      line.whole = false;
      break;
    }
    size_t i = stop;
    uint16_t entry = work[text[i]];
    auto todo = static_cast<uint8_t>(entry);
    if (todo == kKeep) {
      // Flagged by the vector scan only.
      *w++ = static_cast<char>(text[i]);
      at = i + 1;
      continue;
    }
    // The flagged byte and the ones needing work right after it (a
    // frame, a word of accented letters), byte by byte.
    // Up to the first of them the line's text is the piece's.
    if (!transformed) firstChange = static_cast<size_t>(w - lineOut);
    while (todo == kTranslate || todo == kExpandTab) {
      if (todo == kTranslate) {
        *w++ = static_cast<char>(entry >> 8);
      } else {
        // Eight blanks stored whatever the tab makes (the room holds
        // eight bytes for every byte of input).
        std::memcpy(w, "        ", 8);
        w += 8 - static_cast<size_t>(w - lineOut) % 8;
      }
      transformed = true;
      cleanTail = 0;
      if (++i >= limit) break;
      entry = work[text[i]];
      todo = static_cast<uint8_t>(entry);
    }
    if (i < limit && todo == kLineEnd) {
      line.lineEnd = i;
      break;
    }
    if (i < limit && todo == kFullWork) {
      line.stop = StretchEnd::kStepByStep;  // backspaces, multi-character lookups
      line.whole = false;
      break;
    }
    at = i;  // a clean byte, or the limit: the scan goes on from there
  }
  line.end = w;
  line.transformed = transformed;
  line.firstChange = firstChange;
  line.cleanTail = cleanTail;
  return line;
}

/// The line end at text[end], as the engine cuts it (three bytes follow
/// it): its length, with its kind in kind.
inline size_t lineEndAt(const unsigned char* text, size_t end, int& kind) {
  kind = kEolLf;
  if (text[end] != kCr) return 1;
  kind = kEolCr;
  if (text[end + 1] == kLf) {
    kind = kEolCrLf;
    return 2;
  }
  if (text[end + 1] != kCr) return 1;
  kind = kEolCrCrLf;
  return text[end + 2] == kLf ? 3 : 2;
}

/// True when the escapeBeforePiece of the next line finds Escape pressed,
/// with the clock check's countdown held by the caller.
inline bool escapeBeforeLine(ReaderState& reader, int& countdown) {
  if (countdown > 1) {
    --countdown;
    return false;
  }
  reader.piecesUntilClockCheck = countdown;
  reader.polledForNextPiece = true;
  const bool escape = pollBeforePiece(reader);
  countdown = reader.piecesUntilClockCheck;
  return escape;
}

void fillSettings(const ConversionRun& conversion, LineSettings& settings) {
  const ConvertOptions& s = conversion.options;
  const LinePlan& plan = conversion.lines.plan;
  const auto* map = reinterpret_cast<const unsigned char*>(conversion.lookup.charMap.data());
  // The one pass's action of each byte, and the line ends.
  std::array<uint8_t, 256> action = plan.action;
  action[kCr] = kLineEnd;
  action[kLf] = kLineEnd;
  // Built in a local array: stores through settings might be the table's
  // bytes for all the compiler knows, and would not be vectorised.
  std::array<uint16_t, 256> work;
  for (size_t c = 0; c < 256; ++c) work[c] = static_cast<uint16_t>(action[c] | (map[c] << 8));
  settings.work = work;
  settings.eol = s.outputEol;
  settings.trimRight = s.trimRight;
  settings.zapBlankLines = s.zapBlankLines;
  settings.eofChar = static_cast<unsigned char>(conversion.reader.eofChar);
  settings.marks = &plan.marksAndLineEnds;
  settings.perByte = std::max<size_t>(8, s.outputEol.size());
}

/// What the line loop starts from and keeps: the counts, the line-end
/// kinds, and (in the reader's loop) the Escape polling's countdown.
struct LoopState {
  int64_t untilStop = INT64_MAX;  ///< lines until the loop stops (a status line due)
  int countdown = 0;
  bool polled = false;
  int overallKind = 0;
  int pieceKind = 0;
  int64_t lines = 0;
  int64_t changedLines = 0;
  int64_t zappedLines = 0;
};

/// The lines of a stretch converted ahead of the reader. The reader's
/// refills are worked out later from where the lines end, so the loop
/// notes the first line whose line end comes on or after each refill mark.
struct AheadLog {
  int64_t base = 0;       ///< file offset of text[0]
  int64_t nextMark = 0;   ///< next offset a line end plus three may reach
  size_t outputBase = 0;  ///< output bytes of the stretch before out
  RefillMark* marks = nullptr;
  size_t markCount = 0;
  size_t markRoom = 0;
  AheadLineNote* notes = nullptr;  ///< a note per line, for status lines (or none)
};

/// Stores the output's line end at o; gives the end of it.
inline char* appendLineEnd(char* o, std::string_view eol) {
  if (eol.size() == 1) {
    *o = eol[0];
    return o + 1;
  }
  std::memcpy(o, eol.data(), eol.size());
  return o + eol.size();
}

/// True when the line made at lineOut differs from its piece of the same
/// length, both alike before firstChange.
inline bool differsFromPiece(const char* lineOut, const unsigned char* piece, size_t firstChange,
                             size_t length) {
  if (firstChange >= length) return false;
  const size_t k = firstChange;
  return lineOut[k] != static_cast<char>(piece[k]) ||
         std::memcmp(lineOut + k + 1, piece + k + 1, length - k - 1) != 0;
}

/// Notes the refill mark the line that reaches (its line end plus three)
/// comes to; false when the log has no room left.
bool noteRefillMark(AheadLog& log, RefillMark noted) {
  if (log.markCount == log.markRoom) return false;
  noted.mark = noted.mark / kRefillBlock * kRefillBlock;
  log.marks[log.markCount++] = noted;
  log.nextMark = noted.mark + kRefillBlock;
  return true;
}

/// Notes for the status lines how line (of the stretch) came out, its
/// output ending at outputEnd of this piece's output, when the log keeps
/// notes.
inline void noteLine(AheadLog& log, int64_t line, size_t outputEnd, bool changed, bool zapped) {
  if (log.notes == nullptr) return;
  log.notes[line] = static_cast<AheadLineNote>(log.outputBase + outputEnd) |
                    (changed ? kNoteChanged : 0) | (zapped ? kNoteZapped : 0);
}

/// The length of the line made at lineOut (up to line.end) without its
/// trailing blanks; its piece has pieceBlanks of them after pieceLength.
inline size_t trimmedLength(const LineBytes& line, const char* lineOut, const char* out,
                            size_t pieceBlanks, size_t pieceLength) {
  if (!line.transformed) return pieceLength;
  const size_t length = static_cast<size_t>(line.end - lineOut);
  // The line ends in a copy of the piece's last bytes that holds a byte
  // other than a blank: the trailing blanks are the piece's (and the
  // output just stored is not read back).
  if (pieceBlanks < line.cleanTail) return length - pieceBlanks;
  return length - trailingBlanks(line.end, length, static_cast<size_t>(line.end - out));
}

/// Converts the lines of text whose line ends lie before limit into out.
/// Out has room for the most output limit bytes can make and kRoomSlack.
/// kAhead: lines converted ahead of the reader (no Escape polling; a line
/// longer than kAheadLineLimit is left to the reader, the refill marks are
/// logged); otherwise the reader's lines, polled for Escape.
template <bool kAhead>
Stretch convertLines(const LineSettings& settings, const unsigned char* text, size_t limit,
                     char* out, LoopState& state, ReaderState* reader, AheadLog* log) {
  // Settings held in locals: the stores through the output pointer would
  // make the compiler read them again for every line.
  const std::string_view eol = settings.eol;
  const bool trimRight = settings.trimRight;
  const bool zapBlankLines = settings.zapBlankLines;
  const uint16_t* work = settings.work.data();
  const unsigned char eofChar = settings.eofChar;
  int64_t untilStatus = state.untilStop;

  Stretch stretch;
  int overallKind = state.overallKind;
  int pieceKind = state.pieceKind;
  StopScan scan(*settings.marks, text, limit);
  size_t cursor = 0;  // start of the next line
  char* o = out;      // end of the output made
  // The counts and the Escape polling's countdown are kept here and
  // stored once at the end: the output bytes written through a char
  // pointer would make the compiler store them for every line.
  int64_t lines = 0;
  int64_t changedLines = 0;
  int64_t zappedLines = 0;
  int countdown = state.countdown;
  bool polled = state.polled;
  int64_t nextMark = kAhead ? log->nextMark : 0;
  const int64_t base = kAhead ? log->base : 0;
  const int64_t linesBefore = state.lines;
  for (;;) {
    if constexpr (!kAhead) {
      if (!polled) {
        // escapeBeforePiece, with the countdown held here.
        polled = true;
        if (escapeBeforeLine(*reader, countdown)) {
          stretch.end = StretchEnd::kEscape;
          break;
        }
      }
    }
    // The line's bytes, up to its line end.
    const size_t start = cursor;
    char* const lineOut = o;
    const LineBytes line = convertLineBytes(scan, text, limit, start, lineOut, work);
    char* const w = line.end;
    const size_t end = line.lineEnd;
    const bool transformed = line.transformed;
    bool oneLine = line.whole;
    if (!oneLine) stretch.end = line.stop;
    // A piece ending in the end-of-file mark loses it: the step-by-step path's.
    if (oneLine && end > start && text[end - 1] == eofChar) {
      stretch.end = StretchEnd::kStepByStep;
      oneLine = false;
    }
    if constexpr (kAhead) {
      // A long line may meet the engine's limits: the reader's.
      if (oneLine && end - start > kAheadLineLimit) {
        stretch.end = StretchEnd::kStepByStep;
        oneLine = false;
      }
    }
    if (!oneLine) break;

    // The line end, as the engine cuts it: three bytes follow it.
    int kind = kEolLf;
    const size_t lineEndLength = lineEndAt(text, end, kind);

    if constexpr (kAhead) {
      // The reader cuts this line only with the file read to three bytes
      // past its line end: the first line to reach a mark is noted.
      const int64_t reach = base + static_cast<int64_t>(end) + 3;
      if (reach >= nextMark) [[unlikely]] {
        if (!noteRefillMark(*log, {linesBefore + lines, base + static_cast<int64_t>(start), reach,
                                   log->outputBase + static_cast<size_t>(lineOut - out)})) {
          stretch.end = StretchEnd::kStepByStep;
          break;
        }
        nextMark = log->nextMark;
      }
    }

    // Trims, the change test and the counts, as processLine has them.
    // without trailing blanks
    const size_t pieceBlanks =
        trailingBlanks(reinterpret_cast<const char*>(text) + end, end - start, end);
    const size_t pieceLength = end - start - pieceBlanks;
    const size_t length = trimRight ? trimmedLength(line, lineOut, out, pieceBlanks, pieceLength)
                                    : static_cast<size_t>(w - lineOut);
    // A line with the piece's length is compared with it from where its
    // text first changed; the first byte differs nearly always.
    const bool changed =
        length != pieceLength ||
        (transformed && differsFromPiece(lineOut, text + start, line.firstChange, pieceLength));
    ++lines;
    changedLines += changed ? 1 : 0;
    const bool zapped = zapBlankLines && pieceLength == 0;
    if (zapped) {
      ++zappedLines;
      o = lineOut;
    } else {
      o = appendLineEnd(lineOut + length, eol);
    }
    if constexpr (kAhead) {
      noteLine(*log, linesBefore + lines - 1, static_cast<size_t>(o - out), changed, zapped);
    }
    overallKind = overallKind == 0 || overallKind == kind ? kind : kEolVaries;
    pieceKind = kind;
    cursor = end + lineEndLength;
    polled = false;
    if (--untilStatus == 0) {
      stretch.end = StretchEnd::kStatus;
      break;
    }
  }
  state.untilStop = untilStatus;
  state.countdown = countdown;
  state.polled = polled;
  state.overallKind = overallKind;
  state.pieceKind = pieceKind;
  state.lines += lines;
  state.changedLines += changedLines;
  state.zappedLines += zappedLines;
  stretch.lines = lines;
  stretch.overallKind = overallKind;
  stretch.pieceKind = pieceKind;
  stretch.consumed = cursor;
  stretch.written = static_cast<size_t>(o - out);
  return stretch;
}

/// Converts the reader's pending lines whose line ends lie before limit
/// into out, polled for Escape and counted as processLine does.
Stretch convertStretch(ConversionRun& conversion, const LineSettings& settings,
                       const unsigned char* text, size_t limit, char* out) {
  ReaderState& reader = conversion.reader;
  const ConvertOptions& s = conversion.options;
  FileRunState& run = conversion.file;
  // Status lines are drawn only on a screen: without one the stretch need
  // not stop for them.
  const bool statusLines = !s.statusQuiet && s.statusInterval > 0 && platform::consoleIsTerminal();
  LoopState state;
  state.untilStop =
      statusLines ? s.statusInterval - run.linesProcessed % s.statusInterval : INT64_MAX;
  state.countdown = reader.piecesUntilClockCheck;
  state.polled = reader.polledForNextPiece;
  state.overallKind = reader.overallKind;
  state.pieceKind = reader.pieceKind;
  const Stretch stretch = convertLines<false>(settings, text, limit, out, state, &reader, nullptr);
  reader.piecesUntilClockCheck = state.countdown;
  reader.polledForNextPiece = state.polled;
  run.linesProcessed += state.lines;
  run.changedLines += state.changedLines;
  run.zappedLines += state.zappedLines;
  return stretch;
}

}  // namespace

void lineSettingsFor(const ConversionRun& conversion, LineSettings& settings) {
  fillSettings(conversion, settings);
}

size_t aheadOutputRoom(const LineSettings& settings, size_t length) {
  return settings.perByte * length + kRoomSlack;
}

AheadLines convertAhead(const LineSettings& settings, const unsigned char* text, size_t length,
                        int64_t base, char* out, size_t outRoom, int64_t maxLines,
                        RefillMark* marks, size_t markRoom, AheadLineNote* notes, size_t noteRoom) {
  LoopState state;
  // Lines that keep notes stop where the notes' room ends.
  const bool noteBound = notes != nullptr && static_cast<int64_t>(noteRoom) < maxLines;
  state.untilStop = noteBound ? static_cast<int64_t>(noteRoom) : maxLines;
  AheadLog log;
  log.base = base;
  log.nextMark = INT64_MIN;  // the first line is always noted
  log.marks = marks;
  log.markRoom = markRoom;
  log.notes = notes;
  size_t consumed = 0;
  size_t written = 0;
  bool full = false;
  // Pieces of at most kMaxStretch bytes, as the scan takes them; a line
  // cut by a piece's end starts the next piece. A piece is also no longer
  // than the room left can hold at the most output per byte: as the room
  // runs out the pieces get shorter, until a line no longer fits.
  while (consumed < length && state.untilStop > 0) {
    const size_t room = outRoom - written;
    const size_t fits = room > kRoomSlack ? (room - kRoomSlack) / settings.perByte : 0;
    const size_t piece = std::min(kMaxStretch, length - consumed);
    const bool roomBound = fits < piece;
    const size_t limit = roomBound ? fits : piece;
    if (limit == 0) {
      full = true;
      break;
    }
    log.base = base + static_cast<int64_t>(consumed);
    log.outputBase = written;
    const Stretch stretch =
        convertLines<true>(settings, text + consumed, limit, out + written, state, nullptr, &log);
    consumed += stretch.consumed;
    written += stretch.written;
    if (stretch.end != StretchEnd::kLimit || stretch.lines == 0) {
      // A line cut by the room's end is not the reader's: it is converted
      // in a room of its own.
      full = roomBound && stretch.end == StretchEnd::kLimit && consumed < length;
      break;
    }
  }
  if (noteBound && state.untilStop == 0 && consumed < length) full = true;
  AheadLines result;
  result.consumed = consumed;
  result.written = written;
  result.lines = state.lines;
  result.changedLines = state.changedLines;
  result.zappedLines = state.zappedLines;
  result.overallKind = state.overallKind;
  result.pieceKind = state.pieceKind;
  result.markCount = log.markCount;
  result.full = full;
  return result;
}

bool blockLoopApplies(const ConversionRun& conversion) {
  const ConvertOptions& s = conversion.options;
  return s.inRecordLength == 0 && s.outRecordLength == 0 && s.reportFile.empty() && !s.trimLeft &&
         conversion.lookup.charMap.size() == 256 && conversion.lines.plan.heldForFile;
}

BlockEnd convertOrdinaryLines(ConversionRun& conversion, size_t lineEndCap,
                              const LineSettings* held) {
  ReaderState& reader = conversion.reader;
  LineSettings built;
  if (held == nullptr) {
    fillSettings(conversion, built);
    held = &built;
  }
  const LineSettings& settings = *held;
  // The most output one byte of input makes: eight blanks of a tab, or the
  // output's line end for the end of an empty line.
  const size_t perByte = std::max<size_t>(8, conversion.options.outputEol.size());
  for (;;) {
    const PendingLines pending = pendingLines(reader);
    size_t limit = std::min({pending.lineEndLimit, kMaxStretch, lineEndCap});
    // The scan loads whole blocks of 64 bytes past the limit, the copies
    // kUnconditionalCopy bytes.
    if (pending.readable < kUnconditionalCopy) return BlockEnd::kMore;
    limit = std::min(limit, pending.readable - kUnconditionalCopy);
    if (limit == 0) return BlockEnd::kMore;
    size_t available = 0;
    char* room = platform::outputRoom(
        platform::kOutputFile, perByte * std::min(limit, kRoomInputBytes) + kRoomSlack, available);
    if (room == nullptr) return BlockEnd::kMore;
    limit = std::min(limit, (available - kRoomSlack) / perByte);

    const Stretch stretch = convertStretch(
        conversion, settings, reinterpret_cast<const unsigned char*>(pending.text), limit, room);
    platform::commitOutput(platform::kOutputFile, stretch.written);
    takeLines(reader, stretch.consumed, stretch.overallKind, stretch.pieceKind);
    lineEndCap -= lineEndCap == SIZE_MAX ? 0 : stretch.consumed;
    switch (stretch.end) {
      case StretchEnd::kEscape:
        return BlockEnd::kEscape;
      case StretchEnd::kStatus:
        showStatusIfDue(conversion);
        break;
      case StretchEnd::kLimit:
        // Cut short by the room or the stretch's length: on with a new
        // stretch while that one took lines.
        if (stretch.lines == 0) return BlockEnd::kMore;
        break;
      case StretchEnd::kStepByStep:
        return BlockEnd::kMore;
    }
  }
}

std::optional<PieceResult> convertUntil(ConversionRun& conversion, bool blocks, bool& grewTooLong,
                                        int64_t stopAt) {
  const int recordLength = conversion.options.inRecordLength;
  ReaderState& reader = conversion.reader;
  const bool blockLoop = blocks && blockLoopApplies(conversion);
  LineSettings settings;
  if (blockLoop) fillSettings(conversion, settings);
  std::string_view piece;
  for (;;) {
    const int64_t at = readerWindow(reader).lineStart;
    if (at >= stopAt) return std::nullopt;
    piece = {};
    const PieceResult result =
        readNextLine(reader, platform::kInputFile, false, recordLength, piece);
    if (result.end != PieceEnd::kPiece) return result;
    if (!processLine(conversion, piece)) {
      grewTooLong = true;
      return PieceResult{PieceEnd::kNoLineEnd, 0};
    }
    if (blockLoop) {
      const int64_t next = readerWindow(reader).lineStart;
      if (next >= stopAt) continue;
      const size_t cap = stopAt == INT64_MAX ? SIZE_MAX : static_cast<size_t>(stopAt - next);
      if (convertOrdinaryLines(conversion, cap, &settings) == BlockEnd::kEscape)
        return PieceResult{PieceEnd::kEscape, 0};
    }
  }
}

PieceResult convertEveryPiece(ConversionRun& conversion, bool blocks, bool& grewTooLong) {
  grewTooLong = false;
  const int recordLength = conversion.options.inRecordLength;
  ReaderState& reader = conversion.reader;
  holdLinePlan(conversion);
  std::string_view piece;
  readNextLine(reader, platform::kInputFile, true, recordLength, piece);
  const bool ahead = blocks && blockLoopApplies(conversion) && linesAheadApply(conversion);
  const PieceResult result = ahead ? convertWithLinesAhead(conversion, grewTooLong)
                                   : *convertUntil(conversion, blocks, grewTooLong, INT64_MAX);
  releaseLinePlan(conversion);
  return result;
}

}  // namespace scrivel
