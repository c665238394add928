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

HostFileId hostFileIdOf(std::string_view hostPath) {
  struct stat info {};
  if (::stat(std::string(hostPath).c_str(), &info) != 0) return {};
  return {true, static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

bool sameHostEntry(std::string_view firstPath, std::string_view secondPath) {
  return hostFileIdOf(firstPath).sameAs(hostFileIdOf(secondPath));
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

bool ownedByCaller(std::string_view hostPath) {
  if (::geteuid() == 0) return true;
  struct stat info {};
  if (::stat(std::string(hostPath).c_str(), &info) != 0) return true;  // the open decides then
  return info.st_uid == ::geteuid();
}

std::string ownExecutablePath() {
  char buffer[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return {};
  return std::string(buffer, static_cast<size_t>(length));
}

}  // namespace scrivel::platform
