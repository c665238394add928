#pragma once
// Test hooks of the console: run it on a model of a chosen size whose
// output goes into a string instead of standard output, with keys typed
// from a string.

#include <string>
#include <string_view>

namespace scrivel::platform {

/// Replaces the console by a fresh one of rows x columns, drawn as on a
/// terminal (terminal true) or as redirected text, whose output is appended
/// to *output when flushed. Keys come only from typeKeysForTesting.
void useTestConsole(bool terminal, int rows, int columns, std::string* output);

/// Bytes the test console's keyboard delivers next, decoded as a terminal's
/// keys. When none are left, a wait for a key gives Escape.
void typeKeysForTesting(std::string_view bytes);

}  // namespace scrivel::platform
