#include "scrivel/platform/standard_streams.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "scrivel/platform/terminal.h"

namespace scrivel::platform {
namespace {

int dataInput = -1;
int dataOutput = -1;
// The copy of standard input, made on first use.
int spooledInput = -1;

int unnamedTemporaryFile() {
  const char* tmp = std::getenv("TMPDIR");
  const std::string directory = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  int fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string pattern = directory + "/scrivel-stdin-XXXXXX";
  fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(pattern.c_str());
  return fd;
}

bool copyAll(int from, int to) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(from, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    ssize_t done = 0;
    while (done < got) {
      const ssize_t written = ::write(to, buffer + done, static_cast<size_t>(got - done));
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return false;
      done += written;
    }
  }
}

}  // namespace

void takeStandardStreams(bool input, bool output) {
  if (output && dataOutput < 0) {
    dataOutput = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (dataOutput >= 0) {
      ::dup2(STDERR_FILENO, STDOUT_FILENO);
      messagesAsPlainText();
    }
  }
  if (input && dataInput < 0) {
    dataInput = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    if (dataInput >= 0) {
      int keys = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (keys < 0) keys = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (keys >= 0 && keys != STDIN_FILENO) {
        ::dup2(keys, STDIN_FILENO);
        ::close(keys);
      }
      // Text typed at the terminal is read now, while the terminal still
      // ends it with Ctrl-D: the keyboard mode of the run would not.
      if (::isatty(dataInput)) {
        const int copy = openStandardInputData();
        if (copy >= 0) ::close(copy);
      }
    }
  }
}

int openStandardInputData() {
  if (spooledInput < 0) {
    if (dataInput < 0) {
      errno = EBADF;
      return -1;
    }
    const int copy = unnamedTemporaryFile();
    if (copy < 0) return -1;
    if (!copyAll(dataInput, copy)) {
      const int error = errno;
      ::close(copy);
      errno = error;
      return -1;
    }
    spooledInput = copy;
  }
  if (::lseek(spooledInput, 0, SEEK_SET) < 0) return -1;
  return ::fcntl(spooledInput, F_DUPFD_CLOEXEC, 3);
}

int openStandardOutputData() {
  if (dataOutput < 0) {
    errno = EBADF;
    return -1;
  }
  return ::fcntl(dataOutput, F_DUPFD_CLOEXEC, 3);
}

}  // namespace scrivel::platform
