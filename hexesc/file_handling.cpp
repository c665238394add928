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

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void remove_temp_and_die(int sig) {
  if (g_temp_to_remove[0] != '\0') ::unlink(g_temp_to_remove);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  ::sigaction(sig, &dfl, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);
}

sigset_t ending_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kEndingSignals) sigaddset(&set, sig);
  return set;
}

/// Registers path for removal by the handler; called with the ending
/// signals held, so the handler never sees half a name.
bool watch_temp(const std::string& path) {
  if (path.size() >= sizeof g_temp_to_remove) return false;
  std::memcpy(g_temp_to_remove, path.c_str(), path.size() + 1);
  struct sigaction action {};
  action.sa_handler = remove_temp_and_die;
  action.sa_mask = ending_signals();
  for (int sig : kEndingSignals) {
    // A signal the caller has ignored (nohup, a background job) stays
    // ignored: it must not end the run now.
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &action, nullptr);
  }
  return true;
}

void unwatch_temp() {
  sigset_t set = ending_signals(), old;
  ::sigprocmask(SIG_BLOCK, &set, &old);
  g_temp_to_remove[0] = '\0';
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
}

/// Directory part of a path: "/" for a file in the root, "." for a bare
/// name.
std::string directory_of(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

/// Permission bits of a file created now.
unsigned new_file_mode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666u & ~static_cast<unsigned>(mask);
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

Replacement::~Replacement() {
  remove_temp();
}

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

  keep_owner_ = true;
  durable_ = true;
  return create_temp() ? Status::OK : Status::FAILED;
}

Replacement::Status Replacement::begin_output(const char* output_name, int input_fd) {
  struct stat link, st, in;
  if (::lstat(output_name, &link) != 0) {
    if (errno != ENOENT) {
      error_ = errno;
      return Status::FAILED;
    }
    // A new file. Its folder must exist: the temporary file goes there.
    target_ = output_name;
    mode_ = new_file_mode();
    return create_temp() ? Status::OK : Status::FAILED;
  }
  if (::stat(output_name, &st) != 0) {
    error_ = errno;  // a symbolic link that leads nowhere is not followed
    return Status::FAILED;
  }
  if (S_ISDIR(st.st_mode)) {
    error_ = EISDIR;
    return Status::FAILED;
  }
  if (!S_ISREG(st.st_mode)) {
    // A device or a FIFO is written as it is: it cannot be replaced.
    temp_fd_ = ::open(output_name, O_WRONLY | O_CLOEXEC);
    if (temp_fd_ < 0) {
      error_ = errno;
      return Status::FAILED;
    }
    direct_ = true;
    return Status::OK;
  }
  if (::fstat(input_fd, &in) == 0 && in.st_dev == st.st_dev && in.st_ino == st.st_ino) {
    error_ = EINVAL;  // the result would take the place of its own input
    return Status::FAILED;
  }
  // A file its owner may not write is read-only, also for root.
  if ((st.st_mode & S_IWUSR) == 0 || ::faccessat(AT_FDCWD, output_name, W_OK, AT_EACCESS) != 0) {
    error_ = EACCES;
    return Status::FAILED;
  }
  // The result is a new file of the caller's: only root may give it back
  // to another owner.
  if (::geteuid() != 0 && st.st_uid != ::geteuid()) {
    error_ = EPERM;
    return Status::FAILED;
  }
  char* resolved = ::realpath(output_name, nullptr);
  if (resolved == nullptr) {
    error_ = errno;
    return Status::FAILED;
  }
  target_ = resolved;
  std::free(resolved);
  mode_ = st.st_mode & 07777;
  uid_ = st.st_uid;
  gid_ = st.st_gid;
  keep_owner_ = true;
  return create_temp() ? Status::OK : Status::FAILED;
}

bool Replacement::create_temp() {
  // mkostemps creates the file with O_CREAT | O_EXCL: a fresh name, never
  // an existing file or a symbolic link. A signal that came between the
  // creation and the registration would leave the file behind, so the
  // ending signals wait until both are done.
  std::string pattern = directory_of(target_) + "/hexesc-XXXXXX.tmp";
  sigset_t set = ending_signals(), old;
  ::sigprocmask(SIG_BLOCK, &set, &old);
  temp_fd_ = ::mkostemps(pattern.data(), 4, O_CLOEXEC);
  bool ok = temp_fd_ >= 0;
  if (!ok) error_ = errno;
  if (ok && !watch_temp(pattern)) {
    ::unlink(pattern.c_str());
    ::close(temp_fd_);
    temp_fd_ = -1;
    error_ = ENAMETOOLONG;
    ok = false;
  }
  if (ok) temp_ = pattern;
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
  return ok;
}

bool Replacement::commit(OutStream& fout) {
  if (direct_) {
    temp_fd_ = -1;
    bool closed = fout.close();
    if (!closed) error_ = fout.error();
    return closed;
  }
  bool ok = fout.flush();
  int fd = fout.fd();
  // Owner and group first: a change of owner clears the set-user-ID and
  // set-group-ID bits, which the mode then puts back. Anyone but root owns
  // the old file already and keeps its group, which must be one of theirs.
  uid_t owner = ::geteuid() == 0 ? static_cast<uid_t>(uid_) : static_cast<uid_t>(-1);
  if (ok && keep_owner_ && ::fchown(fd, owner, gid_) != 0) ok = false;
  if (ok && ::fchmod(fd, mode_) != 0) ok = false;
  if (ok && durable_ && ::fsync(fd) != 0) ok = false;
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
  direct_ = false;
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
