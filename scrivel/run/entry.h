#pragma once
// The program entry: start-up sequence, file work, program end.

#include <string>

namespace scrivel {

/// Runs the program; never returns normally (ends through the program end).
int runScrivel(int argc, char** argv);

/// The maker's notice shown in the banner and, with the logo placed inside
/// it, in the header of the usage help.
std::string makersNotice(const std::string& logo);

/// The line that ends the usage help: where to send remarks.
extern const char* const kContactLine;

}  // namespace scrivel
