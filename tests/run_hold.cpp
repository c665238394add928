// A library that a test preloads into a program (LD_PRELOAD) to hold its
// run at a point the test knows, so that what the test does there (a key,
// a signal, a look at the screen, a second run) comes while the run is
// certainly still going, however fast or loaded the machine is.
//
// Set in the program's environment:
//   RUN_HOLD_FILE         a line is added to this file at every hold (the
//                         library does nothing without it)
//   RUN_HOLD_AFTER_BYTES  the holds begin once the program has read more
//                         than this many bytes of regular files (read and
//                         pread, on any thread); without it, at the start
//   RUN_HOLD_MODE         "keys" (the default): from then on every look
//                         for a waiting key (a poll of standard input that
//                         does not wait, other than one right after a read
//                         of it, which looks for the rest of what came
//                         with the key) first waits until a key is there,
//                         so that the test moves the run on a look at a
//                         time with the keys it types; "stop": the program
//                         stops itself once (SIGSTOP) until it is
//                         continued (SIGCONT)
// A signal that comes during a wait for a key ends the holds: the run goes
// on as it would without the library.

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using PollFunction = int (*)(struct pollfd*, nfds_t, int);
using ReadFunction = ssize_t (*)(int, void*, size_t);
using PreadFunction = ssize_t (*)(int, void*, size_t, off_t);

template <typename Function>
Function nextDefinition(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

struct Settings {
  const char* holdFile = nullptr;
  long long afterBytes = -1;  ///< -1: the holds begin at the start
  bool stop = false;
};

const Settings& settings() {
  static const Settings read = [] {
    Settings s;
    s.holdFile = std::getenv("RUN_HOLD_FILE");
    if (const char* after = std::getenv("RUN_HOLD_AFTER_BYTES")) s.afterBytes = std::atoll(after);
    const char* mode = std::getenv("RUN_HOLD_MODE");
    s.stop = mode != nullptr && std::strcmp(mode, "stop") == 0;
    return s;
  }();
  return read;
}

std::atomic<long long> bytesRead{0};
std::atomic<bool> begun{false};
std::atomic<bool> ended{false};
std::atomic<int> holds{0};
/// The last call of this thread was a read of standard input.
thread_local bool afterKeyRead = false;

/// Adds the line of the next hold to the hold file.
void noteHold() {
  const int number = holds.fetch_add(1) + 1;
  char line[32];
  const int length = std::snprintf(line, sizeof line, "hold %d\n", number);
  const int fd = ::open(settings().holdFile, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  if (::write(fd, line, static_cast<size_t>(length)) < 0) {
    // The test sees no hold and says so.
  }
  ::close(fd);
}

/// True once the holds have begun (and have not ended).
bool holding() {
  const Settings& s = settings();
  if (s.holdFile == nullptr || ended.load()) return false;
  if (s.afterBytes < 0) return true;
  return begun.load();
}

/// Counts the bytes a read of a regular file gave; the first read past the
/// limit begins the holds (and, in the stop mode, stops the program).
void countRead(int fd, ssize_t count) {
  const Settings& s = settings();
  if (s.holdFile == nullptr || s.afterBytes < 0 || count <= 0 || begun.load()) return;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return;
  if (bytesRead.fetch_add(count) + count <= s.afterBytes) return;
  if (begun.exchange(true)) return;
  if (s.stop) {
    ended.store(true);
    const int saved = errno;
    noteHold();
    ::kill(::getpid(), SIGSTOP);
    errno = saved;
  }
}

}  // namespace

extern "C" {

int poll(struct pollfd* fds, nfds_t count, int timeout) {
  static const auto real = nextDefinition<PollFunction>("poll");
  const bool lookForRest = afterKeyRead;
  afterKeyRead = false;
  if (timeout == 0 && !lookForRest && count == 1 && fds[0].fd == STDIN_FILENO &&
      (fds[0].events & POLLIN) != 0 && !settings().stop && holding()) {
    noteHold();
    struct pollfd keyboard = fds[0];
    while (real(&keyboard, 1, -1) < 0) {
      if (errno == EINTR) {
        ended.store(true);
        break;
      }
    }
  }
  return real(fds, count, timeout);
}

ssize_t read(int fd, void* buffer, size_t count) {
  static const auto real = nextDefinition<ReadFunction>("read");
  const ssize_t result = real(fd, buffer, count);
  afterKeyRead = fd == STDIN_FILENO;
  countRead(fd, result);
  return result;
}

ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
  static const auto real = nextDefinition<PreadFunction>("pread");
  const ssize_t result = real(fd, buffer, count, offset);
  countRead(fd, result);
  return result;
}

ssize_t pread64(int fd, void* buffer, size_t count, off_t offset) {
  static const auto real = nextDefinition<PreadFunction>("pread64");
  const ssize_t result = real(fd, buffer, count, offset);
  countRead(fd, result);
  return result;
}

}  // extern "C"
