#pragma once
// What the program end needs of the console.

namespace scrivel::platform {

/// Puts the terminal's colours back to its defaults, places the cursor and
/// sends everything drawn so far.
void finishConsole();

/// True once a write to standard output has failed.
bool consoleOutputFailed();

}  // namespace scrivel::platform
