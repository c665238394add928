#pragma once
// The streams of the Unix mode: the console's output goes nowhere, and the
// program's own lines (one per warning or error) go to standard error.

#include <string_view>

namespace scrivel::platform {

/// From now on everything printed through the console goes nowhere, the
/// console is no terminal (no screen is cleared or drawn) and no key is
/// read. The data of "-" are used where takeStandardStreams put them.
void muteConsole();

/// True once muteConsole was called.
bool consoleMuted();

/// Writes line and a line feed to standard error, as one write (a progress
/// line shown is taken away first).
void writeMessageLine(std::string_view line);

/// True when standard error is a terminal (and TERM is not "dumb").
bool standardErrorIsTerminal();

/// Shows text as the progress line of standard error, in place of the
/// one shown before.
void showProgressLine(std::string_view text);

/// Takes the progress line away, when one is shown.
void clearProgressLine();

}  // namespace scrivel::platform
