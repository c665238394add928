#pragma once
// What happens to every piece the conversion loop cuts: lookup table, tabs
// and backspaces, multi-character lookups, trims, the change test, the
// report copy, blank-line removal and the output record with its line end.
// A piece is a whole line, or (for lines of any length) a part of one; the
// line's state runs on from part to part.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scrivel/convert/work_bytes.h"

namespace scrivel {

struct ConversionRun;
struct ConvertOptions;
struct LookupTable;

/// What the one pass does with a byte the marks flag.
enum LineAction : uint8_t {
  kKeep = 0,       ///< flagged by the vector scan only: the byte stays
  kTranslate = 1,  ///< the byte becomes its table entry
  kExpandTab = 2,  ///< the (translated) byte is a tab to expand
  kFullWork = 3,   ///< backspaces or multi-character lookups: the full transforms
};

/// The bytes that need work and what the one pass does with each, for the
/// table and options of the file being converted.
struct LinePlan {
  WorkBytes marks;
  /// The marks and the line-end bytes CR and LF: the loop finds line ends
  /// and the bytes that need work in one scan.
  WorkBytes marksAndLineEnds;
  std::array<uint8_t, 256> action{};  ///< a LineAction for each byte
};

/// The state of the line whose parts are being converted.
struct LineState {
  bool open = false;           ///< a part of the line was converted already
  size_t column = 0;           ///< tab column reached: bytes of the line as tabs made it
  bool leading = true;         ///< nothing but blanks came out yet (for the left trim)
  bool leadDropped = false;    ///< blanks were dropped on the left
  size_t heldBlanks = 0;       ///< blanks out, held back for the right trim
  bool trailingInput = false;  ///< the input so far ends in a blank
  bool changed = false;
  bool allBlank = true;  ///< the input so far holds only blanks
  size_t written = 0;    ///< bytes of the line written (for records)
  std::string original;  ///< the line as read, for the report (its first bytes)
};

/// What the line transforms keep from piece to piece: buffers that are
/// reused, so that a piece costs no allocation.
struct LineScratch {
  std::string work;
  std::vector<char> onePass;  ///< the text of the one pass (room for tabs)
  LinePlan plan;
  std::string expanded;  ///< the work text through the multi-character lookups
  std::string record;
  LineState line;
};

/// Builds the plan of the line transforms for the file about to be
/// converted (the table and options do not change while it is).
void buildLinePlan(ConversionRun& conversion);

/// Converts one whole line (without its line end) and writes it to the
/// output with the output's line end (and to the report when changed).
/// false: the multi-character lookups would make the line longer than
/// MultiLookup::kLineLimit; nothing of it is written or counted, and the
/// caller stops the file.
constexpr size_t kScanForWork = ~size_t{0};

/// firstWork: index of the first byte of piece that may need work (its
/// size: none), when the caller's scan found it.
bool processLine(ConversionRun& conversion, std::string_view piece,
                 size_t firstWork = kScanForWork);

/// A part of a line too long to hold whole: converted and written with
/// what the parts before it left; lineEnds: the part ends the line, which
/// is then counted and ended as processLine ends it.
bool processPart(ConversionRun& conversion, std::string_view part, bool lineEnds,
                 size_t firstWork = kScanForWork);

/// Expands tabs (tabCount >= 0) and resolves backspaces (backspaceCount >= 0);
/// a count of -1 switches its transform off; counts grow per character handled.
/// column: the tab column of the text's first byte.
std::string fixTabsAndBackspaces(const std::string& text, int& tabCount, int& backspaceCount,
                                 size_t column = 0);

}  // namespace scrivel
