#pragma once
// What happens to every piece the engine hands out: lookup table, tabs and
// backspaces, multi-character lookups, trims, the change test, the report
// copy, blank-line removal, the output record and the periodic status line.

#include <string>

namespace scrivel {

/// Converts one piece and writes it to file 2 (and file 3 when changed).
void processLine(const std::string& piece);

/// Expands tabs (tabCount >= 0) and resolves backspaces (backspaceCount >= 0);
/// a count of -1 switches its transform off; counts grow per character handled.
std::string fixTabsAndBackspaces(const std::string& text, int& tabCount, int& backspaceCount);

}  // namespace scrivel
