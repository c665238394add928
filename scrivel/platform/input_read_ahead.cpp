#include "scrivel/platform/input_read_ahead.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "scrivel/platform/file_work.h"
#include "scrivel/platform/worker_threads.h"

namespace scrivel::platform {
namespace {

enum class State { kAsked, kOpening, kOpened, kFailed };

struct Entry {
  std::string hostPath;
  State state = State::kAsked;
  InputReadAhead input;
};

struct ReaderThread {
  std::mutex lock;
  std::condition_variable asked;   // the thread waits on it
  std::condition_variable opened;  // the main thread waits on it for a file being opened
  // In the order of the turns; the thread takes the first entry asked for.
  std::deque<std::unique_ptr<Entry>> entries;
  bool stopping = false;
  bool sleeping = false;   // the thread waits for files to be asked for
  bool mainWaits = false;  // the main thread waits for a file being opened
  bool refused = false;    // the thread could not be started: nothing is done ahead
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

// Opens one file as the main thread would (no blocking on a FIFO, links
// followed) and asks for its bytes to be read into the cache: true when it
// is a regular file small enough to be opened ahead. The bytes themselves
// are read at its turn.
bool openAhead(const std::string& hostPath, InputReadAhead& input) {
  int fd = -1;
  do {
    fd = ::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  input.fd = fd;
  if (::fstat(fd, &input.opened) != 0 || !S_ISREG(input.opened.st_mode) ||
      input.opened.st_size < 0 || static_cast<size_t>(input.opened.st_size) > kReadAheadLargest) {
    return false;
  }
  // Only a hint: whatever it gives, the turn reads the file.
  if (input.opened.st_size > 0) ::posix_fadvise(fd, 0, input.opened.st_size, POSIX_FADV_WILLNEED);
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
    next->state = State::kOpening;
    // The entry stays where it is while it is opened: only this thread
    // removes an entry being opened (the main thread waits for it).
    held.unlock();
    const bool opened = openAhead(next->hostPath, next->input);
    held.lock();
    next->state = opened ? State::kOpened : State::kFailed;
    if (!opened) closeEntry(*next);
    if (state.mainWaits) state.opened.notify_all();
  }
}

// The thread takes no signal: those that end the program are handled on
// the main thread. false when it cannot be started (no memory for its
// stack, too many threads): every file is then opened at its turn.
bool startThread(ReaderThread& state) {
  try {
    state.thread = startQuietThread(readLoop);
  } catch (const std::system_error&) {
    state.refused = true;
  }
  return !state.refused;
}

// Drops the entries before end that are not being read (under the lock).
void dropBefore(ReaderThread& state, size_t end) {
  size_t kept = 0;
  for (size_t i = 0; i < state.entries.size(); ++i) {
    Entry& entry = *state.entries[i];
    if (i < end && entry.state != State::kOpening) {
      closeEntry(entry);
      continue;
    }
    state.entries[kept++] = std::move(state.entries[i]);
  }
  state.entries.resize(kept);
}

// The file opened ahead is the one the check at its turn found: the same
// entry. What it holds is read now, so any change before the turn is seen.
bool sameAsChecked(const struct stat& opened, const HostFileId& checked) {
  return checked.known && checked.device == static_cast<uint64_t>(opened.st_dev) &&
         checked.inode == static_cast<uint64_t>(opened.st_ino);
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
  if (state.refused || (!state.thread.joinable() && !startThread(state))) return;
  const std::lock_guard<std::mutex> held(state.lock);
  try {
    for (std::string& path : hostPaths) {
      auto entry = std::make_unique<Entry>();
      entry->hostPath = std::move(path);
      state.entries.push_back(std::move(entry));
    }
  } catch (const std::bad_alloc&) {
    // The files not asked for are opened at their turn.
  }
  if (state.sleeping) state.asked.notify_one();
}

// Files asked for before hostPath are dropped: their turn is past.
bool takeInputOpenedAhead(const std::string& hostPath, const HostFileId& checked, int& fd,
                          struct stat& opened) {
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
  if (entry.state == State::kOpening) {
    state.mainWaits = true;
    state.opened.wait(held, [&] { return entry.state != State::kOpening; });
    state.mainWaits = false;
  }
  const bool usable = entry.state == State::kOpened && sameAsChecked(entry.input.opened, checked);
  if (usable) {
    fd = entry.input.fd;
    opened = entry.input.opened;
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
      if (entry->state == State::kAsked || entry->state == State::kOpening) return true;
    }
    return false;
  };
  state.mainWaits = true;
  state.opened.wait(held, [&] { return !pending(); });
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
