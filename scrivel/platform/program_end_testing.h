#pragma once
// Test hook of the program end: code that ends the program (parameter
// errors, file errors) can be run again and again in one process.

namespace scrivel::platform {

/// When handler is set, the program end closes the files as usual and then
/// calls handler with the exit code instead of ending the process; handler
/// must not return (it throws). nullptr restores the real end.
void setProgramEndForTesting(void (*handler)(int exitCode));

}  // namespace scrivel::platform
