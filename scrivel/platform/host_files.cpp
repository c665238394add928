/*
 * Identifies, compares and writes host files, working on descriptors where an answer must concern
 * one and the same opened file. Both forms of the content comparison meet in sameContentOf, which
 * settles the lengths first and then compares block by block. Identity rests on device and inode,
 * so two different paths can name the same file. The effective user is the one value kept between
 * calls.
 */
#include "scrivel/platform/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace scrivel::platform {

bool regularFileReadable(std::string_view hostPath) {
  const int fd = ::open(std::string(hostPath).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  // fstat looks at the descriptor and not at the path, so the type belongs to the very file that
  // was opened.
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  ::close(fd);
  return regular;
}

HostFileId hostFileIdOf(std::string_view hostPath) {
  struct stat info {};
  if (::stat(std::string(hostPath).c_str(), &info) != 0) return {};
  // Only the first three fields are set; stamped and plainEntry stay false.
  return {true, static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

bool sameHostEntry(std::string_view firstPath, std::string_view secondPath) {
  // Two paths that cannot be looked at do not count as the same, since sameAs requires both to be
  // known.
  return hostFileIdOf(firstPath).sameAs(hostFileIdOf(secondPath));
}

unsigned effectiveUser() {
  // Fixed at the first call; a later change of the effective user is not noticed.
  static const unsigned user = ::geteuid();
  return user;
}

bool ownedByCaller(std::string_view hostPath) {
  if (effectiveUser() == 0) return true;
  struct stat info {};
  if (::stat(std::string(hostPath).c_str(), &info) != 0) return true;  // the open decides then
  return info.st_uid == effectiveUser();
}

namespace {

/// An open file descriptor that closes itself.
struct ReadHandle {
  int fd = -1;
  explicit ReadHandle(std::string_view path) {
    do {
      fd = ::open(std::string(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
  }
  ~ReadHandle() {
    if (fd >= 0) ::close(fd);
  }
  ReadHandle(const ReadHandle&) = delete;
  ReadHandle& operator=(const ReadHandle&) = delete;
};

/// Length of the file's content, without one final byte 26 when asked;
/// -1 when it cannot be read.
int64_t contentLength(int fd, bool ignoreFinalMark) {
  // Anything but a regular file gives -1, since st_size is used as the content length.
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  int64_t length = static_cast<int64_t>(info.st_size);
  if (ignoreFinalMark && length > 0) {
    char last = 0;
    if (::pread(fd, &last, 1, static_cast<off_t>(length - 1)) != 1) return -1;
    // Only one mark is taken off: 12 bytes ending in two marks count as 11.
    if (last == 26) --length;
  }
  return length;
}

/// Reads up to count bytes at offset; fewer only at the end or on an error.
size_t readAt(int fd, char* data, size_t count, int64_t offset) {
  size_t done = 0;
  while (done < count) {
    // pread leaves the file position alone, so a descriptor lent by a caller stays where it was.
    const ssize_t n = ::pread(fd, data + done, count - done,
                              static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

}  // namespace

namespace {

bool sameContentOf(int firstFd, int secondFd, bool ignoreFinalMark) {
  const int64_t length = contentLength(firstFd, ignoreFinalMark);
  // The test for a negative length comes first; otherwise two unreadable files would match at -1.
  // Two empty files skip the loop and are equal.
  if (length < 0 || length != contentLength(secondFd, ignoreFinalMark)) return false;
  constexpr size_t kBlock = 1 << 16;
  std::vector<char> a(kBlock);
  std::vector<char> b(kBlock);
  for (int64_t offset = 0; offset < length;) {
    // A length of 70000 is compared as 65536 and then 4464 bytes. An ignored final mark lies
    // beyond length and is never read here.
    const size_t want = static_cast<size_t>(std::min<int64_t>(kBlock, length - offset));
    // A file that has become shorter since its length was taken gives a short read and counts as
    // different.
    if (readAt(firstFd, a.data(), want, offset) != want) return false;
    if (readAt(secondFd, b.data(), want, offset) != want) return false;
    if (std::memcmp(a.data(), b.data(), want) != 0) return false;
    offset += static_cast<int64_t>(want);
  }
  return true;
}

}  // namespace

bool sameFileContent(std::string_view firstPath, std::string_view secondPath,
                     bool ignoreFinalMark) {
  ReadHandle first(firstPath);
  ReadHandle second(secondPath);
  if (first.fd < 0 || second.fd < 0) return false;
  return sameContentOf(first.fd, second.fd, ignoreFinalMark);
}

bool sameFileContent(std::string_view firstPath, int secondFd, bool ignoreFinalMark) {
  ReadHandle first(firstPath);
  if (first.fd < 0 || secondFd < 0) return false;
  return sameContentOf(first.fd, secondFd, ignoreFinalMark);
}

const char* environmentVariable(const std::string& name) {
  // The pointer leads into the environment itself: the caller must not free it, and a later change
  // of the environment may invalidate it.
  return std::getenv(name.c_str());
}

std::string ownExecutablePath() {
  char buffer[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return {};
  // readlink adds no terminating zero, so the string is built from the returned length.
  return std::string(buffer, static_cast<size_t>(length));
}

int writeEveryByte(int fd, const char* data, size_t count) {
  size_t done = 0;
  while (done < count) {
    const ssize_t written = ::write(fd, data + done, count - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // Without this exit, a write that keeps taking nothing would loop forever.
    if (written == 0) return ENOSPC;
    done += static_cast<size_t>(written);
  }
  return 0;
}

}  // namespace scrivel::platform
