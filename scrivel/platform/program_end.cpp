#include "scrivel/platform/program_end.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "scrivel/platform/dos_codes.h"
#include "scrivel/platform/terminal.h"
#include "scrivel/platform/unix_streams.h"
#include "scrivel/text/cp850.h"

namespace scrivel::platform {
namespace {

int exitCode = 0;
// The steps of the parts above: plain pointers, set before main runs.
FileEndSteps fileSteps;
ConsoleEndSteps consoleSteps;
// Set while the files are closed, so that a failing close does not start it again.
bool closingFiles = false;
// Set once fatalFileError has begun.
bool failing = false;
// Called in place of the exit when set (setProgramEndForTesting).
void (*endHandlerForTesting)(int) = nullptr;

std::vector<std::string>& filesToRemove() {
  static std::vector<std::string> files;
  return files;
}
// Guards filesToRemove: the file layer's thread registers files too.
std::mutex filesToRemoveLock;

// Partial files being created and registered on another thread right now,
// and whether a signal is ending the program: once it is, no other thread
// begins to create one (the handler waits for those begun).
std::atomic<int> partialFilesBeingCreated{0};
std::atomic<bool> endingOnSignal{false};
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

// A full disk or a file-size limit must show as a failed write (EFBIG), and a
// closed pipe on standard output as a failed write (EPIPE), not as a silent
// death by signal.
const bool signalsIgnored = [] {
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
  return true;
}();

void removeRegisteredFiles() {
  const std::lock_guard<std::mutex> hold(filesToRemoveLock);
  for (const std::string& path : filesToRemove()) ::unlink(path.c_str());
  filesToRemove().clear();
}

// The same files for a signal handler, which may touch nothing but these
// lock-free slots: each holds a copy of a path made with malloc, or null.
// A slot is emptied before its copy is freed, so the handler never sees a
// freed path.
constexpr size_t kSignalSlots = 16;
std::atomic<char*> signalFiles[kSignalSlots];
static_assert(std::atomic<char*>::is_always_lock_free);

char* signalFileCopy(std::string_view hostPath) {
  char* copy = static_cast<char*>(std::malloc(hostPath.size() + 1));
  if (!copy) return nullptr;
  std::memcpy(copy, hostPath.data(), hostPath.size());
  copy[hostPath.size()] = '\0';
  return copy;
}

// Puts a copy in a free slot; false when none is free. Lock-free.
bool placeSignalFile(char* copy) {
  for (auto& slot : signalFiles) {
    char* expected = nullptr;
    if (slot.compare_exchange_strong(expected, copy)) return true;
  }
  return false;
}

void addSignalFile(std::string_view hostPath) {
  char* copy = signalFileCopy(hostPath);
  if (!copy) return;
  // More partial files than slots: only an error end removes the rest.
  if (!placeSignalFile(copy)) std::free(copy);
}

// The thread that takes the ending signals (the one that installed the
// handlers). Another thread may empty a slot while the handler, on this
// thread, reads its path: such copies are only freed here, where no handler
// can be reading them at the time.
std::thread::id signalThread;
std::vector<char*>& retiredSignalFiles() {
  static std::vector<char*> retired;
  return retired;
}

void dropSignalFile(std::string_view hostPath) {
  const std::lock_guard<std::mutex> hold(filesToRemoveLock);
  for (auto& slot : signalFiles) {
    char* path = slot.load();
    if (path && hostPath == path) retiredSignalFiles().push_back(slot.exchange(nullptr));
  }
  if (std::this_thread::get_id() != signalThread) return;
  for (char* path : retiredSignalFiles()) std::free(path);
  retiredSignalFiles().clear();
}

// Signals that end the program: the partial files go, the terminal is put
// back, and the signal is sent again, with the default action, to end the
// program as it means to.
constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Steps that hold the ending signals back (holdEndSignals) count here, and
// a signal that comes during one waits in pendingSignal until the last
// step is over. A flag rather than the signal mask: a run over many files
// holds the signals twice per file, and two mask changes each time would
// be a good part of its system calls.
std::atomic<int> heldSteps{0};
std::atomic<int> pendingSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

// The ending signals' handler flags. The handler stays in place, so that a
// signal held back leaves it there for the next one; it puts the default
// back itself before it sends the signal again. SA_RESTART matters only
// for a signal held back: the handler returns then, and the step it came
// in goes on as if nothing had happened.
constexpr int kEndSignalFlags = SA_NODEFER | SA_RESTART;

// True when the signal waits for the held steps to end.
bool holdBack(int signalNumber) {
  if (heldSteps.load() == 0) return false;
  pendingSignal.store(signalNumber);
  if (heldSteps.load() > 0) return true;  // releaseEndSignals acts on it
  // The steps ended meanwhile (another thread): act now, unless the
  // release took the signal already and acts itself.
  return pendingSignal.exchange(0) == 0;
}

void endOnSignal(int signalNumber) {
  if (holdBack(signalNumber)) return;
  // A file created on the file layer's thread is registered a moment
  // later; that thread never takes these signals, so the wait ends.
  endingOnSignal.store(true);
  while (partialFilesBeingCreated.load() != 0) {
  }
  for (auto& slot : signalFiles) {
    if (const char* path = slot.load()) ::unlink(path);
  }
  restoreTerminalOnSignal();
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signalNumber, &fallback, nullptr);
  raise(signalNumber);
}

void installHandler(int signalNumber, void (*handler)(int), int flags) {
  struct sigaction previous {};
  sigaction(signalNumber, nullptr, &previous);
  if (previous.sa_handler == SIG_IGN) return;  // ignored by whoever started us
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(signalNumber, &action, nullptr);
}

// A stop from the keyboard (Ctrl+Z) gives the shell its terminal mode back;
// when the program continues, the keyboard mode of the run comes back too.
void stopOnSignal(int) {
  const int savedErrno = errno;
  restoreTerminalOnSignal();
  raise(SIGTSTP);  // the default action now: the program stops here
  installHandler(SIGTSTP, stopOnSignal, SA_RESETHAND | SA_NODEFER | SA_RESTART);
  resumeKeyboardModeOnSignal();
  errno = savedErrno;
}

void continueOnSignal(int) {
  const int savedErrno = errno;
  resumeKeyboardModeOnSignal();
  errno = savedErrno;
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
    if (fileSteps.closeAll != nullptr) fileSteps.closeAll();
  }
  if (fileSteps.endWork != nullptr) fileSteps.endWork();
  if (failing) removeRegisteredFiles();
  if (endHandlerForTesting) {
    // The files are closed; the run's records start afresh for the next one.
    const int code = exitCode;
    exitCode = 0;
    closingFiles = false;
    failing = false;
    {
      const std::lock_guard<std::mutex> hold(filesToRemoveLock);
      filesToRemove().clear();
    }
    heldSteps.store(0);
    pendingSignal.store(0);
    endHandlerForTesting(code);
    std::abort();  // the handler must not return
  }
  if (consoleSteps.finish != nullptr) consoleSteps.finish();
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

void setFileEndSteps(const FileEndSteps& steps) {
  fileSteps = steps;
}

void setConsoleEndSteps(const ConsoleEndSteps& steps) {
  consoleSteps = steps;
}

void recordExitCode(int code) {
  exitCode = code & 255;
}

int recordedExitCode() {
  return exitCode;
}

void endProgram() {
  finish();
}

void setProgramEndForTesting(void (*handler)(int exitCode)) {
  endHandlerForTesting = handler;
}

namespace {

[[noreturn]] void fatalError(const std::string& message);

void settleFiles() {
  if (fileSteps.settle != nullptr) fileSteps.settle();
}

}  // namespace

void fatalFileError(std::string_view fileName, std::string_view what, int errorNumber) {
  (void)signalsIgnored;
  // A failure of the work behind the conversion came first: it is the one
  // reported (this call does not return then).
  if (!failing) settleFiles();
  std::string message = "Error ";
  message += what;
  message += ' ';
  message += fileName;
  if (errorNumber != 0) {
    message += ": ";
    message += std::strerror(errorNumber);
  }
  fatalError(message);
}

void endOnClosedPipe() {
  failing = true;
  removeRegisteredFiles();
  restoreTerminal();
  signal(SIGPIPE, SIG_DFL);
  raise(SIGPIPE);
  std::_Exit(128 + SIGPIPE);  // should SIGPIPE be blocked
}

void fatalMemoryError(std::string_view fileName) {
  if (!fileName.empty()) fatalFileError(fileName, "converting", ENOMEM);
  if (!failing) settleFiles();
  fatalError(std::string("Error: ") + std::strerror(ENOMEM));
}

namespace {

void fatalError(const std::string& message) {
  const bool again = failing;
  failing = true;
  recordExitCode(kExitError);
  if (consoleMuted()) {
    // The Unix mode: the one line on standard error, and the status of a
    // run in which a file failed.
    writeMessageLine("scrivel: " + cp850ToUtf8(message));
    recordExitCode(1);
  } else if (consoleSteps.showFailure == nullptr || !consoleSteps.showFailure(message)) {
    writeError(message);
  }
  if (again) {
    // A second failure while ending: do not try the files again.
    closingFiles = true;
  }
  finish();
}

}  // namespace

void holdEndSignals() {
  // The handler must be there to hold a signal back: without it the
  // default action would end the program at once.
  handleEndSignals();
  heldSteps.fetch_add(1);
}

void releaseEndSignals() {
  if (heldSteps.load() == 0) return;
  if (heldSteps.fetch_sub(1) != 1) return;
  if (const int signalNumber = pendingSignal.exchange(0); signalNumber != 0) raise(signalNumber);
}

void handleEndSignals() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  signalThread = std::this_thread::get_id();
  for (int signalNumber : kEndSignals) {
    installHandler(signalNumber, endOnSignal, kEndSignalFlags);
  }
  installHandler(SIGTSTP, stopOnSignal, SA_RESETHAND | SA_NODEFER | SA_RESTART);
  installHandler(SIGCONT, continueOnSignal, SA_RESTART);
}

