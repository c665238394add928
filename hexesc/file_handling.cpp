#include "hexesc/file_handling.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

namespace hexesc {

namespace {

// The named temporary file of the run, removed when a signal ends the
// program so that an interrupted conversion leaves nothing behind: its
// name in the folder g_temp_dir (a descriptor).
char g_temp_to_remove[NAME_MAX + 1];
int g_temp_dir = -1;

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

/// Symbolic links followed from one name, at most (as the kernel does).
constexpr int kMostLinks = 40;

extern "C" void remove_temp_and_die(int sig) {
  if (g_temp_to_remove[0] != '\0') ::unlinkat(g_temp_dir, g_temp_to_remove, 0);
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

/// The ending signals held for the life of the object.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld() {
    sigset_t set = ending_signals();
    ::sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~EndingSignalsHeld() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  sigset_t old_;
};

/// Registers name in the folder dir_fd for removal by the handler; called
/// with the ending signals held, so the handler never sees half a name.
void watch_temp(int dir_fd, const std::string& name) {
  std::memcpy(g_temp_to_remove, name.c_str(), name.size() + 1);
  g_temp_dir = dir_fd;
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
}

void unwatch_temp() {
  EndingSignalsHeld held;
  g_temp_to_remove[0] = '\0';
}

/// Splits a path into its folder ("/" for a file in the root, "." for a
/// bare name) and the name in it ("." where the path ends in a slash).
void split_path(const std::string& path, std::string& folder, std::string& name) {
  auto slash = path.rfind('/');
  folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty()) name = ".";
}

/// Permission bits of a file created now.
unsigned new_file_mode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666u & ~static_cast<unsigned>(mask);
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

/// True when users other than the caller may change the entries of the
/// folder dir_fd: its group or everyone may write it, or it belongs to
/// someone else (who may write it or make it writable at any time).
bool others_may_write(int dir_fd) {
  struct stat st;
  if (::fstat(dir_fd, &st) != 0) return true;
  return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0 || st.st_uid != ::geteuid();
}

/// A name for a temporary file that no other run is likely to be using.
std::string temp_name() {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::uint64_t bits = 0;
  if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    bits = static_cast<std::uint64_t>(now.tv_nsec) * 2654435761u ^
           static_cast<std::uint64_t>(::getpid()) << 32;
  }
  std::string name = "hexesc-XXXXXX.tmp";
  for (int i = 7; i < 13; ++i) {
    name[static_cast<std::size_t>(i)] = kLetters[bits % (sizeof kLetters - 1)];
    bits /= sizeof kLetters - 1;
  }
  return name;
}

/// How often a fresh temporary name is tried before giving up.
constexpr int kNameTries = 100;

/// The path under /proc through which the unnamed file fd is linked in.
std::string proc_path(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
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
  // fd() belongs to the OutStream that writes it.
  if (anchor_fd_ >= 0) ::close(anchor_fd_);
  if (dir_fd_ >= 0) ::close(dir_fd_);
}

Replacement::Status Replacement::locate(const char* name, struct stat& st, bool& exists) {
  std::string folder;
  split_path(name, folder, base_);
  exists = false;
  dir_fd_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd_ < 0) {
    error_ = errno;
    return Status::FAILED;
  }
  for (int links = 0;; ++links) {
    if (::fstatat(dir_fd_, base_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      error_ = errno;
      // No file: a new output, unless a link led here (it is not followed
      // to create a file wherever it points).
      return errno == ENOENT && links == 0 ? Status::OK : Status::FAILED;
    }
    const bool shared = others_may_write(dir_fd_);
    if (!S_ISLNK(st.st_mode)) {
      if (shared && !S_ISDIR(st.st_mode) && st.st_nlink > 1 && st.st_uid != ::geteuid())
        return Status::FOREIGN_LINK;
      exists = true;
      return Status::OK;
    }
    if (links == kMostLinks) {
      error_ = ELOOP;
      return Status::FAILED;
    }
    Status stop = Status::OK;
    if (!follow_link(shared, stop)) return stop;
  }
}

