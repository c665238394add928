#pragma once
// "-" as the input or the output file: the text comes from standard input
// or goes to standard output, and the console steps out of the way of the
// data: with the output on standard output every message goes to standard
// error, and with the input on standard input keys come from the
// controlling terminal.

#include <cstddef>
#include <string>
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

/// A descriptor of the data of standard input.
struct StandardInputData {
  int descriptor = -1;  ///< -1 (errno set) on failure
  /// A regular file read from its start: a file redirected to standard
  /// input, or the text typed at the terminal, which is read into memory
  /// before the keys are. It has a length and may be read at offsets.
  /// Otherwise (a pipe, a device) the bytes are read once, as they come:
  /// nothing of them is copied.
  bool seekable = false;
};

/// Standard input's data, from their start when they are seekable, else
/// from where the reads of earlier descriptors left them.
StandardInputData openStandardInputData();

/// Up to count bytes from the start of standard input's data (fewer when
/// the data end before), for a look at them before they are converted. Read
/// as they come (a pipe), they are held, and the next reader of the data
/// gets them first (takeHeldStandardInput): only they are kept in memory.
/// error gets errno when the data cannot be read.
std::string peekStandardInput(size_t count, int& error);

/// The bytes peekStandardInput read from a stream and holds, handed over
/// once to the reader of the descriptor openStandardInputData gave: they
/// come before that descriptor's bytes.
std::string takeHeldStandardInput();

/// A descriptor that writes to the standard output of the data; -1 when it
/// was not taken.
int openStandardOutputData();

/// Writes all of data to the standard output of the data (a listing run's
/// lines); false, errno set, on failure or when it was not taken.
bool writeStandardOutputData(std::string_view data);

}  // namespace scrivel::platform
