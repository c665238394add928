#include "scrivel/platform/output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <random>
#include <string>

#include "scrivel/platform/host_files.h"
#include "scrivel/platform/program_end.h"

namespace scrivel::platform {
namespace {

// Whether the output folders take unnamed files: cleared for the rest of
// the run at the first one whose file system refuses them.
std::atomic<bool> unnamedFilesWork{true};

std::string folderOf(const std::string& hostPath) {
  const size_t slash = hostPath.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : hostPath.substr(0, slash);
}

std::string leafOf(const std::string& hostPath) {
  const size_t slash = hostPath.rfind('/');
  return slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
}

bool sameFile(const struct stat& first, const struct stat& second) {
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// An open descriptor of a folder that closes itself.
struct FolderHandle {
  int fd = -1;
  explicit FolderHandle(const std::string& path) {
    do {
      fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
  }
  ~FolderHandle() {
    if (fd >= 0) ::close(fd);
  }
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;
};

// Moves the hidden file at temporaryPath to targetPath, both in one folder,
// through that folder's descriptor, while the hidden name reaches fd's
// file; afterwards the new name must reach it too. 0 or the error number.
int renameChecked(int fd, const std::string& temporaryPath, const std::string& targetPath,
                  bool replace) {
  struct stat mine {};
  if (::fstat(fd, &mine) != 0) return errno;
  const FolderHandle folder(folderOf(temporaryPath));
  if (folder.fd < 0) return errno;
  const std::string from = leafOf(temporaryPath);
  const std::string to = leafOf(targetPath);
  struct stat entry {};
  if (::fstatat(folder.fd, from.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  // Another file under the hidden name: this run's file was moved away.
  if (!sameFile(entry, mine)) return ENOENT;
  int result = 0;
  if (replace) {
    result = ::renameat(folder.fd, from.c_str(), folder.fd, to.c_str());
  } else {
    result = ::renameat2(folder.fd, from.c_str(), folder.fd, to.c_str(), RENAME_NOREPLACE);
    if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
      // File systems without that flag: a hard link cannot replace either.
      result = ::linkat(folder.fd, from.c_str(), folder.fd, to.c_str(), 0);
      if (result == 0) ::unlinkat(folder.fd, from.c_str(), 0);
    }
  }
  if (result != 0) return errno;
  if (::fstatat(folder.fd, to.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  return sameFile(entry, mine) ? 0 : ENOENT;
}

// Links the unnamed file under path (never replacing), registered for
// removal should the program end before the name is given up again.
int linkHidden(int fd, const std::string& path, bool fileThread) {
  if (fileThread) return linkRegisteredFile(fd, path);
  char link[32];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  holdEndSignals();
  int error = 0;
  while (::linkat(AT_FDCWD, link, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) {
    if (errno == EINTR) continue;
    error = errno;
    break;
  }
  if (error == 0) removeOnFailure(path);
  releaseEndSignals();
  return error;
}

// The unnamed file takes the place of whatever stands at targetPath: it is
// linked under a hidden name beside it, which the rename then moves.
int replaceWithUnnamed(int fd, const std::string& targetPath, bool fileThread) {
  std::string hidden;
  int error = EEXIST;
  for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
    hidden = temporaryNameBeside(targetPath);
    error = linkHidden(fd, hidden, fileThread);
  }
  if (error != 0) return error;
  error = renameChecked(fd, hidden, targetPath, true);
  if (error != 0) {
    struct stat mine {};
    struct stat entry {};
    // Still this run's file under the hidden name: it goes.
    if (::fstat(fd, &mine) == 0 && ::lstat(hidden.c_str(), &entry) == 0 && sameFile(entry, mine))
      ::unlink(hidden.c_str());
  }
  keepOnFailure(hidden);
  return error;
}

}  // namespace

// A hidden name of this run's own beside targetPath: the target's name
// (cut to leave room) and eight random hexadecimal digits. Only lower-case
// letters are added, so two runs never make names that differ only in case.
std::string temporaryNameBeside(const std::string& targetPath) {
  static std::mutex generatorLock;  // the commit thread draws names too
  static std::mt19937_64 generator = [] {
    std::random_device device;
    std::seed_seq seed{device(), device(), static_cast<unsigned>(::getpid())};
    return std::mt19937_64(seed);
  }();
  const size_t slash = targetPath.rfind('/');
  std::string leaf = slash == std::string::npos ? targetPath : targetPath.substr(slash + 1);
  if (leaf.size() > 200) leaf.resize(200);
  unsigned number = 0;
  {
    const std::lock_guard<std::mutex> hold(generatorLock);
    number = static_cast<unsigned>(generator() & 0xffffffffu);
  }
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08x", number);
  // The directory part ("." for a bare name, nothing for the root).
  std::string name = slash == std::string::npos ? std::string(".") : targetPath.substr(0, slash);
  name.append("/.");
  name.append(leaf);
  name.push_back('.');
  name.append(digits);
  name.append(kTemporaryNameEnd);
  return name;
}

FilePermissions permissionsOfEntry(const std::string& hostPath) {
  struct stat info {};
  if (::lstat(hostPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  return {true, info.st_uid, info.st_gid, static_cast<mode_t>(info.st_mode & 07777)};
}

bool applyPermissions(int fd, const FilePermissions& from) {
  if (!from.known) return false;
  bool ok = true;
  if (effectiveUser() == 0 && ::fchown(fd, from.owner, from.group) != 0) ok = false;
  // After chown, which may clear set-id bits.
  if (::fchmod(fd, from.mode) != 0) ok = false;
  return ok;
}

int createUnnamedBeside(const std::string& targetPath, mode_t mode) {
  // Named at last through /proc: without it no unnamed file could be.
  static const bool procThere = ::access("/proc/self/fd", X_OK) == 0;
  if (!procThere || !unnamedFilesWork.load()) {
    errno = EOPNOTSUPP;
    return -1;
  }
  const std::string folder = folderOf(targetPath);
  int fd = -1;
  do {
    fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    const int error = errno;
    unnamedFilesWork.store(false);
    errno = error;
  }
  return fd;
}

int nameOutputFile(int fd, bool unnamed, const std::string& temporaryPath,
                   const std::string& targetPath, NameTaken taken, bool fileThread) {
  const bool replace = taken != NameTaken::kMustBeFree;
  if (!unnamed) return renameChecked(fd, temporaryPath, targetPath, replace);
  if (taken == NameTaken::kYes) return replaceWithUnnamed(fd, targetPath, fileThread);
  int error = 0;
  if (fileThread) {
    error = linkUnnamedFile(fd, targetPath);
  } else {
    char link[32];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    while (::linkat(AT_FDCWD, link, AT_FDCWD, targetPath.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
  }
  if (error == EEXIST && replace) return replaceWithUnnamed(fd, targetPath, fileThread);
  return error;
}

int createTemporaryBeside(const std::string& targetPath, std::string& temporaryPath,
                          bool nameChosen, bool& unnamed, mode_t mode) {
  if (!nameChosen) temporaryPath = temporaryNameBeside(targetPath);
  unnamed = false;
  if (const int fd = createUnnamedBeside(targetPath, mode); fd >= 0) {
    unnamed = true;
    return fd;
  }
  // Refused by the file system: a hidden name. Any other error is the
  // creation's, as it would be under that name.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return -1;
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (attempt > 0) temporaryPath = temporaryNameBeside(targetPath);
    holdEndSignals();
    int fd = -1;
    do {
      fd = ::open(temporaryPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) removeOnFailure(temporaryPath);
    const int error = errno;
    releaseEndSignals();
    if (fd >= 0) return fd;
    if (error != EEXIST) {
      errno = error;
      return -1;
    }
  }
  errno = EEXIST;
  return -1;
}

int closeKeepingCopy(int fd) {
  const int kept = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (kept < 0) return -1;
  if (::close(fd) != 0 && errno != EINTR) {
    const int error = errno;
    ::close(kept);
    errno = error;
    return -1;
  }
  return kept;
}

}  // namespace scrivel::platform
