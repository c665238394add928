#include "scrivel/platform/output_commits.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "scrivel/platform/host_files.h"
#include "scrivel/platform/program_end.h"

namespace scrivel::platform {
namespace {

// The thread is woken when this many commits wait (or when the main thread
// needs them done): one wake-up for a batch rather than one per file.
constexpr size_t kBatch = 8;
// At most this many wait; the main thread waits for the half of them then.
constexpr size_t kMostQueued = 32;

struct Failure {
  ConsoleMark mark;
  std::string name;
  const char* what = "";
  int error = 0;
};

struct CommitThread {
  std::mutex lock;
  std::condition_variable workArrived;  // the thread waits on it
  std::condition_variable workDone;     // the main thread waits on it
  std::deque<OutputCommit> queue;
  bool busy = false;              // the thread is doing commits taken off the queue
  bool sleeping = false;          // the thread waits for work
  bool mainWaitsForRoom = false;  // the main thread waits for the queue to halve
  bool mainWaitsForAll = false;   // ... for every commit to be done
  bool stopping = false;
  bool failed = false;  // a commit failed: the thread does no more
  bool reported = false;
  Failure failure;
  std::vector<std::string> busyTargets;  // targetPath of each commit being done
  std::thread thread;
};

CommitThread& commits() {
  static CommitThread state;
  return state;
}

// Writes every byte; 0 or the error number.
int writeAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t written = ::write(fd, data.data() + done, data.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return ENOSPC;
    done += static_cast<size_t>(written);
  }
  return 0;
}

// Whether the output folders take unnamed files (O_TMPFILE): cleared for
// the rest of the run at the first one whose file system refuses them.
// Only the commit thread uses it.
bool unnamedFilesWork = true;

std::string folderOf(const std::string& hostPath) {
  const size_t slash = hostPath.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : hostPath.substr(0, slash);
}

// The quick form of a commit that makes a new file: the file is made
// without a name in its folder, written, and given its name once complete,
// so that the folder gains one entry instead of a temporary one added,
// renamed and removed. Nothing partial ever has a name, as with the
// temporary file. false when a step fails or the name is taken meanwhile:
// nothing of it is left then, and the ordinary steps are taken, which meet
// the same failure at their own step and report it as the main thread
// would (or, for a name taken behind the run's back, replace that file as
// the main thread's rename does).
bool commitUnnamed(const OutputCommit& commit) {
  if (!unnamedFilesWork || commit.replacesOld) return false;
  const std::string folder = folderOf(commit.targetPath);
  int fd = -1;
  do {
    fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) unnamedFilesWork = false;
    return false;
  }
  if (writeAll(fd, commit.data) != 0) {
    ::close(fd);
    return false;
  }
  if (const int error = linkUnnamedFile(fd, commit.targetPath); error != 0) {
    ::close(fd);
    // No /proc to name the descriptor by, or links refused here.
    if (error == ENOENT || error == EPERM || error == EOPNOTSUPP) unnamedFilesWork = false;
    return false;
  }
  if (::close(fd) != 0 && errno != EINTR) {
    // Where the ordinary steps fail to close, no file is left either.
    ::unlink(commit.targetPath.c_str());
    return false;
  }
  return true;
}

// The steps the main thread takes for a staged output, in its order and
// with its texts: create the temporary file, write, close, rename.
bool runCommit(OutputCommit& commit, Failure& failure) {
  if (commitUnnamed(commit)) return true;
  int fd = -1;
  for (int attempt = 0; attempt < 100; ++attempt) {
    fd = createRegisteredFile(commit.temporaryPath);
    if (fd >= 0 || errno != EEXIST) break;
    commit.temporaryPath = temporaryNameBeside(commit.targetPath);
  }
  if (fd < 0) {
    failure = {commit.created, commit.dosName, "creating", errno};
    return false;
  }
  if (const int error = writeAll(fd, commit.data); error != 0) {
    failure = {commit.closed, commit.dosName, "writing", error};
    return false;
  }
  if (::close(fd) != 0 && errno != EINTR) {
    failure = {commit.closed, commit.dosName, "closing", errno};
    return false;
  }
  if (commit.replacesOld) copyPermissions(commit.targetPath, commit.temporaryPath);
  if (::rename(commit.temporaryPath.c_str(), commit.targetPath.c_str()) != 0) {
    failure = {commit.finished, commit.finishedName, "renaming the finished file as", errno};
    return false;
  }
  keepOnFailure(commit.temporaryPath);
  return true;
}

