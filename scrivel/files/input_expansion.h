#pragma once
// Expansion of the input specification into files, each converted at once.

#include <string>

namespace scrivel {

/// Walks spec (plain, "(filelist)" or "@listfile") and converts each file
/// found; false when a conversion said the run must stop.
bool expandInput(std::string& spec, bool listsAllowed);

}  // namespace scrivel
