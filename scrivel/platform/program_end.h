#pragma once
// The one normal end of the program: flush and close every file, restore
// the terminal, exit with the last recorded exit code. The files and the
// console lie above this part of the platform: each hands the end its own
// steps (setFileEndSteps, setConsoleEndSteps), so that the end knows
// nothing of how they do them.

#include <string_view>

namespace scrivel::platform {

/// What the end does for the open files, in this order: settle runs
/// before a failure is reported (a failure of the file work done behind
/// comes first, and is the one reported); at the end closeAll closes every
/// open file (not again when a close of it fails), then endWork ends the
/// file work.
struct FileEndSteps {
  void (*settle)() = nullptr;
  void (*closeAll)() = nullptr;
  void (*endWork)() = nullptr;
};
/// Hands the end the file steps (once, from the file layer).
void setFileEndSteps(const FileEndSteps& steps);

/// What the end does for the console: showFailure shows the line of a
/// failure on the console (false when its output has failed: the line goes
/// to standard error then); finish puts the terminal's colours back and
/// sends everything drawn.
struct ConsoleEndSteps {
  bool (*showFailure)(std::string_view line) = nullptr;
  void (*finish)() = nullptr;
};
/// Hands the end the console steps (once, from the console).
void setConsoleEndSteps(const ConsoleEndSteps& steps);

/// Keeps code & 255 as the exit code of the program end (last one wins).
void recordExitCode(int code);

/// The recorded exit code, 0 when none was recorded.
int recordedExitCode();

/// Flushes and closes all open files, restores the terminal and exits
/// with the recorded exit code.
[[noreturn]] void endProgram();

/// An unexpected error of a file operation: prints one line naming the file
/// and the error, removes partial files registered with removeOnFailure,
/// records exit code 255 and ends the program.
[[noreturn]] void fatalFileError(std::string_view fileName, std::string_view what, int errorNumber);

/// Standard output is a pipe whose reader has gone: the partial files
/// registered with removeOnFailure go, the terminal is restored, and the
/// program ends as a filter does there, by SIGPIPE with its default action
/// (without a word: the reader is not listening).
[[noreturn]] void endOnClosedPipe();

/// The memory the work itself needs could not be had: one line naming the
/// file being converted (none: no file), then as fatalFileError.
[[noreturn]] void fatalMemoryError(std::string_view fileName);

/// Arranges that a signal that ends the program (SIGINT, SIGTERM, SIGHUP,
/// SIGQUIT) first removes the files registered with removeOnFailure and
/// restores the terminal, and that a stop (SIGTSTP) and the continue after
/// it give the terminal mode back and take it again. Once per run; signals
/// ignored by whoever started the program stay ignored.
void handleEndSignals();

/// A file (host path) to delete if the program ends through fatalFileError
/// or is ended by a signal, such as the temporary file of an in-place
/// replacement.
void removeOnFailure(std::string_view hostPath);
/// Forgets a file registered with removeOnFailure.
void keepOnFailure(std::string_view hostPath);
// Both may be called from any thread.

/// For a thread that keeps the ending signals blocked (the file layer's
/// own): creates hostPath as a new file (exclusively, never through a link,
/// write only) and registers it as removeOnFailure does, in one step that a
/// signal ending the program waits for, as holdEndSignals makes it wait on
/// the main thread. The descriptor, or -1 with errno set.
int createRegisteredFile(std::string_view hostPath);

/// For the same thread: gives the complete unnamed file fd (opened with
/// O_TMPFILE) the new name hostPath, never replacing an entry, in a step
/// that a signal ending the program waits for; once such a signal has come
/// no file gets its name any more. 0, or the error number (EEXIST when the
/// name is taken).
int linkUnnamedFile(int fd, std::string_view hostPath);

/// For the same thread: as linkUnnamedFile, and the new name is registered
/// as removeOnFailure does, in the same step (a hidden name the file has
/// only until it is renamed).
int linkRegisteredFile(int fd, std::string_view hostPath);

/// Holds back the signals that end the program (interrupt, terminate,
/// hangup, quit) until releaseEndSignals, for steps that must not be cut in
/// two (swapping a converted file in under its name).
void holdEndSignals();
/// Lets the held signals through again; one that came meanwhile acts now.
void releaseEndSignals();

}  // namespace scrivel::platform
