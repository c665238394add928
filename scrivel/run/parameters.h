#pragma once
// Turning the parameter line into RunSettings.

#include <string>
#include <vector>

namespace scrivel {

struct LookupTable;
struct RunSettings;

/// helpRequest true: usage help and exit code 255. Otherwise fills and
/// validates settings from the init file, the environment and commandTail
/// (the program's arguments as commandTailOf joins them), echoes them and
/// loads the lookup table into table; returns only when everything is valid.
/// Words of the command tail equal to one of keptWords (code page 850) are
/// taken as they stand, without %NAME% references resolved in them.
void parseParameters(bool helpRequest, RunSettings& settings, std::string commandTail,
                     LookupTable& table, const std::vector<std::string>& keptWords = {});

}  // namespace scrivel
