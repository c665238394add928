#pragma once
// The listing of --check: each file the run's options would change, with
// what would change, told from the counts of what the file holds.

#include <string>

#include "scrivel/convert/convert_options.h"
#include "scrivel/text/text_statistics.h"

namespace scrivel {

/// What converting a file of these counts with these options changes, as
/// a list ("CRLF line ends (120 lines), trailing blanks (3 lines)");
/// "other bytes changed" when none of the counted things is the cause.
std::string changeDescription(const TextStatistics& stats, const ConvertOptions& options);

}  // namespace scrivel
