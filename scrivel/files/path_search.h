#pragma once
// Finding a file along the current directory, the program's directory and
// PATH; the logo block.

#include <string>

namespace scrivel {

/// The found name with its directory, or empty.
std::string findOnPath(const std::string& name);

/// Reads logo block `number` and sets logoText (empty when no logo is shown).
void loadLogo(const std::string& fileName, int number, std::string& logoText);

}  // namespace scrivel
