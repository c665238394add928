#include "scrivel/platform/worker_threads.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <cstddef>
#include <utility>

namespace scrivel::platform {
namespace {

// The threads of both layers keep little on their stacks: each gets this
// much address space rather than the main thread's stack limit (8 MB by
// default), so that a run under a small address-space limit (ulimit -v)
// still starts them.
constexpr size_t kThreadStack = size_t{1} << 20;

const bool smallStacks = [] {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  const bool set = pthread_attr_setstacksize(&attributes, kThreadStack) == 0 &&
                   pthread_setattr_default_np(&attributes) == 0;
  pthread_attr_destroy(&attributes);
  return set;
}();

}  // namespace

std::thread startQuietThread(std::function<void()> work) {
  (void)smallStacks;
  // The new thread inherits the mask in force while it is made.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  std::thread thread;
  try {
    thread = std::thread(std::move(work));
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    throw;
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return thread;
}

int processorsAvailable() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int count = CPU_COUNT(&set);
  return count > 0 ? count : 1;
}

}  // namespace scrivel::platform
