#pragma once
// The help of --help: the Unix mode and the shell forms first, as a Linux
// user meets the program, then every option of the table.

namespace scrivel {

/// Writes the help to standard output as plain text and ends with exit code 0.
[[noreturn]] void showUnixHelp();

}  // namespace scrivel
