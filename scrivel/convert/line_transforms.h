#pragma once
// What happens to every piece the conversion loop cuts: lookup table, tabs
// and backspaces, multi-character lookups, trims, the change test, the
// report copy, blank-line removal and the output record with its line end.
// A piece is a whole line, or (for lines of any length) a part of one; the
// line's state runs on from part to part.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scrivel/convert/line_scratch.h"

namespace scrivel {

struct ConversionRun;
struct ConvertOptions;
struct LookupTable;
class ReaderSteps;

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

/// The whole lines held by steps from where they stand, taken while each
/// needs at most the one pass of processLine and its new line end:
/// counted, and written with their line ends straight into the output, as
/// processLine would convert them. At most most lines, none that reaches
/// longest bytes with its line end (0: no such limit); when marks is set,
/// each line's mark goes there. Gives the lines taken; 0 when the next one
/// needs processLine (or the options need it for every line: reports,
/// fixed records).
int64_t convertHeldLines(ConversionRun& conversion, ReaderSteps& steps, int64_t most,
                         int64_t longest, std::vector<LineMark>* marks);

/// Expands tabs (tabCount >= 0) and resolves backspaces (backspaceCount >= 0);
/// a count of -1 switches its transform off; counts grow per character handled.
/// column: the tab column of the text's first byte.
std::string fixTabsAndBackspaces(const std::string& text, int& tabCount, int& backspaceCount,
                                 size_t column = 0);

}  // namespace scrivel