void commitLoop() {
  CommitThread& state = commits();
  std::unique_lock<std::mutex> held(state.lock);
  for (;;) {
    while (state.queue.empty() && !state.stopping) {
      state.sleeping = true;
      state.workArrived.wait(held);
      state.sleeping = false;
    }
    if (state.queue.empty()) return;  // stopping, and nothing left
    // Every commit waiting, taken at once: the lock is held once per batch,
    // so that the main thread seldom finds it taken.
    std::deque<OutputCommit> batch;
    batch.swap(state.queue);
    state.busy = true;
    for (const OutputCommit& commit : batch) state.busyTargets.push_back(commit.targetPath);
    if (state.mainWaitsForRoom) state.workDone.notify_one();
    held.unlock();
    Failure failure;
    bool done = true;
    for (OutputCommit& commit : batch) {
      done = runCommit(commit, failure);
      if (!done) break;  // the later ones are never done
    }
    batch.clear();
    held.lock();
    state.busy = false;
    state.busyTargets.clear();
    if (!done) {
      // What the main thread would have done after this step it never did.
      state.failed = true;
      state.failure = std::move(failure);
      state.queue.clear();
    }
    const bool allDone = state.queue.empty();
    if ((state.mainWaitsForRoom && state.queue.size() <= kMostQueued / 2) ||
        (state.mainWaitsForAll && allDone)) {
      state.workDone.notify_one();
    }
  }
}

// The thread takes no signal: those that end the program are handled on
// the main thread, which removes the partial files.
void startThread(CommitThread& state) {
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  state.thread = std::thread(commitLoop);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace

bool queueOutputCommit(OutputCommit commit) {
  CommitThread& state = commits();
  if (!state.thread.joinable()) startThread(state);
  std::unique_lock<std::mutex> held(state.lock);
  if (state.failed) return false;  // the failure is to be reported now
  state.queue.push_back(std::move(commit));
  if (state.sleeping && state.queue.size() >= kBatch) state.workArrived.notify_one();
  if (state.queue.size() >= kMostQueued) {
    state.mainWaitsForRoom = true;
    if (state.sleeping) state.workArrived.notify_one();
    state.workDone.wait(held, [&] { return state.queue.size() <= kMostQueued / 2; });
    state.mainWaitsForRoom = false;
  }
  return !state.failed;
}

bool outputCommitsQueued() {
  CommitThread& state = commits();
  if (!state.thread.joinable()) return false;
  const std::lock_guard<std::mutex> held(state.lock);
  return !state.queue.empty() || state.busy || (state.failed && !state.reported);
}

bool outputCommitPending(std::string_view targetPath) {
  CommitThread& state = commits();
  if (!state.thread.joinable()) return false;
  const std::lock_guard<std::mutex> held(state.lock);
  for (const std::string& busyTarget : state.busyTargets)
    if (busyTarget == targetPath) return true;
  for (const OutputCommit& commit : state.queue)
    if (commit.targetPath == targetPath) return true;
  return false;
}

bool settleOutputCommits() {
  CommitThread& state = commits();
  if (!state.thread.joinable()) return false;
  std::unique_lock<std::mutex> held(state.lock);
  if (state.reported) return true;  // the failure being reported settles
  if (!state.queue.empty() || state.busy) {
    state.mainWaitsForAll = true;
    if (state.sleeping) state.workArrived.notify_one();
    state.workDone.wait(held, [&] { return state.queue.empty() && !state.busy; });
    state.mainWaitsForAll = false;
  }
  if (!state.failed) return false;
  state.reported = true;
  const Failure failure = state.failure;
  held.unlock();
  rollBackConsole(failure.mark);
  fatalFileError(failure.name, failure.what, failure.error);
}

void endOutputCommits() {
  CommitThread& state = commits();
  if (!state.thread.joinable()) return;
  {
    const std::lock_guard<std::mutex> held(state.lock);
    state.stopping = true;
    state.workArrived.notify_one();
  }
  state.thread.join();
  const std::lock_guard<std::mutex> held(state.lock);
  state.stopping = false;
  state.failed = false;
  state.reported = false;
  state.queue.clear();
}

}  // namespace scrivel::platform
