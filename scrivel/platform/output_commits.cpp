#include "scrivel/platform/output_commits.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "scrivel/platform/console.h"
#include "scrivel/platform/descriptor_budget.h"
#include "scrivel/platform/host_files.h"
#include "scrivel/platform/input_read_ahead.h"
#include "scrivel/platform/output_files.h"
#include "scrivel/platform/program_end.h"
#include "scrivel/platform/worker_threads.h"

namespace scrivel::platform {
namespace {

// Two threads share the work, in order: the first makes each new output
// as an unnamed file and writes it, the second gives the files their
// names (or takes every step of the commits the first could not do) and
// alone decides which is done and which failed. A thread is woken when
// this many commits wait for it (or when the main thread needs them done):
// one wake-up for a batch rather than one per file.
constexpr size_t kBatch = 8;
// At most this many wait; the main thread waits for the half of them then.
constexpr size_t kMostQueued = 32;

struct Failure {
  uint64_t mark = 0;
  std::string name;
  const char* what = "";
  int error = 0;
  bool madeFile = false;  // the temporary file was made under its hidden name
};

struct CommitThread {
  std::mutex lock;
  std::condition_variable workArrived;      // the first stage waits on it
  std::condition_variable readyArrived;     // the second stage waits on it
  std::condition_variable readyTaken;       // the first stage waits on it to hand over
  std::condition_variable workDone;         // the main thread waits on it
  std::deque<OutputCommit> queue;           // handed over, for the first stage
  std::deque<OutputCommit> ready;           // through the first stage, for the second
  size_t preparing = 0;                     // commits the first stage took off the queue
  std::deque<OutputCommit> preparingBatch;  // ... those commits
  bool busy = false;                        // the second stage is doing commits taken off ready
  bool preparerSleeps = false;              // the first stage waits for work
  bool sleeping = false;                    // the second stage waits for work
  bool preparerEnded = false;               // the first stage is gone (program end)
  bool mainWaitsForRoom = false;            // the main thread waits for the queues to halve
  bool mainWaitsForAll = false;             // ... for every commit to be done
  bool stopping = false;
  bool refused = false;  // the threads could not be started: commits are done on the main thread
  bool failed = false;   // a commit failed: the threads do no more
  bool reported = false;
  Failure failure;
  // The commits being done by the second stage; only their targetPath is
  // read meanwhile. The batches pass between the queues by swaps, so that
  // neither thread allocates for them: a thread cannot report a failed
  // allocation as the main thread would.
  std::deque<OutputCommit> busyBatch;
  bool preparerWaitsForRoom = false;  // the first stage waits for ready to be taken
  std::thread preparer;
  std::thread thread;
};

CommitThread& commits() {
  static CommitThread state;
  return state;
}

size_t waitingCommits(const CommitThread& state) {
  return state.queue.size() + state.ready.size() + state.preparing;
}

bool allCommitsDone(const CommitThread& state) {
  return state.queue.empty() && state.ready.empty() && state.preparing == 0 && !state.busy;
}

// Wakes the main thread when what it waits for has come (under the lock).
void tellMain(CommitThread& state) {
  if ((state.mainWaitsForRoom && waitingCommits(state) <= kMostQueued / 2) ||
      (state.mainWaitsForAll && allCommitsDone(state))) {
    state.workDone.notify_one();
  }
}

// Unnamed files made and not yet named or dropped: each holds a
// descriptor, and no more are made than the run can spare.
std::atomic<size_t> preparedOpen{0};

void closePrepared(OutputCommit& commit) {
  if (commit.preparedFd >= 0) {
    ::close(commit.preparedFd);
    preparedOpen.fetch_sub(1);
  }
  commit.preparedFd = -1;
}

// The quick form of a commit: the file is made without a name in its
// folder and written (the first stage, here), then given its name once
// complete (the second, linkPrepared), so that a new file's folder gains
// one entry instead of a temporary one added, renamed and removed. Nothing
// partial ever has a name, not even after a kill.
// When a step fails or the name is taken meanwhile, nothing of it is left,
// and the ordinary steps are taken, which meet the same failure at their
// own step and report it as the main thread would (or, for a name taken
// behind the run's back, replace that file as the main thread's rename
// does).
void prepareUnnamed(OutputCommit& commit) {
  // Past the spare descriptors the file is made at its naming instead.
  if (preparedOpen.load() >= descriptorsAheadFor(kMostQueued)) return;
  int fd = -1;
  try {
    fd = createUnnamedBeside(commit.targetPath, 0666);
  } catch (const std::bad_alloc&) {
    return;  // made by the ordinary steps
  }
  if (fd < 0) return;
  if (writeEveryByte(fd, commit.data.data(), commit.data.size()) != 0) {
    ::close(fd);
    return;
  }
  commit.preparedFd = fd;
  preparedOpen.fetch_add(1);
}

bool linkPrepared(OutputCommit& commit) {
  const int fd = commit.preparedFd;
  commit.preparedFd = -1;
  preparedOpen.fetch_sub(1);
  // The old file's permissions as it has them now, through the new file's
  // own descriptor.
  if (commit.replacesOld) applyPermissions(fd, permissionsOfEntry(commit.targetPath));
  const NameTaken taken = commit.replacesOld ? NameTaken::kYes : NameTaken::kMaybe;
  if (nameOutputFile(fd, true, {}, commit.targetPath, taken, true) != 0) {
    ::close(fd);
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
  if (commit.preparedFd >= 0 && linkPrepared(commit)) return true;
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
  if (const int error = writeEveryByte(fd, commit.data.data(), commit.data.size()); error != 0) {
    ::close(fd);
    failure = {commit.closed, commit.dosName, "writing", error, true};
    return false;
  }
  // The close reports what it reports; a copy of the descriptor names the
  // file and gives it its permissions.
  const int kept = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (kept < 0 || (::close(fd) != 0 && errno != EINTR)) {
    const int error = errno;
    if (kept >= 0) ::close(kept);
    failure = {commit.closed, commit.dosName, "closing", error, true};
    return false;
  }
  if (commit.replacesOld) applyPermissions(kept, permissionsOfEntry(commit.targetPath));
  const int error =
      nameOutputFile(kept, false, commit.temporaryPath, commit.targetPath, NameTaken::kMaybe, true);
  ::close(kept);
  if (error != 0) {
    // ENOENT: the hidden name no longer reaches this run's file.
    failure = {commit.finished, commit.finishedName, "renaming the finished file as", error,
               error != ENOENT};
    return false;
  }
  keepOnFailure(commit.temporaryPath);
  return true;
}

// A commit on the second stage. Without memory for one of its steps the
// files cannot be finished as the main thread would: a failure of that
// commit's creation, reported with the others.
bool commitBehind(OutputCommit& commit, Failure& failure) {
  try {
    return runCommit(commit, failure);
  } catch (const std::bad_alloc&) {
    closePrepared(commit);
    // Moved, not copied: nothing more is allocated.
    failure = {commit.created, std::move(commit.dosName), "creating", ENOMEM};
    return false;
  }
}

// A failed commit whose failure does not end the run: kept, and the
// partial file goes (an unnamed one went with its descriptor).
void keepCommitFailure(OutputCommit& commit, const Failure& failure) {
  if (failure.madeFile) ::unlink(commit.temporaryPath.c_str());
  keepOnFailure(commit.temporaryPath);
  reportWriteFailure(commit.failures, failure.name, failure.what, failure.error);
}

// The commits of a batch in order, until one fails that ends the run
// (failure gets it; the later ones are never done): false then. A failure
// kept for the caller lets the later ones go on.
bool commitBatch(std::deque<OutputCommit>& batch, Failure& failure) {
  bool done = true;
  for (OutputCommit& commit : batch) {
    if (!done) {
      closePrepared(commit);
      continue;
    }
    done = commitBehind(commit, failure);
    if (done || commit.failures.endsRun) continue;
    keepCommitFailure(commit, failure);
    done = true;
  }
  return done;
}

// The first stage: every commit waiting, taken off the queue at once.
void prepareLoop() {
  CommitThread& state = commits();
  std::unique_lock<std::mutex> held(state.lock);
  for (;;) {
    while (state.queue.empty() && !state.stopping) {
      state.preparerSleeps = true;
      state.workArrived.wait(held);
      state.preparerSleeps = false;
    }
    if (state.queue.empty()) {
      state.preparerEnded = true;
      state.readyArrived.notify_one();
      return;
    }
    std::deque<OutputCommit>& batch = state.preparingBatch;
    batch.swap(state.queue);
    state.preparing = batch.size();
    if (!state.failed) {
      // The batch is left as it stands meanwhile: only this thread changes
      // it, and only the descriptors of its commits.
      held.unlock();
      for (OutputCommit& commit : batch) prepareUnnamed(commit);
      held.lock();
    }
    // Handed over whole once the second stage has taken the last batch:
    // a swap, where adding to it would allocate.
    while (!state.ready.empty() && !state.failed) {
      state.preparerWaitsForRoom = true;
      state.readyTaken.wait(held);
      state.preparerWaitsForRoom = false;
    }
    state.preparing = 0;
    if (state.failed) {
      for (OutputCommit& commit : batch)
        closePrepared(commit);  // never named: gone with its descriptor
      batch.clear();
    } else {
      state.ready.swap(batch);
    }
    if (state.sleeping) state.readyArrived.notify_one();
    tellMain(state);
  }
}

// The second stage: every commit through the first one, in order.
void commitLoop() {
  CommitThread& state = commits();
  std::unique_lock<std::mutex> held(state.lock);
  for (;;) {
    while (state.ready.empty() && !(state.stopping && state.preparerEnded)) {
      state.sleeping = true;
      state.readyArrived.wait(held);
      state.sleeping = false;
    }
    if (state.ready.empty()) return;  // stopping, and nothing left
    // Every commit waiting, taken at once: the lock is held once per batch,
    // so that the main thread seldom finds it taken.
    std::deque<OutputCommit>& batch = state.busyBatch;
    batch.swap(state.ready);
    state.busy = true;
    if (state.preparerWaitsForRoom) state.readyTaken.notify_one();
    tellMain(state);
    held.unlock();
    Failure failure;
    const bool done = commitBatch(batch, failure);
    held.lock();
    batch.clear();
    state.busy = false;
    if (!done) {
      // What the main thread would have done after this step it never did.
      state.failed = true;
      state.failure = std::move(failure);
      state.queue.clear();
      for (OutputCommit& commit : state.ready) closePrepared(commit);
      state.ready.clear();
      if (state.preparerWaitsForRoom) state.readyTaken.notify_one();
    }
    tellMain(state);
  }
}

// The threads take no signal: those that end the program are handled on
// the main thread, which removes the partial files. false when either
// cannot be started (no memory for its stack, too many threads): the
// commits are then done on the main thread.
bool startThreads(CommitThread& state) {
  state.preparerEnded = false;
  try {
    state.preparer = startQuietThread(prepareLoop);
    state.thread = startQuietThread(commitLoop);
  } catch (const std::system_error&) {
    state.refused = true;
  }
  if (state.refused && state.preparer.joinable()) {
    {
      const std::lock_guard<std::mutex> held(state.lock);
      state.stopping = true;
      state.workArrived.notify_one();
    }
    state.preparer.join();
    state.stopping = false;
  }
  return !state.refused;
}

// A commit done at once on the main thread, at its moment; a failure is
// reported as the threads' would be.
void commitHere(OutputCommit& commit) {
  Failure failure;
  if (runCommit(commit, failure)) return;
  if (!commit.failures.endsRun) {
    keepCommitFailure(commit, failure);
    return;
  }
  cutConsoleBack(failure.mark);
  fatalFileError(failure.name, failure.what, failure.error);
}

}  // namespace

bool finishOutputBehind(OutputBehind commit) {
  CommitThread& state = commits();
  if (state.refused || (!state.thread.joinable() && !startThreads(state))) {
    commitHere(commit);
    return true;
  }
  std::unique_lock<std::mutex> held(state.lock);
  if (state.failed) return false;  // the failure is to be reported now
  try {
    state.queue.push_back(std::move(commit));
  } catch (const std::bad_alloc&) {
    // No room in the queue (the commit is left as it was): the earlier
    // ones are done first, then this one here.
    held.unlock();
    settleOutputsBehind();
    commitHere(commit);
    return true;
  }
  if (state.preparerSleeps && state.queue.size() >= kBatch) state.workArrived.notify_one();
  if (waitingCommits(state) >= kMostQueued) {
    state.mainWaitsForRoom = true;
    if (state.preparerSleeps) state.workArrived.notify_one();
    if (state.sleeping && !state.ready.empty()) state.readyArrived.notify_one();
    state.workDone.wait(held, [&] { return waitingCommits(state) <= kMostQueued / 2; });
    state.mainWaitsForRoom = false;
  }
  return !state.failed;
}

bool outputsBehindPending() {
  CommitThread& state = commits();
  if (!state.thread.joinable()) return false;
  const std::lock_guard<std::mutex> held(state.lock);
  return !allCommitsDone(state) || (state.failed && !state.reported);
}

bool outputBehindPendingOn(std::string_view hostPath) {
  CommitThread& state = commits();
  if (!state.thread.joinable()) return false;
  const std::lock_guard<std::mutex> held(state.lock);
  for (const std::deque<OutputCommit>* waiting :
       {&state.preparingBatch, &state.busyBatch, &state.queue, &state.ready}) {
    for (const OutputCommit& commit : *waiting)
      if (commit.targetPath == hostPath) return true;
  }
  return false;
}

bool settleOutputsBehind() {
  CommitThread& state = commits();
  if (!state.thread.joinable()) return false;
  std::unique_lock<std::mutex> held(state.lock);
  if (state.reported) return true;  // the failure being reported settles
  if (!allCommitsDone(state)) {
    state.mainWaitsForAll = true;
    if (state.preparerSleeps && !state.queue.empty()) state.workArrived.notify_one();
    if (state.sleeping && !state.ready.empty()) state.readyArrived.notify_one();
    state.workDone.wait(held, [&] { return allCommitsDone(state); });
    state.mainWaitsForAll = false;
  }
  if (!state.failed) return false;
  state.reported = true;
  const Failure failure = state.failure;
  held.unlock();
  cutConsoleBack(failure.mark);
  fatalFileError(failure.name, failure.what, failure.error);
}

void endOutputCommits() {
  CommitThread& state = commits();
  if (!state.thread.joinable()) return;
  {
    const std::lock_guard<std::mutex> held(state.lock);
    state.stopping = true;
    state.workArrived.notify_one();
    state.readyArrived.notify_one();
  }
  state.preparer.join();
  state.thread.join();
  const std::lock_guard<std::mutex> held(state.lock);
  state.stopping = false;
  state.failed = false;
  state.reported = false;
  state.queue.clear();
  for (OutputCommit& commit : state.ready) closePrepared(commit);
  state.ready.clear();
}

void endFileWork() {
  stopWritingBehind();
  endOutputCommits();
  endInputReadAhead();
}

}  // namespace scrivel::platform
