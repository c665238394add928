#include "scrivel/platform/worker_threads.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <utility>

namespace scrivel::platform {

std::thread startQuietThread(std::function<void()> work) {
  // The new thread inherits the mask in force while it is made.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  std::thread thread(std::move(work));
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
