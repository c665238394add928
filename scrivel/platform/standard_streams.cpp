#include "scrivel/platform/standard_streams.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "scrivel/platform/host_files.h"
#include "scrivel/platform/terminal.h"

namespace scrivel::platform {
namespace {

int dataInput = -1;
int dataOutput = -1;
// The data input is a regular file read from its start.
bool dataInputSeekable = false;
// Why the text typed at the terminal could not be kept (0: it was).
int typedTextError = 0;
// Bytes of a streamed data input read by a look at them, for its reader.
std::string heldInput;

// A file in memory for the text typed at the terminal; where memory files
// cannot be made, an unnamed file in the temporary folder.
int typedTextFile() {
  int fd = ::memfd_create("scrivel-typed-input", MFD_CLOEXEC);
  if (fd >= 0) return fd;
  const char* tmp = std::getenv("TMPDIR");
  const std::string directory = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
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
    if (const int error = writeEveryByte(to, buffer, static_cast<size_t>(got)); error != 0) {
      errno = error;
      return false;
    }
  }
}

// Text typed at the terminal is read now, while the terminal still ends it
// with Ctrl-D: the keyboard mode of the run would not, and the keys of the
// run come from the same terminal. What a person types is kept whole.
void keepTypedText() {
  const int copy = typedTextFile();
  if (copy < 0 || !copyAll(dataInput, copy)) {
    typedTextError = errno;
    if (copy >= 0) ::close(copy);
    return;
  }
  ::close(dataInput);
  dataInput = copy;
  dataInputSeekable = true;
}

// A regular file is used as it stands when it is read from its start;
// anything else (or a file read partly already) is read as it comes.
bool readableFromStart(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::lseek(fd, 0, SEEK_CUR) == 0;
}

// Fills head from offset got on with the data input's bytes, from its
// start (seekable: at offsets, the file position left alone) or as they
// come; how many head holds then (fewer at the end of the data, or on an
// error, which error gets).
size_t readHead(std::string& head, size_t got, int& error, bool seekable) {
  while (got < head.size()) {
    char* into = head.data() + got;
    const size_t wanted = head.size() - got;
    const ssize_t n = seekable ? ::pread(dataInput, into, wanted, static_cast<off_t>(got))
                               : ::read(dataInput, into, wanted);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{dataInput, POLLIN, 0};
      ::poll(&ready, 1, -1);
      continue;
    }
    if (n < 0) error = errno;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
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
      const bool typed = ::isatty(dataInput) != 0;
      int keys = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (keys < 0) keys = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (keys >= 0 && keys != STDIN_FILENO) {
        ::dup2(keys, STDIN_FILENO);
        ::close(keys);
      }
      if (typed) {
        keepTypedText();
      } else {
        dataInputSeekable = readableFromStart(dataInput);
      }
    }
  }
}

StandardInputData openStandardInputData() {
  StandardInputData data;
  if (dataInput < 0 || typedTextError != 0) {
    errno = dataInput < 0 ? EBADF : typedTextError;
    return data;
  }
  if (dataInputSeekable && ::lseek(dataInput, 0, SEEK_SET) < 0) return data;
  data.descriptor = ::fcntl(dataInput, F_DUPFD_CLOEXEC, 3);
  data.seekable = dataInputSeekable;
  return data;
}

std::string peekStandardInput(size_t count, int& error) {
  error = 0;
  if (dataInput < 0 || typedTextError != 0) {
    error = dataInput < 0 ? EBADF : typedTextError;
    return {};
  }
  if (dataInputSeekable) {
    std::string head(count, '\0');
    head.resize(readHead(head, 0, error, true));
    return head;
  }
  // A stream: read once, so what is read here waits for its reader.
  std::string head = heldInput;
  const size_t held = head.size();
  head.resize(std::max(count, held));
  head.resize(readHead(head, held, error, false));
  heldInput = head;
  return head;
}

std::string takeHeldStandardInput() {
  std::string held;
  held.swap(heldInput);
  return held;
}

int openStandardOutputData() {
  if (dataOutput < 0) {
    errno = EBADF;
    return -1;
  }
  return ::fcntl(dataOutput, F_DUPFD_CLOEXEC, 3);
}

bool writeStandardOutputData(std::string_view data) {
  if (dataOutput < 0) {
    errno = EBADF;
    return false;
  }
  const int error = writeEveryByte(dataOutput, data.data(), data.size());
  if (error != 0) errno = error;
  return error == 0;
}

}  // namespace scrivel::platform
