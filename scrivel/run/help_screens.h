#pragma once
// The usage help and the character-code table; both end the program with 255.

namespace scrivel {

/// Colours are used when useColor is set (and the screen has them).
[[noreturn]] void showUsageHelp(bool useColor);
/// The usage help, ending with exitCode (0 when it was asked for with --help).
[[noreturn]] void showUsageHelpAndEnd(bool useColor, int exitCode);
[[noreturn]] void showCodeTable(bool useColor);

}  // namespace scrivel
