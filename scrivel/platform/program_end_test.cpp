// The program end, in child processes: exit codes, fatal file errors and a
// failed write to standard output.

#include "scrivel/platform/program_end.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "scrivel/platform/console.h"
#include "scrivel/platform/console_testing.h"

namespace scrivel::platform {
namespace {

namespace fs = std::filesystem;

// Runs the program end in forked children and judges it from outside, since it ends the process it
// runs in. Most tests hand a body to runChild, which redirects standard output and standard error,
// runs the body and reports exit code and captured text; the parent then checks which files are
// left. The last two tests do without it: one needs a pipe as standard output, the other only
// reads how a signal is treated.
struct ChildResult {
  int exitCode = -1;
  std::string output;
  std::string errors;
};

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// A temporary folder removed at the end of the test.
struct TempDir {
  TempDir() {
    // mkdtemp overwrites the six X in place, so the template has to be a writable string.
    std::string pattern = (fs::temp_directory_path() / "program-end-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path); }
  fs::path path;
};

// Runs body in a child process with standard output in a file (or on
// stdoutPath when given) and standard error in a file.
ChildResult runChild(const std::function<void()>& body, const char* stdoutPath = nullptr) {
  TempDir dir;
  const fs::path out = stdoutPath ? fs::path(stdoutPath) : dir.path / "out";
  const fs::path err = dir.path / "err";
  // The body runs in a copy of the process: what it changes in captured variables is lost to the
  // parent, so results come back only through the exit status and files.
  const pid_t pid = fork();
  if (pid == 0) {
    const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(outFd, STDOUT_FILENO);
    dup2(errFd, STDERR_FILENO);
    useHostConsoleForTesting();
    body();
    // _Exit skips destructors and exit handlers, so the child's copy of dir does not delete the
    // folder the parent still has to read.
    std::_Exit(99);  // body did not end the program
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ChildResult result;
  // A child ended by a signal is reported as a shell does: SIGINT (2) gives 130.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // Output on a given stdoutPath is not read back and stays empty; /dev/full, for one, yields zero
  // bytes without end.
  if (!stdoutPath) result.output = readFile(out);
  result.errors = readFile(err);
  return result;
}

TEST(ProgramEnd, TheLastRecordedExitCodeWins) {
  struct Case {
    std::vector<int> recorded;
    int exitCode;
  };
  // Only the low eight bits of a code count: 259 gives 3 and 761 gives 249. The empty list is a
  // run that records nothing, and a later 0 replaces an earlier 250.
  const std::vector<Case> cases = {
      {{}, 0},       {{254, 255}, 255},  {{255, 254}, 254}, {{256 + 3}, 3},
      {{250, 0}, 0}, {{512 + 249}, 249}, {{1}, 1},
  };
  for (const Case& c : cases) {
    const ChildResult result = runChild([&] {
      for (int code : c.recorded) recordExitCode(code);
      endProgram();
    });
    EXPECT_EQ(c.exitCode, result.exitCode) << "after " << c.recorded.size() << " codes";
  }
}

TEST(ProgramEnd, RecordedCodeIsReadBack) {
  EXPECT_EQ(0, runChild([] { std::_Exit(recordedExitCode()); }).exitCode);
  EXPECT_EQ(4, runChild([] {
                 recordExitCode(260);
                 std::_Exit(recordedExitCode());
               }).exitCode);
}

TEST(ProgramEnd, PrintedTextReachesStandardOutputAtTheEnd) {
  const ChildResult result = runChild([] {
    printLine("Done.");
    print("no line end");
    endProgram();
  });
  EXPECT_EQ(0, result.exitCode);
  EXPECT_EQ("Done.\nno line end", result.output);
}

TEST(ProgramEnd, AFailureStartsALineOfItsOwnWhereTheLineIsOpen) {
  // The cursor back at column 1 of a line drawn in place, or still after
  // its text: redirected, the message is on a line of its own either way.
  for (const char* inPlace : {"\r", "(42%)"}) {
    const ChildResult result = runChild([&] {
      print("Reading C:\\A.TXT...  ");
      printInPlace(inPlace);
      fatalFileError("C:\\A.TXT", "converting", ENOMEM);
    });
    EXPECT_EQ(255, result.exitCode) << inPlace;
    // The text printed in place does not reach redirected output, and one line end separates the
    // two lines: not missing after "(42%)", not doubled after the CR.
    EXPECT_EQ("Reading C:\\A.TXT...  \nError converting C:\\A.TXT: Cannot allocate memory\n",
              result.output)
        << inPlace;
  }
}

TEST(ProgramEnd, FatalFileErrorNamesTheFileAndTheErrorAndRemovesPartialFiles) {
  TempDir dir;
  const std::string partial = (dir.path / "partial.tmp").string();
  const std::string kept = (dir.path / "kept.tmp").string();
  std::ofstream(partial) << "half";
  std::ofstream(kept) << "whole";
  const ChildResult result = runChild([&] {
    removeOnFailure(partial);
    removeOnFailure(kept);
    keepOnFailure(kept);
    print("Output: C:\\OUT\\A.TXT");
    fatalFileError("C:\\OUT\\A.TXT", "writing", ENOSPC);
  });
  EXPECT_EQ(255, result.exitCode);
  EXPECT_EQ("Output: C:\\OUT\\A.TXT\nError writing C:\\OUT\\A.TXT: No space left on device\n",
            result.output);
  EXPECT_FALSE(fs::exists(partial));
  EXPECT_TRUE(fs::exists(kept));
}

TEST(ProgramEnd, ASignalThatEndsTheProgramRemovesPartialFilesAndStillEndsByIt) {
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    TempDir dir;
    const std::string partial = (dir.path / "partial.tmp").string();
    const std::string other = (dir.path / "other.tmp").string();
    const std::string kept = (dir.path / "kept.tmp").string();
    for (const std::string& path : {partial, other, kept}) std::ofstream(path) << "data";
    const ChildResult result = runChild([&] {
      removeOnFailure(partial);
      removeOnFailure(kept);
      removeOnFailure(other);
      keepOnFailure(kept);
      printLine("converting");
      // raise returns only after the signal has been handled, so a child that outlived it would go
      // on to exit code 99 instead of 128 + signalNumber.
      raise(signalNumber);
    });
    EXPECT_EQ(128 + signalNumber, result.exitCode) << signalNumber;
    EXPECT_FALSE(fs::exists(partial)) << signalNumber;
    EXPECT_FALSE(fs::exists(other)) << signalNumber;
    EXPECT_TRUE(fs::exists(kept)) << signalNumber;
  }
}

TEST(ProgramEnd, ASignalDuringAHeldStepWaitsForItsEndAndThenEndsTheProgram) {
  for (const int signalNumber : {SIGINT, SIGTERM}) {
    TempDir dir;
    const std::string partial = (dir.path / "partial.tmp").string();
    const std::string moved = (dir.path / "moved.txt").string();
    const std::string marker = (dir.path / "marker").string();
    std::ofstream(partial) << "data";
    const ChildResult result = runChild([&] {
      removeOnFailure(partial);
      holdEndSignals();
      holdEndSignals();  // steps may nest: only the outer release lets it through
      raise(signalNumber);
      // Still here: the step goes on and finishes.
      std::rename(partial.c_str(), moved.c_str());
      keepOnFailure(partial);
      releaseEndSignals();
      // Opening the marker again truncates it, so its text tells the last point the child got to:
      // "inner release" means the second releaseEndSignals ended it.
      std::ofstream(marker) << "inner release";
      releaseEndSignals();
      std::ofstream(marker) << "outer release";  // never reached
    });
    EXPECT_EQ(128 + signalNumber, result.exitCode) << signalNumber;
    EXPECT_TRUE(fs::exists(moved)) << signalNumber;
    EXPECT_EQ("inner release", readFile(marker)) << signalNumber;
  }
}

TEST(ProgramEnd, ASignalIgnoredByTheCallerStaysIgnored) {
  TempDir dir;
  const std::string partial = (dir.path / "partial.tmp").string();
  std::ofstream(partial) << "data";
  const ChildResult result = runChild([&] {
    signal(SIGHUP, SIG_IGN);  // as nohup starts a program
    removeOnFailure(partial);
    // Ignored, the signal has no effect and the child reaches its normal end with 0; a signal that
    // ended it would give 128 + 1 = 129.
    raise(SIGHUP);
    keepOnFailure(partial);
    endProgram();
  });
  EXPECT_EQ(0, result.exitCode);
  EXPECT_TRUE(fs::exists(partial));
}

TEST(ProgramEnd, FatalFileErrorWithoutAnErrorNumber) {
  const ChildResult result = runChild([] { fatalFileError("C:\\R.LOG", "opening", 0); });
  EXPECT_EQ(255, result.exitCode);
  EXPECT_EQ("Error opening C:\\R.LOG\n", result.output);
}

TEST(ProgramEnd, AFailedWriteToStandardOutputEndsWithAMessageAndCode255) {
  // Writes to /dev/full fail with ENOSPC. The body records no exit code, so 255 comes from the
  // failed write, and the message is looked for on standard error because standard output cannot
  // take it.
  const ChildResult full = runChild(
      [] {
        printLine("Parms: /TEXT");
        endProgram();
      },
      "/dev/full");
  EXPECT_EQ(255, full.exitCode);
  EXPECT_EQ("Error writing standard output: No space left on device\n", full.errors);
}

TEST(ProgramEnd, AClosedPipeOnStandardOutputIsAWriteErrorNotASignal) {
  // The read end is closed before the fork, so no process can read the
  // pipe when the child writes: the write fails whatever the timing.
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  close(fds[0]);
  // runChild opens standard output by path, so this test forks by itself and lets the child
  // inherit the pipe's descriptor.
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, STDERR_FILENO);
    useHostConsoleForTesting();
    printLine("nobody reads this");
    // Does not return, which keeps the child from running on into the parent's part below.
    endProgram();
  }
  close(fds[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  // By default a write to a pipe without readers raises SIGPIPE and kills the writer; the child
  // must exit by itself instead.
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(255, WEXITSTATUS(status));
}

TEST(ProgramEnd, AFileSizeLimitShowsAsAWriteError) {
  // Exceeding the limit must give EFBIG rather than killing the program.
  struct sigaction action {};
  // A null new action only reads the current one. This is the setting of the test process itself,
  // not of a child.
  sigaction(SIGXFSZ, nullptr, &action);
  EXPECT_EQ(SIG_IGN, action.sa_handler);
}

}  // namespace
}  // namespace scrivel::platform
