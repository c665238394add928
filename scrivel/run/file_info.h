#pragma once
// The listing of --info and --json: what each file holds, one line per
// file, no file written.

#include <string>
#include <string_view>

#include "scrivel/files/file_statistics.h"

namespace scrivel {

/// The header line of the tab-separated table (with its line end).
std::string infoTableHeader();
/// One line of the table for the file typed as name (with its line end).
std::string infoTableLine(std::string_view name, const FileStatistics& stats);
/// One JSON object for the file typed as name, on a line of its own.
std::string infoJsonLine(std::string_view name, const FileStatistics& stats);

/// The name as a JSON string, quotes included: a name that is not UTF-8
/// has each of its bytes above 127 written as the character of that code.
std::string jsonString(std::string_view name);

}  // namespace scrivel
