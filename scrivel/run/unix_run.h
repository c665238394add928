#pragma once
// The file work of the Unix mode: each file word a host file, checked as
// Unix text tools check it, converted, and told about in one line only
// when something is wrong; the run goes on with the next file.

#include <string>
#include <vector>

namespace scrivel {

struct ConversionRun;
struct RunSettings;

/// Converts the files that typedFiles (the file words as typed) name, as
/// the settings say, and ends the program with its Unix status.
[[noreturn]] void runUnixMode(ConversionRun& conversion, const RunSettings& settings,
                              const std::vector<std::string>& typedFiles);

}  // namespace scrivel
