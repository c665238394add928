#pragma once
// The usage help and the character-code table; both end the program with 255.

namespace scrivel {

[[noreturn]] void showUsageHelp();
/// The usage help, ending with exitCode (0 when it was asked for with --help).
[[noreturn]] void showUsageHelpAndEnd(int exitCode);
[[noreturn]] void showCodeTable();

}  // namespace scrivel
