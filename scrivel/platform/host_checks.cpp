/*
 * Answers questions about host paths through direct system calls, and keeps a backup of a file by
 * hard link or by copy. Paths arrive as string views and are first copied into strings, because
 * the system calls need a terminated name. lstat is used where the entry itself matters, stat
 * where the thing it reaches does. Nothing is remembered between calls, so an answer describes the
 * host only at the moment of the look.
 */
#include "scrivel/platform/host_checks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

namespace scrivel::platform {
namespace {

/// Closes a descriptor when it goes out of scope.
struct Descriptor {
  int fd = -1;
  explicit Descriptor(int opened) : fd(opened) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

/// Reads until count bytes are had or the file ends; false on an error.
bool readFully(int fd, char* into, size_t count, size_t& got) {
  got = 0;
  while (got < count) {
    const ssize_t n = ::read(fd, into + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // The end of the file counts as success; the caller recognises it by got being smaller than
    // count.
    if (n == 0) return true;
    got += static_cast<size_t>(n);
  }
  return true;
}

bool writeFully(int fd, const char* from, size_t count) {
  while (count > 0) {
    const ssize_t n = ::write(fd, from, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    from += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

/// Copies the file at from into a new file at to with the given mode.
int copyFile(const std::string& from, const std::string& to, mode_t mode) {
  const Descriptor in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.fd < 0) return errno;
  // O_EXCL fails with EEXIST when an entry already stands at to, so the unlink further down is
  // reached only after this call has made the file. The mask drops the file type bits that st_mode
  // carries.
  const Descriptor out(
      ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 07777));
  // The return value is taken from errno before the destructor of in runs, so its close cannot
  // change it.
  if (out.fd < 0) return errno;
  std::array<char, 65536> buffer{};
  for (;;) {
    size_t got = 0;
    if (!readFully(in.fd, buffer.data(), buffer.size(), got)) break;
    // Reading nothing is the normal end: 70000 bytes come as 65536, then 4464, then 0. The fsync
    // lets a late write error be reported.
    if (got == 0) return ::fsync(out.fd) == 0 ? 0 : errno;
    if (!writeFully(out.fd, buffer.data(), got)) break;
  }
  // Saved first, because unlink may overwrite errno.
  const int error = errno;
  ::unlink(to.c_str());
  return error;
}

/// What an entry of this mode that is neither a file nor a directory is.
const char* otherKindOf(mode_t mode) {
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

}  // namespace

InputEntry lookAtInput(std::string_view hostPath) {
  const std::string path(hostPath);
  InputEntry entry;
  struct stat own {};
  if (::lstat(path.c_str(), &own) != 0) {
    entry.error = errno;
    return entry;
  }
  entry.exists = true;
  entry.link = S_ISLNK(own.st_mode);
  struct stat reached {};
  // A dangling link stops here with exists and link set and ENOENT in error.
  if (::stat(path.c_str(), &reached) != 0) {
    entry.error = errno;
    return entry;
  }
  entry.regular = S_ISREG(reached.st_mode);
  entry.directory = S_ISDIR(reached.st_mode);
  if (!entry.regular && !entry.directory) entry.otherKind = otherKindOf(reached.st_mode);
  if (!entry.regular) return entry;
  const Descriptor test(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (test.fd < 0) entry.error = errno;
  return entry;
}

bool entryExists(std::string_view hostPath) {
  struct stat own {};
  return ::lstat(std::string(hostPath).c_str(), &own) == 0;
}

bool isHostDirectory(std::string_view hostPath) {
  struct stat reached {};
  return ::stat(std::string(hostPath).c_str(), &reached) == 0 && S_ISDIR(reached.st_mode);
}

bool ownerMayWrite(std::string_view hostPath) {
  struct stat reached {};
  // A path that stat cannot look at counts as writable, so a missing file is not reported as
  // read-only.
  return ::stat(std::string(hostPath).c_str(), &reached) != 0 || (reached.st_mode & S_IWUSR) != 0;
}

int folderWriteError(std::string_view hostPath) {
  return ::access(std::string(hostPath).c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

std::string readFileHead(std::string_view hostPath, size_t count, int& error) {
  error = 0;
  const Descriptor in(::open(std::string(hostPath).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (in.fd < 0) {
    error = errno;
    return {};
  }
  std::string head(count, '\0');
  size_t got = 0;
  // After a read error the bytes already had are still returned, together with error.
  if (!readFully(in.fd, head.data(), count, got)) error = errno;
  head.resize(got);
  return head;
}

int keepBackupOf(std::string_view hostPath, std::string_view backupPath) {
  const std::string from(hostPath);
  const std::string to(backupPath);
  // link refuses an existing target, so the old backup must go first; ENOENT only means there was
  // none.
  if (::unlink(to.c_str()) != 0 && errno != ENOENT) return errno;
  if (::link(from.c_str(), to.c_str()) == 0) return 0;
  struct stat info {};
  if (::stat(from.c_str(), &info) != 0) return errno;
  return copyFile(from, to, info.st_mode);
}

std::string errorText(int errorNumber) {
  return std::strerror(errorNumber);
}

}  // namespace scrivel::platform
