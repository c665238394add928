#include "scrivel/platform/input_read_ahead.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <pthread.h>
#include <signal.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace scrivel::platform {
namespace {

enum class State { kAsked, kReading, kRead, kFailed };

struct Entry {
  std::string hostPath;
  State state = State::kAsked;
  InputReadAhead input;
};

struct ReaderThread {
  std::mutex lock;
  std::condition_variable asked;  // the thread waits on it
  std::condition_variable read;   // the main thread waits on it for a file being read
  // In the order of the turns; the thread takes the first entry asked for.
  std::deque<std::unique_ptr<Entry>> entries;
  bool stopping = false;
  bool sleeping = false;   // the thread waits for files to be asked for
  bool mainWaits = false;  // the main thread waits for a file being read
  std::thread thread;
};

ReaderThread& reader() {
  static ReaderThread state;
  return state;
}

void closeEntry(Entry& entry) {
  if (entry.input.fd >= 0) ::close(entry.input.fd);
  entry.input.fd = -1;
}

// Whether a file whose entry last changed at changed was left alone since
// the clock read tick: then any change from tick on gives it another
// change time. The file system's times come from the same coarse clock,
// cut to whole seconds where it keeps no more (every part of a second 0).
bool changedBefore(const struct timespec& changed, const struct timespec& tick) {
  if (changed.tv_nsec == 0) return changed.tv_sec < tick.tv_sec;
  return changed.tv_sec < tick.tv_sec ||
         (changed.tv_sec == tick.tv_sec && changed.tv_nsec < tick.tv_nsec);
}

// Opens and reads one file as the main thread would (no blocking on a FIFO,
// links followed): true when it is a regular file, small enough, changed
// before this read began, and every byte its length promises was read.
bool readWhole(const std::string& hostPath, InputReadAhead& input) {
  struct timespec tick {};
  if (::clock_gettime(CLOCK_REALTIME_COARSE, &tick) != 0) return false;
  int fd = -1;
  do {
    fd = ::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  input.fd = fd;
  if (::fstat(fd, &input.opened) != 0 || !S_ISREG(input.opened.st_mode) ||
      input.opened.st_size < 0 || static_cast<size_t>(input.opened.st_size) > kReadAheadLargest ||
      !changedBefore(input.opened.st_ctim, tick)) {
    return false;
  }
  input.data.resize(static_cast<size_t>(input.opened.st_size));
  size_t done = 0;
  while (done < input.data.size()) {
    const ssize_t got = ::read(fd, input.data.data() + done, input.data.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;  // shorter than its length, or unreadable
    done += static_cast<size_t>(got);
  }
  return true;
}

void readLoop() {
  ReaderThread& state = reader();
  std::unique_lock<std::mutex> held(state.lock);
  for (;;) {
    Entry* next = nullptr;
    for (auto& entry : state.entries) {
      if (entry->state == State::kAsked) {
        next = entry.get();
        break;
      }
    }
    if (next == nullptr) {
      if (state.stopping) return;
      state.sleeping = true;
      state.asked.wait(held);
      state.sleeping = false;
      continue;
    }
    next->state = State::kReading;
    // The entry stays where it is while it is read: only this thread
    // removes an entry being read (the main thread waits for it).
    held.unlock();
    const bool whole = readWhole(next->hostPath, next->input);
    held.lock();
    next->state = whole ? State::kRead : State::kFailed;
    if (!whole) closeEntry(*next);
    if (state.mainWaits) state.read.notify_all();
  }
}

// The thread takes no signal: those that end the program are handled on
// the main thread.
void startThread(ReaderThread& state) {
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  state.thread = std::thread(readLoop);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

// Drops the entries before end that are not being read (under the lock).
void dropBefore(ReaderThread& state, size_t end) {
  size_t kept = 0;
  for (size_t i = 0; i < state.entries.size(); ++i) {
    Entry& entry = *state.entries[i];
    if (i < end && entry.state != State::kReading) {
      closeEntry(entry);
      continue;
    }
    state.entries[kept++] = std::move(state.entries[i]);
  }
  state.entries.resize(kept);
}

// The file read ahead is the one the check at its turn found: the same
// entry, and neither its length nor its change times moved since.
bool sameAsChecked(const struct stat& opened, const HostFileId& checked) {
  return checked.known && checked.stamped &&
         checked.device == static_cast<uint64_t>(opened.st_dev) &&
         checked.inode == static_cast<uint64_t>(opened.st_ino) &&
         checked.size == static_cast<int64_t>(opened.st_size) &&
         checked.modifiedSeconds == static_cast<int64_t>(opened.st_mtim.tv_sec) &&
         checked.modifiedNanoseconds == static_cast<int64_t>(opened.st_mtim.tv_nsec) &&
         checked.changedSeconds == static_cast<int64_t>(opened.st_ctim.tv_sec) &&
         checked.changedNanoseconds == static_cast<int64_t>(opened.st_ctim.tv_nsec);
}

}  // namespace

bool readAheadServesFolder(const std::string& hostDirectory) {
  struct statfs system {};
  if (::statfs(hostDirectory.c_str(), &system) != 0) return false;
  // ext2 and ext3 give the magic number of ext4.
  switch (static_cast<unsigned long>(system.f_type)) {  // NOLINT(google-runtime-int): statfs's type
    case EXT4_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
      return true;
    default:
      return false;
  }
}

void readInputsAhead(std::vector<std::string> hostPaths) {
  if (hostPaths.empty()) return;
  ReaderThread& state = reader();
  if (!state.thread.joinable()) startThread(state);
  const std::lock_guard<std::mutex> held(state.lock);
  for (std::string& path : hostPaths) {
    auto entry = std::make_unique<Entry>();
    entry->hostPath = std::move(path);
    state.entries.push_back(std::move(entry));
  }
  if (state.sleeping) state.asked.notify_one();
}

bool takeInputReadAhead(const std::string& hostPath, const HostFileId& checked,
                        InputReadAhead& taken) {
  ReaderThread& state = reader();
  if (!state.thread.joinable()) return false;
  std::unique_lock<std::mutex> held(state.lock);
  size_t at = 0;
  while (at < state.entries.size() && state.entries[at]->hostPath != hostPath) ++at;
  if (at == state.entries.size()) return false;
  dropBefore(state, at);
  // Where it stands now: entries being read before it were kept.
  auto found = state.entries.begin();
  while ((*found)->hostPath != hostPath) ++found;
  Entry& entry = **found;
  if (entry.state == State::kReading) {
    state.mainWaits = true;
    state.read.wait(held, [&] { return entry.state != State::kReading; });
    state.mainWaits = false;
  }
  const bool usable = entry.state == State::kRead && sameAsChecked(entry.input.opened, checked);
  if (usable) {
    taken = std::move(entry.input);
    entry.input.fd = -1;
  } else {
    // Not begun yet (the caller is as quick), failed, or another file now.
    closeEntry(entry);
  }
  state.entries.erase(found);
  return usable;
}

void waitForInputsReadAhead() {
  ReaderThread& state = reader();
  if (!state.thread.joinable()) return;
  std::unique_lock<std::mutex> held(state.lock);
  auto pending = [&] {
    for (const auto& entry : state.entries) {
      if (entry->state == State::kAsked || entry->state == State::kReading) return true;
    }
    return false;
  };
  state.mainWaits = true;
  state.read.wait(held, [&] { return !pending(); });
  state.mainWaits = false;
}

void dropInputsReadAhead() {
  ReaderThread& state = reader();
  if (!state.thread.joinable()) return;
  const std::lock_guard<std::mutex> held(state.lock);
  dropBefore(state, state.entries.size());
}

void endInputReadAhead() {
  ReaderThread& state = reader();
  if (!state.thread.joinable()) return;
  {
    const std::lock_guard<std::mutex> held(state.lock);
    // Nothing more is read: only a file being read is finished.
    for (auto& entry : state.entries) {
      if (entry->state == State::kAsked) entry->state = State::kFailed;
    }
    state.stopping = true;
    state.asked.notify_one();
  }
  state.thread.join();
  const std::lock_guard<std::mutex> held(state.lock);
  for (auto& entry : state.entries) closeEntry(*entry);
  state.entries.clear();
  state.stopping = false;
}

}  // namespace scrivel::platform
