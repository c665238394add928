#include "scrivel/platform/program_end.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "scrivel/platform/console.h"
#include "scrivel/platform/console_end.h"
#include "scrivel/platform/dos_file.h"
#include "scrivel/platform/terminal.h"

namespace scrivel::platform {
namespace {

int exitCode = 0;
// Set while closeAllFiles runs, so that a failing close does not start it again.
bool closingFiles = false;
// Set once fatalFileError has begun.
bool failing = false;

std::vector<std::string>& filesToRemove() {
  static std::vector<std::string> files;
  return files;
}

// A full disk or a file-size limit must show as a failed write (EFBIG), and a
// closed pipe on standard output as a failed write (EPIPE), not as a silent
// death by signal.
const bool signalsIgnored = [] {
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
  return true;
}();

void removeRegisteredFiles() {
  for (const std::string& path : filesToRemove()) ::unlink(path.c_str());
  filesToRemove().clear();
}

// Writes a message straight to standard error (standard output has failed).
void writeError(const std::string& message) {
  std::string line = message + "\n";
  const char* data = line.data();
  size_t left = line.size();
  while (left > 0) {
    const ssize_t written = ::write(STDERR_FILENO, data, left);
    if (written <= 0) return;
    data += written;
    left -= static_cast<size_t>(written);
  }
}

[[noreturn]] void finish() {
  if (!closingFiles) {
    closingFiles = true;
    closeAllFiles();
  }
  if (failing) removeRegisteredFiles();
  finishConsole();
  restoreTerminal();
  // Whatever went through the C streams must have reached its place too.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    writeError("Error writing standard output: " + std::string(std::strerror(errno)));
    exitCode = 255;
  }
  std::fflush(nullptr);
  std::_Exit(exitCode);
}

}  // namespace

void recordExitCode(int code) { exitCode = code & 255; }

int recordedExitCode() { return exitCode; }

void endProgram() { finish(); }

void fatalFileError(std::string_view fileName, std::string_view what, int errorNumber) {
  (void)signalsIgnored;
  std::string message = "Error ";
  message += what;
  message += ' ';
  message += fileName;
  if (errorNumber != 0) {
    message += ": ";
    message += std::strerror(errorNumber);
  }
  const bool again = failing;
  failing = true;
  recordExitCode(255);
  if (consoleOutputFailed()) {
    writeError(message);
  } else {
    if (cursorColumn() != 1) printLine();
    printLine(message);
  }
  if (again) {
    // A second failure while ending: do not try the files again.
    closingFiles = true;
  }
  finish();
}

void removeOnFailure(std::string_view hostPath) { filesToRemove().emplace_back(hostPath); }

void keepOnFailure(std::string_view hostPath) {
  auto& files = filesToRemove();
  files.erase(std::remove(files.begin(), files.end(), std::string(hostPath)), files.end());
}

}  // namespace scrivel::platform
