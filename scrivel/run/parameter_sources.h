#pragma once
// Where parameters come from: init file, environment, command line.

#include <array>
#include <string>
#include <vector>

namespace scrivel {

/// 31 text slots 0 to 30; slots 1-30 hold the first 30 words, slot 0 the rest.
using ParameterWords = std::array<std::string, 31>;

struct RunSettings;

/// Joins init-file parameters, the SCRIVEL variable and the command line
/// (commandTail) into the parameter line; sets the initFilePath of settings.
/// Whole words of the command line equal to one of keptWords (code page
/// 850) keep their text: no %NAME% reference in them is resolved.
std::string buildParameterLine(RunSettings& settings, std::string commandTail,
                               const std::string& defaultInitName,
                               const std::vector<std::string>& keptWords = {});

/// True when the parameters that buildParameterLine would join (the init
/// file's, the SCRIVEL variable's, the command line's) hold --unix or /UNIX:
/// an early look, before anything is printed, that prints nothing itself.
/// The init file it finds is kept in settings for the later looks.
bool unixModeAsked(const std::string& commandTail, const std::string& defaultInitName,
                   RunSettings& settings);

/// The same early look for --check, --info or --json (/CHECK, /INFO, /JSON).
bool lookingAsked(const std::string& commandTail, const std::string& defaultInitName,
                  RunSettings& settings);

/// Cuts text into words at delimiter.
void splitWords(std::string text, const std::string& delimiter, ParameterWords& words);

}  // namespace scrivel