bool Replacement::follow_link(bool shared, Status& stop) {
  // The link itself is opened, so that its owner and its text are those
  // of one and the same link.
  int link_fd = ::openat(dir_fd_, base_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  struct stat link;
  if (link_fd < 0 || ::fstat(link_fd, &link) != 0) {
    error_ = errno;
    if (link_fd >= 0) ::close(link_fd);
    stop = Status::FAILED;
    return false;
  }
  if (!S_ISLNK(link.st_mode)) {  // replaced meanwhile: look again
    ::close(link_fd);
    return true;
  }
  if (shared && link.st_uid != ::geteuid()) {
    ::close(link_fd);
    stop = Status::FOREIGN_LINK;
    return false;
  }
  std::string text;
  bool read = read_link_text(link_fd, text);
  ::close(link_fd);
  if (!read) {
    stop = Status::FAILED;
    return false;
  }
  // The link's text is read from the folder it lies in.
  std::string folder;
  split_path(text, folder, base_);
  int next = ::openat(dir_fd_, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (next < 0) {
    error_ = errno;
    stop = Status::FAILED;
    return false;
  }
  ::close(dir_fd_);
  dir_fd_ = next;
  return true;
}

bool Replacement::read_link_text(int link_fd, std::string& text) {
  text.assign(PATH_MAX, '\0');
  ssize_t size = ::readlinkat(link_fd, "", text.data(), text.size());
  if (size < 0 || static_cast<std::size_t>(size) >= text.size()) {
    error_ = size < 0 ? errno : ENAMETOOLONG;
    return false;
  }
  text.resize(static_cast<std::size_t>(size));
  return true;
}

Replacement::Status Replacement::begin(const char* input_name, int input_fd) {
  struct stat in, st;
  if (::fstat(input_fd, &in) != 0) {
    error_ = errno;
    return Status::FAILED;
  }
  bool exists = false;
  Status found = locate(input_name, st, exists);
  if (found == Status::FOREIGN_LINK) return found;
  if (!S_ISREG(in.st_mode)) return Status::NOT_REGULAR;
  if ((in.st_mode & S_IWUSR) == 0) return Status::READ_ONLY;
  if (found != Status::OK) return found;
  // The name must still lead to the file read: its result takes that
  // file's place and gets its owner and mode.
  if (!exists || !same_file(st, in)) {
    error_ = exists ? EAGAIN : ENOENT;
    return Status::FAILED;
  }
  mode_ = st.st_mode & 07777;
  uid_ = st.st_uid;
  gid_ = st.st_gid;
  existed_ = true;
  // The new file needs only a writable folder; the file itself must be
  // writable too, or another user's file would be handed to the caller.
  if (::faccessat(dir_fd_, base_.c_str(), W_OK, AT_EACCESS) != 0) {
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
  struct stat st, in;
  bool exists = false;
  Status found = locate(output_name, st, exists);
  if (found != Status::OK) return found;
  if (!exists) {
    // A new file. Its folder must exist: the new file is made there.
    mode_ = new_file_mode();
    return create_temp() ? Status::OK : Status::FAILED;
  }
  existed_ = true;
  if (S_ISDIR(st.st_mode)) {
    error_ = EISDIR;
    return Status::FAILED;
  }
  if (!S_ISREG(st.st_mode)) {
    // A device or a FIFO is written as it is: it cannot be replaced. It is
    // opened by the entry found, never through a link put there since.
    temp_fd_ = ::openat(dir_fd_, base_.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat opened;
    if (temp_fd_ >= 0 && (::fstat(temp_fd_, &opened) != 0 || !same_file(opened, st))) {
      ::close(temp_fd_);
      temp_fd_ = -1;
      errno = EAGAIN;
    }
    if (temp_fd_ < 0) {
      error_ = errno;
      return Status::FAILED;
    }
    direct_ = true;
    return Status::OK;
  }
  if (::fstat(input_fd, &in) == 0 && same_file(in, st)) {
    error_ = EINVAL;  // the result would take the place of its own input
    return Status::FAILED;
  }
  // A file its owner may not write is read-only, also for root.
  if ((st.st_mode & S_IWUSR) == 0 || ::faccessat(dir_fd_, base_.c_str(), W_OK, AT_EACCESS) != 0) {
    error_ = EACCES;
    return Status::FAILED;
  }
  // The result is a new file of the caller's: only root may give it back
  // to another owner.
  if (::geteuid() != 0 && st.st_uid != ::geteuid()) {
    error_ = EPERM;
    return Status::FAILED;
  }
  mode_ = st.st_mode & 07777;
  uid_ = st.st_uid;
  gid_ = st.st_gid;
  keep_owner_ = true;
  return create_temp() ? Status::OK : Status::FAILED;
}

bool Replacement::create_temp() {
  // A signal that came between the creation of a named file and its
  // registration would leave the file behind, so the ending signals wait
  // until both are done.
  EndingSignalsHeld held;
  // Unnamed first: nothing to remove, whatever ends the run. It can be
  // linked in later through /proc, or by root from its descriptor alone.
  temp_fd_ = ::openat(dir_fd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (temp_fd_ >= 0 && ::geteuid() != 0 && ::access(proc_path(temp_fd_).c_str(), F_OK) != 0) {
    ::close(temp_fd_);
    temp_fd_ = -1;
  }
  unnamed_ = temp_fd_ >= 0;
  // Where the file system makes no unnamed files: a fresh name, created
  // with O_EXCL (never an existing file, never through a link).
  for (int tries = 0; temp_fd_ < 0 && tries < kNameTries; ++tries) {
    std::string name = temp_name();
    temp_fd_ =
        ::openat(dir_fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (temp_fd_ >= 0) {
      temp_ = name;
      watch_temp(dir_fd_, temp_);
    } else if (errno != EEXIST) {
      break;
    }
  }
  if (temp_fd_ < 0) {
    error_ = errno;
    return false;
  }
  // The OutStream closes fd(); this one stays until the file has its place.
  anchor_fd_ = ::fcntl(temp_fd_, F_DUPFD_CLOEXEC, 0);
  if (anchor_fd_ < 0) {
    error_ = errno;
    remove_temp();
    ::close(temp_fd_);
    temp_fd_ = -1;
    return false;
  }
  return true;
}

bool Replacement::link_unnamed(const std::string& name) const {
  if (::linkat(AT_FDCWD, proc_path(anchor_fd_).c_str(), dir_fd_, name.c_str(), AT_SYMLINK_FOLLOW) ==
      0)
    return true;
  if (errno == EEXIST) return false;
  return ::linkat(anchor_fd_, "", dir_fd_, name.c_str(), AT_EMPTY_PATH) == 0;
}

bool Replacement::name_temp() {
  if (temp_.empty()) {
    for (int tries = 0; tries < kNameTries; ++tries) {
      std::string name = temp_name();
      if (link_unnamed(name)) {
        temp_ = name;
        watch_temp(dir_fd_, temp_);
        break;
      }
      if (errno != EEXIST) return false;
    }
    if (temp_.empty()) return false;
  }
  // In a folder others may write, the name could lead elsewhere by now:
  // such a file is not ours to move, nor to remove.
  struct stat named, ours;
  if (::fstatat(dir_fd_, temp_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
      ::fstat(anchor_fd_, &ours) != 0 || !same_file(named, ours)) {
    temp_.clear();
    unwatch_temp();
    errno = EAGAIN;
    return false;
  }
  return true;
}

bool Replacement::put_in_place() {
  EndingSignalsHeld held;
  // A new output is linked in under its name at once: the link never
  // replaces what another run may have made there meanwhile.
  if (unnamed_ && !existed_) {
    if (link_unnamed(base_)) return true;
    if (errno != EEXIST) return false;
  }
  if (!name_temp()) return false;
  if (::renameat(dir_fd_, temp_.c_str(), dir_fd_, base_.c_str()) != 0) return false;
  temp_.clear();
  unwatch_temp();
  // The rename moved what the temporary name held at that moment: it must
  // have been this file.
  struct stat named, ours;
  if (::fstatat(dir_fd_, base_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
      ::fstat(anchor_fd_, &ours) != 0 || !same_file(named, ours)) {
    errno = EAGAIN;
    return false;
  }
  return true;
}

bool Replacement::commit(OutStream& fout) {
  if (direct_) {
    temp_fd_ = -1;
    bool closed = fout.close();
    if (!closed) error_ = fout.error();
    return closed;
  }
  bool ok = fout.flush();
  // Owner and group first: a change of owner clears the set-user-ID and
  // set-group-ID bits, which the mode then puts back. Anyone but root owns
  // the old file already and keeps its group, which must be one of theirs.
  uid_t owner = ::geteuid() == 0 ? static_cast<uid_t>(uid_) : static_cast<uid_t>(-1);
  if (ok && keep_owner_ && ::fchown(anchor_fd_, owner, gid_) != 0) ok = false;
  if (ok && ::fchmod(anchor_fd_, mode_) != 0) ok = false;
  if (ok && durable_ && ::fsync(anchor_fd_) != 0) ok = false;
  if (!ok) error_ = fout.failed() ? fout.error() : errno;
  temp_fd_ = -1;  // fout owns the descriptor and closes it
  if (!fout.close() && ok) {
    ok = false;
    error_ = fout.error();
  }
  if (ok && !put_in_place()) {
    ok = false;
    error_ = errno;
    failed_at_rename_ = true;
  }
  if (!ok) remove_temp();
  ::close(anchor_fd_);
  anchor_fd_ = -1;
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
  ::unlinkat(dir_fd_, temp_.c_str(), 0);
  temp_.clear();
  unwatch_temp();
}

}  // namespace hexesc
