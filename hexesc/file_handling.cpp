#include "hexesc/file_handling.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace hexesc {

namespace {

// The temporary file of the run, removed when a signal ends the program so
// that an interrupted conversion leaves nothing behind.
char g_temp_to_remove[PATH_MAX + 32];

extern "C" void remove_temp_and_die(int sig) {
  if (g_temp_to_remove[0] != '\0') ::unlink(g_temp_to_remove);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void watch_temp(const std::string& path) {
  if (path.size() >= sizeof g_temp_to_remove) return;
  std::memcpy(g_temp_to_remove, path.c_str(), path.size() + 1);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::signal(sig, remove_temp_and_die);
}

void unwatch_temp() { g_temp_to_remove[0] = '\0'; }

/// Directory part of an absolute path ("/" for a file in the root).
std::string directory_of(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

}  // namespace

int open_input(const char* name, bool in_place) {
  int fd = ::open(name, O_RDONLY | O_CLOEXEC | (in_place ? O_NONBLOCK : 0));
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    errno = EISDIR;
    return -1;
  }
  // Reads of a regular file never wait anyway; the flag only kept the open
  // itself from waiting, and the file is read as any other.
  if (in_place && S_ISREG(st.st_mode)) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

int open_named_output(const char* name, int input_fd) {
  struct stat in, out;
  if (::stat(name, &out) == 0 && S_ISREG(out.st_mode)) {
    if (::fstat(input_fd, &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
      errno = EINVAL;  // truncating the output would wipe out the input
      return -1;
    }
    // A file its owner may not write is read-only, also for root.
    if ((out.st_mode & S_IWUSR) == 0) {
      errno = EACCES;
      return -1;
    }
  }
  return ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

Replacement::~Replacement() { remove_temp(); }

Replacement::Status Replacement::begin(const char* input_name, int input_fd) {
  struct stat st;
  if (::fstat(input_fd, &st) != 0) {
    error_ = errno;
    return Status::FAILED;
  }
  if (!S_ISREG(st.st_mode)) return Status::NOT_REGULAR;
  if ((st.st_mode & S_IWUSR) == 0) return Status::READ_ONLY;
  mode_ = st.st_mode & 07777;
  uid_ = st.st_uid;
  gid_ = st.st_gid;

  // Replace the file itself, not a symbolic link that names it.
  char* resolved = ::realpath(input_name, nullptr);
  if (resolved == nullptr) {
    error_ = errno;
    return Status::FAILED;
  }
  target_ = resolved;
  std::free(resolved);
  // The rename needs only a writable folder; the file itself must be
  // writable too, or another user's file would be handed to the caller.
  if (::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) {
    error_ = errno;
    return Status::FAILED;
  }
  // The result is a new file of the caller's. Only root can give it back
  // to another owner; anyone else would take the file over.
  if (::geteuid() != 0 && st.st_uid != ::geteuid()) {
    error_ = EPERM;
    return Status::FAILED;
  }

  // mkostemps creates the file with O_CREAT | O_EXCL: a fresh name, never
  // an existing file or a symbolic link.
  std::string pattern = directory_of(target_) + "/hexesc-XXXXXX.tmp";
  temp_fd_ = ::mkostemps(pattern.data(), 4, O_CLOEXEC);
  if (temp_fd_ < 0) {
    error_ = errno;
    return Status::FAILED;
  }
  temp_ = pattern;
  watch_temp(temp_);
  return Status::OK;
}

bool Replacement::commit(OutStream& fout) {
  bool ok = fout.flush();
  int fd = fout.fd();
  // Owner and group first: a change of owner clears the set-user-ID and
  // set-group-ID bits, which the mode then puts back. Anyone but root owns
  // the input already and keeps its group, which must be one of theirs.
  uid_t owner = ::geteuid() == 0 ? static_cast<uid_t>(uid_) : static_cast<uid_t>(-1);
  if (ok && ::fchown(fd, owner, gid_) != 0) ok = false;
  if (ok && ::fchmod(fd, mode_) != 0) ok = false;
  if (ok && ::fsync(fd) != 0) ok = false;
  if (!ok) error_ = fout.failed() ? fout.error() : errno;
  temp_fd_ = -1;  // fout owns the descriptor and closes it
  if (!fout.close() && ok) {
    ok = false;
    error_ = fout.error();
  }
  if (ok && ::rename(temp_.c_str(), target_.c_str()) != 0) {
    ok = false;
    error_ = errno;
    failed_at_rename_ = true;
  }
  if (ok) {
    temp_.clear();
    unwatch_temp();
  } else {
    remove_temp();
  }
  return ok;
}

void Replacement::abandon(OutStream& fout) {
  temp_fd_ = -1;
  fout.close();
  remove_temp();
}

void Replacement::remove_temp() {
  if (temp_.empty()) return;
  ::unlink(temp_.c_str());
  temp_.clear();
  unwatch_temp();
}

}  // namespace hexesc
