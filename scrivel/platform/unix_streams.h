#pragma once
// The streams of the Unix mode: the console's output goes nowhere, and the
// program's own lines (one per warning or error) go to standard error.

#include <string_view>

namespace scrivel::platform {

/// From now on everything printed through the console goes nowhere and the
/// console is no terminal (no screen is cleared or drawn). Standard output
/// stays free for the data of "-" (taken before, with takeStandardStreams).
void muteConsole();

/// True once muteConsole was called.
bool consoleMuted();

/// Writes line and a line feed to standard error, as one write.
void writeMessageLine(std::string_view line);

/// True when standard error is a terminal (and TERM is not "dumb").
bool standardErrorIsTerminal();

/// Writes text to standard error as it stands (a progress line that
/// rewrites itself with a carriage return).
void writeMessageText(std::string_view text);

}  // namespace scrivel::platform
