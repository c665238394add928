#pragma once
// The host terminal behind the console: whether standard input and output
// are terminals, the screen size, the keyboard mode for the run (restored at
// every exit, signals included), raw key bytes and writing to standard
// output.

#include <string>
#include <string_view>

namespace scrivel::platform {

/// Standard output is a terminal and TERM is not "dumb" (and messages were
/// not sent to standard error as plain text, see messagesAsPlainText).
bool stdoutIsTerminal();
/// From now on the console on standard output is never taken for a
/// terminal: its messages are plain lines (standard error standing in for
/// standard output, which carries data).
void messagesAsPlainText();
/// Standard input is a terminal.
bool stdinIsTerminal();

/// Rows and columns of the terminal on standard output; false when unknown.
bool terminalSize(int& rows, int& columns);

/// Switches a terminal standard input to non-canonical mode without echo
/// (Enter gives CR) for the rest of the run, and arranges that the mode is
/// restored at exit. In the background the terminal is left alone until the
/// program is brought to the foreground (see resumeKeyboardModeOnSignal and
/// readKeyBytes).
/// Does nothing when standard input is not a terminal or the mode is
/// already set. (The signals that end or stop the program are
/// handled by the program end, through the two functions below.)
void enterKeyboardMode();
/// Puts the terminal mode back as it was before enterKeyboardMode.
void restoreTerminal();

/// Whether a signal that ends the program also sets standard output (a
/// terminal drawn in colour) back to the default colours.
void resetColorsOnSignal(bool reset);

/// For a signal handler (async-signal-safe): puts the terminal mode back and,
/// when resetColorsOnSignal asked for it, the default colours.
void restoreTerminalOnSignal();
/// The terminal on standard output has the program in its foreground.
bool outputInForeground();

/// True once after the program was continued after a stop (others have
/// used the terminal since, and the screen needs drawing again).
bool takeResumed();

/// For a signal handler (async-signal-safe): after a stop, switches the
/// keyboard mode of the run on again when the program is now in the
/// foreground.
void resumeKeyboardModeOnSignal();

/// Appends to bytes whatever standard input has ready, waiting at most
/// timeoutMs milliseconds for the first byte (-1: as long as it takes).
/// Returns false when the input has ended or failed. A look without waiting
/// (timeoutMs 0) by a program in the background finds nothing; a wait
/// ends without a byte when the program is continued after a stop. A run
/// without its keyboard mode (in the background) waits in short steps and
/// takes the mode as soon as it finds itself in the foreground, as after a
/// continue (takeResumed is then true); a wait without end then returns
/// without a byte, so that the screen can be drawn again first.
bool readKeyBytes(std::string& bytes, int timeoutMs);

/// Reads one byte of standard input, waiting for it; false at its end.
bool readInputByte(char& byte);

/// Writes all of data to standard output; false (errno set) on failure.
bool writeStandardOutput(std::string_view data);

}  // namespace scrivel::platform
