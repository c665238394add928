#pragma once
// What happens to every piece the engine hands out: lookup table, tabs and
// backspaces, multi-character lookups, trims, the change test, the report
// copy, blank-line removal, the output record and the periodic status line.

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scrivel/convert/work_bytes.h"

namespace scrivel {

struct ConversionRun;

/// The longest run of codes lo..hi below 127 that a table leaves as they
/// are (empty when lo > hi), remembered for the table last seen.
struct UnchangedRange {
  std::string seenMap;
  int lo = 1;
  int hi = 0;
};

/// Counts along from one piece to the next whether a status line is due,
/// instead of dividing each time.
struct StatusCounter {
  int64_t expectedLines = -1;
  int seenInterval = 0;
  int64_t remainder = 0;  ///< lines % interval
};

/// What the line transforms keep from piece to piece: buffers that are
/// reused, so that a piece costs no allocation, and the counters above.
/// The bytes that need work and what the one pass does with each, for the
/// table and options seen last.
/// What the one pass does with a byte the marks flag.
enum LineAction : uint8_t {
  kKeep = 0,       ///< flagged by the vector scan only: the byte stays
  kTranslate = 1,  ///< the byte becomes its table entry
  kExpandTab = 2,  ///< the (translated) byte is a tab to expand
  kFullWork = 3,   ///< backspaces or multi-character lookups: the full transforms
};

struct LinePlan {
  bool built = false;
  /// Set while a file is converted (the table and options cannot change
  /// then): the plan is not checked against them for every piece.
  bool heldForFile = false;
  WorkBytes marks;
  /// The marks and the line-end bytes CR and LF: the block loop finds line
  /// ends and the bytes that need work in one scan.
  WorkBytes marksAndLineEnds;
  std::array<uint8_t, 256> action{};  ///< a LineAction for each byte
};

/// The periodic status line: the counts of the last line it was due at,
/// drawn at once or, when the last drawing is very recent, left waiting for
/// the next chance (a status line due later, or drawWaitingStatus).
struct StatusDisplay {
  bool waiting = false;
  std::string time;
  int64_t lines = 0;
  int64_t changed = 0;
  int64_t zapped = 0;
  std::chrono::steady_clock::time_point lastDrawn{};
  /// A digest of the counts of every status line due, in their order
  /// (tests compare it between paths).
  uint64_t trail = 0;
};

struct LineScratch {
  std::string work;
  std::vector<char> onePass;  ///< the text of the one pass (room for tabs)
  LinePlan plan;
  std::string expanded;  ///< the work text through the multi-character lookups
  std::string record;
  UnchangedRange unchanged;
  StatusCounter status;
  StatusDisplay display;
};

/// Draws the status line left waiting, if any, where the status lines go;
/// the cursor stays where it is. Called before anything else is printed
/// and when a file ends, so the screen shows every line as if each one had
/// been drawn when it was due.
void drawWaitingStatus(ConversionRun& conversion);

/// Builds the plan of the line transforms for the file about to be
/// converted and holds it until releaseLinePlan.
void holdLinePlan(ConversionRun& conversion);
void releaseLinePlan(ConversionRun& conversion);

/// Converts one piece and writes it to the output (and the report when
/// changed). false: the multi-character lookups would make the line longer
/// than MultiLookup::kLineLimit; nothing of it is written or counted, and the
/// caller stops the file.
bool processLine(ConversionRun& conversion, std::string_view piece);

/// The periodic status line after a piece was converted and counted:
/// recorded, and drawn when it is due. processLine ends with it; the block
/// loop calls it after each line that makes the count a multiple of the
/// interval.
void showStatusIfDue(ConversionRun& conversion);

/// True when status lines are drawn between lines: on a screen, not quiet.
bool statusLinesDrawn(const ConversionRun& conversion);

/// The counts a status line shows.
struct StatusCounts {
  int64_t lines = 0;
  int64_t changed = 0;
  int64_t zapped = 0;
};

/// The status line of a line counted elsewhere (converted ahead), whose
/// count is a multiple of the interval, with statusLinesDrawn: recorded as
/// showStatusIfDue records it. true when it is to be drawn now, at now
/// (drawDueStatus, once what comes before it is written).
bool recordDueStatus(ConversionRun& conversion, const StatusCounts& counts,
                     std::chrono::steady_clock::time_point& now);
void drawDueStatus(ConversionRun& conversion, std::chrono::steady_clock::time_point now);

/// Expands tabs (tabCount >= 0) and resolves backspaces (backspaceCount >= 0);
/// a count of -1 switches its transform off; counts grow per character handled.
std::string fixTabsAndBackspaces(const std::string& text, int& tabCount, int& backspaceCount);

}  // namespace scrivel
