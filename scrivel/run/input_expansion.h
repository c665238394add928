#pragma once
// Expansion of the input (file patterns and lists) into files, each converted at once.

#include <string>

namespace scrivel {

struct ConversionRun;
struct RunSettings;

/// Walks fileSpec (plain, "(filelist)" or "@listfile") and converts each file
/// found; false when a conversion said the run must stop. settings give the
/// debug echo, the report file and the colours of the usage help.
bool expandInput(ConversionRun& conversion, const RunSettings& settings, std::string& fileSpec,
                 bool listsAllowed);

}  // namespace scrivel
