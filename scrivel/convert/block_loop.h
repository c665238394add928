#pragma once
// The block loop of the per-file run: ordinary lines converted many at a
// time, straight from the engine's pending text into the room at the end of
// the output's buffer, with one scan that finds line ends and the bytes
// needing work together. What it takes comes out exactly as readNextLine
// and processLine make it one line at a time; every line it does not take
// (backspaces, multi-character lookups, an end-of-file mark, a line end not
// yet read in, an overlong line) goes through them instead.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "scrivel/convert/engine.h"
#include "scrivel/convert/work_bytes.h"

namespace scrivel {

struct ConversionRun;

/// True when the block loop may take lines of a file with the run's
/// options: lines in and line ends out, no change report, no blanks
/// trimmed on the left.
bool blockLoopApplies(const ConversionRun& conversion);

/// How a call of convertOrdinaryLines ended.
enum class BlockEnd {
  kMore,    ///< the next piece is readNextLine's
  kEscape,  ///< Escape was pressed before a line; the message is shown
};

/// Converts and writes the ordinary lines that the reader holds pending
/// from its position on, counting them and drawing the status lines due
/// as processLine does; stops before the first line it cannot take. The
/// line plan is held for the file (holdLinePlan).
/// Lines whose line end lies lineEndCap bytes or more from the position
/// on are left alone. held: lineSettingsFor the run, when the caller has them.
struct LineSettings;
BlockEnd convertOrdinaryLines(ConversionRun& conversion, size_t lineEndCap = SIZE_MAX,
                              const LineSettings* held = nullptr);

/// Every piece of the open input (platform::kInputFile) through the line
/// transforms into the output, from the start call on, with the line plan
/// held meanwhile: one by one through readNextLine and processLine, and
/// with blocks true the ordinary lines between them through the block
/// loop. How the file ended; grewTooLong set when processLine refused a
/// line (kNoLineEnd, nothing of that line written).
PieceResult convertEveryPiece(ConversionRun& conversion, bool blocks, bool& grewTooLong);

/// Lines of the reader's path from where it stands until it stands at
/// offset stopAt of the file or beyond (nothing then), or until the file
/// ends (how, as for convertEveryPiece), the line plan held.
std::optional<PieceResult> convertUntil(ConversionRun& conversion, bool blocks, bool& grewTooLong,
                                        int64_t stopAt);

// Lines converted ahead of the reader, from bytes of the file read apart
// from it (on other threads): ordinary lines only, and no line longer than
// kAheadLineLimit, so that no limit of the engine can come into play.

constexpr size_t kAheadLineLimit = 4000;

/// The first line of a stretch converted ahead whose line end plus three
/// bytes reaches a multiple of kRefillBlock: where the reader would have
/// refilled, at the latest.
struct RefillMark {
  int64_t line = 0;       ///< lines of the stretch before it
  int64_t lineStart = 0;  ///< its offset in the file
  int64_t mark = 0;       ///< the multiple of kRefillBlock its line end plus three reaches
  size_t outputAt = 0;    ///< output bytes of the stretch before it
};

/// What the lines of a file are converted with, taken from the run once.
struct LineSettings {
  /// The action and the table entry of each byte in one entry (action in
  /// the low half); CR and LF are line ends.
  std::array<uint16_t, 256> work{};
  std::string_view eol;
  bool trimRight = false;
  bool zapBlankLines = false;
  unsigned char eofChar = 26;
  const WorkBytes* marks = nullptr;
  /// The most output one byte of input makes.
  size_t perByte = 8;
};
void lineSettingsFor(const ConversionRun& conversion, LineSettings& settings);

/// How the lines of a stretch converted ahead came out.
struct AheadLines {
  size_t consumed = 0;  ///< bytes of the stretch taken (whole lines)
  size_t written = 0;   ///< output bytes made
  int64_t lines = 0;
  int64_t changedLines = 0;
  int64_t zappedLines = 0;
  int overallKind = 0;  ///< of these lines alone (0: none)
  int pieceKind = 0;    ///< of the last of them
  size_t markCount = 0;
  /// The output room or the notes' room ran out before the stretch's end:
  /// the lines from consumed on are ordinary ones still to convert.
  bool full = false;
};

/// What a line converted ahead leaves for the status lines, which are drawn
/// after it when its count is due: where its output ends in the stretch's
/// output (the low bits), and whether it counts as changed or as zapped.
using AheadLineNote = uint32_t;
constexpr AheadLineNote kNoteChanged = AheadLineNote{1} << 30;
constexpr AheadLineNote kNoteZapped = AheadLineNote{1} << 31;
constexpr AheadLineNote kNoteOutputEnd = kNoteChanged - 1;

/// Output room a stretch of length bytes needs at the most.
size_t aheadOutputRoom(const LineSettings& settings, size_t length);

/// Converts the lines of text[0, length) (length bytes after a line end,
/// ending in an LF, at offset base of the file) into out, at most maxLines
/// of them, stopping before the first line the reader must take, or
/// before a line that might not fit in outRoom bytes of out (full). An
/// outRoom of aheadOutputRoom(settings, kAheadLineLimit + 8) or more always
/// takes a line. The refill marks go to marks (room for markRoom), and,
/// unless notes is nullptr, each line's note to notes, room for noteRoom
/// lines (1 or more): the lines after them are left as those past a full
/// output room are (full). Text must be readable 256 bytes past length.
/// Safe on any thread.
AheadLines convertAhead(const LineSettings& settings, const unsigned char* text, size_t length,
                        int64_t base, char* out, size_t outRoom, int64_t maxLines,
                        RefillMark* marks, size_t markRoom, AheadLineNote* notes = nullptr,
                        size_t noteRoom = 0);

}  // namespace scrivel
