#pragma once
// Output names and the overwrite policy.

#include <string>

namespace scrivel {

/// The output file name for one input file.
std::string outputNameFor(const std::string& inputName);

/// Applies the overwrite policy; returns when the output may be created,
/// ends the program with 255 otherwise.
void prepareOutputFile(const std::string& outputName);

}  // namespace scrivel
