#pragma once
// The usage help and the character-code table; both end the program with 255.

#include <span>
#include <string>
#include <string_view>

namespace scrivel {

/// The maker's notice shown in the banner and, with the logo placed inside
/// it, in the header of the usage help.
std::string makersNotice(const std::string& logo);

/// The line that ends the usage help: where to send remarks.
extern const char* const kContactLine;

/// The head of the usage help: the syntax lines and the file words.
std::span<const std::string_view> usageHeadLines();

/// Colours are used when useColor is set (and the screen has them).
[[noreturn]] void showUsageHelp(bool useColor);
/// The usage help, ending with exitCode (0 when it was asked for with --help).
[[noreturn]] void showUsageHelpAndEnd(bool useColor, int exitCode);
[[noreturn]] void showCodeTable(bool useColor);

}  // namespace scrivel
