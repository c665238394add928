#pragma once
// The per-file run: converts one input file found by the input walk.

#include <string>

namespace scrivel {

struct ConversionRun;

/// Converts inputName; true = go on with the next file, false = stop the run.
bool convertFile(ConversionRun& conversion, const std::string& inputName);

}  // namespace scrivel