void removeOnFailure(std::string_view hostPath) {
  handleEndSignals();
  {
    const std::lock_guard<std::mutex> hold(filesToRemoveLock);
    filesToRemove().emplace_back(hostPath);
  }
  addSignalFile(hostPath);
}

void keepOnFailure(std::string_view hostPath) {
  {
    const std::lock_guard<std::mutex> hold(filesToRemoveLock);
    auto& files = filesToRemove();
    files.erase(std::remove(files.begin(), files.end(), std::string(hostPath)), files.end());
  }
  dropSignalFile(hostPath);
}

int createRegisteredFile(std::string_view hostPath) {
  const std::string path(hostPath);
  char* copy = signalFileCopy(path);  // no allocation inside the bracket
  partialFilesBeingCreated.fetch_add(1);
  if (endingOnSignal.load()) {
    // The program ends: the handler has removed the files, and this thread
    // goes with the process in a moment.
    partialFilesBeingCreated.fetch_sub(1);
    for (;;) ::pause();
  }
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  const int error = errno;
  // Only the lock-free slot inside: the handler waits for the bracket,
  // and the main thread may hold the lock (or the allocator's) when it comes.
  const bool placed = fd >= 0 && copy != nullptr && placeSignalFile(copy);
  partialFilesBeingCreated.fetch_sub(1);
  if (!placed) std::free(copy);
  if (fd >= 0) {
    const std::lock_guard<std::mutex> hold(filesToRemoveLock);
    try {
      filesToRemove().push_back(path);
    } catch (const std::bad_alloc&) {
      // Not to be left behind unregistered: as if it could not be made.
      ::unlink(path.c_str());
      ::close(fd);
      errno = ENOMEM;
      return -1;
    }
  }
  errno = error;
  return fd;
}

namespace {

int linkInBracket(int fd, std::string_view hostPath, bool registered) {
  const std::string path(hostPath);
  char* copy = registered ? signalFileCopy(path) : nullptr;  // no allocation inside
  char link[32];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  partialFilesBeingCreated.fetch_add(1);
  if (endingOnSignal.load()) {
    // As in createRegisteredFile: the program ends in a moment.
    partialFilesBeingCreated.fetch_sub(1);
    for (;;) ::pause();
  }
  int error = 0;
  while (::linkat(AT_FDCWD, link, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) {
    if (errno == EINTR) continue;
    error = errno;
    break;
  }
  const bool placed = error == 0 && copy != nullptr && placeSignalFile(copy);
  partialFilesBeingCreated.fetch_sub(1);
  if (!placed) std::free(copy);
  if (registered && error == 0) {
    const std::lock_guard<std::mutex> hold(filesToRemoveLock);
    filesToRemove().push_back(path);
  }
  return error;
}

}  // namespace

int linkUnnamedFile(int fd, std::string_view hostPath) {
  return linkInBracket(fd, hostPath, false);
}

int linkRegisteredFile(int fd, std::string_view hostPath) {
  return linkInBracket(fd, hostPath, true);
}

}  // namespace scrivel::platform
