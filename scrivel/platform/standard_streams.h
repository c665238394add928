#pragma once
// "-" as the input or the output file: the text comes from standard input
// or goes to standard output, and the console steps out of the way of the
// data: with the output on standard output every message goes to standard
// error, and with the input on standard input keys come from the
// controlling terminal.

#include <string_view>

namespace scrivel::platform {

/// The name that stands for standard input (as the input) or standard
/// output (as the output).
inline constexpr std::string_view kStandardStreamName = "-";

inline bool isStandardStreamName(std::string_view name) {
  return name == kStandardStreamName;
}

/// Takes standard input and/or output for the data, before anything is
/// printed. The output: messages go to standard error from now on, as plain
/// lines (never drawn as a screen, which would mix with the data or with a
/// program reading it on the same terminal). The input: keys come from the
/// controlling terminal, or, without one, there are no keys (a prompt then
/// reads Escape).
void takeStandardStreams(bool input, bool output);

/// A descriptor that reads the data of standard input from its start: they
/// are copied once into an unnamed temporary file, so that they have a
/// length and can be read like any input file. -1 (errno set) on failure.
int openStandardInputData();

/// A descriptor that writes to the standard output of the data; -1 when it
/// was not taken.
int openStandardOutputData();

}  // namespace scrivel::platform
