#include "scrivel/platform/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace scrivel::platform {

bool regularFileReadable(std::string_view hostPath) {
  const int fd = ::open(std::string(hostPath).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  ::close(fd);
  return regular;
}

bool sameHostEntry(std::string_view firstPath, std::string_view secondPath) {
  struct stat a {};
  struct stat b {};
  if (::stat(std::string(firstPath).c_str(), &a) != 0 ||
      ::stat(std::string(secondPath).c_str(), &b) != 0) {
    return false;
  }
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool copyPermissions(std::string_view fromPath, std::string_view toPath) {
  struct stat info {};
  if (::stat(std::string(fromPath).c_str(), &info) != 0) return false;
  const std::string path(toPath);
  bool ok = true;
  if (::geteuid() == 0 && ::chown(path.c_str(), info.st_uid, info.st_gid) != 0) ok = false;
  // After chown, which may clear set-id bits.
  if (::chmod(path.c_str(), info.st_mode & 07777) != 0) ok = false;
  return ok;
}

std::string ownExecutablePath() {
  char buffer[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return {};
  return std::string(buffer, static_cast<size_t>(length));
}

}  // namespace scrivel::platform
