#pragma once
// Test hooks of the console: run it on a model of a chosen size whose
// output goes into a string instead of standard output, with keys typed
// from a string.

#include <string>
#include <string_view>

namespace scrivel::platform {

/// Replaces the console by a fresh one of rows x columns, drawn as on a
/// terminal (terminal true) or as redirected text, whose output is appended
/// to *output when flushed (written to standard output when output is
/// null). Keys come only from the two functions below.
void useTestConsole(bool terminal, int rows, int columns, std::string* output);

/// Drops the console in use; the next console call sets up the console of
/// the real standard input and output again.
void useHostConsoleForTesting();

/// Bytes the test console's keyboard has waiting now (typed ahead), decoded
/// as a terminal's keys. When none are left, a wait for a key gives Escape.
void typeKeysForTesting(std::string_view bytes);

/// Bytes that arrive only once the program waits for a key.
void typeKeysDuringWaitForTesting(std::string_view bytes);

}  // namespace scrivel::platform
