#include "hexesc/worker_threads.h"

#include <pthread.h>
#include <sched.h>

#include <cstddef>

namespace hexesc {

namespace {

/// The stack of a work thread: many times what the deepest of them uses,
/// sanitizer builds included.
constexpr std::size_t kThreadStack = std::size_t{512} * 1024;

}  // namespace

bool several_processors() {
  static const bool several = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    // Unknown: taken as several, as threads then only cost a little.
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return true;
    return CPU_COUNT(&set) > 1;
  }();
  return several;
}

void use_small_thread_stacks() {
  // A failure leaves the default stacks: the threads still run.
  pthread_attr_t attr;
  if (::pthread_attr_init(&attr) != 0) return;
  if (::pthread_attr_setstacksize(&attr, kThreadStack) == 0) ::pthread_setattr_default_np(&attr);
  ::pthread_attr_destroy(&attr);
}

}  // namespace hexesc
