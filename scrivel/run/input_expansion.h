#pragma once
// Expansion of the input (file patterns and lists) into files, each converted at once.

#include <string>

namespace scrivel {

struct ConversionRun;

/// Walks fileSpec (plain, "(filelist)" or "@listfile") and converts each file
/// found; false when a conversion said the run must stop.
bool expandInput(ConversionRun& conversion, std::string& fileSpec, bool listsAllowed);

}  // namespace scrivel
