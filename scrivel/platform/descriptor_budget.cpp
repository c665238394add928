#include "scrivel/platform/descriptor_budget.h"

#include <sys/resource.h>

#include <algorithm>

namespace scrivel::platform {
namespace {

// What the run opens at its turn: the standard streams and those it was
// handed, the input, the output, a report, an init or lookup file, a
// folder being listed, with room to spare.
constexpr rlim_t kKeptForTheRun = 64;

// The two kinds of work done ahead share what is left.
constexpr rlim_t kShares = 2;

size_t spareShare() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur == RLIM_INFINITY) return static_cast<size_t>(-1);
  if (limit.rlim_cur <= kKeptForTheRun) return 0;
  return static_cast<size_t>((limit.rlim_cur - kKeptForTheRun) / kShares);
}

}  // namespace

size_t descriptorsAheadFor(size_t wanted) {
  static const size_t share = spareShare();
  return std::min(wanted, share);
}

}  // namespace scrivel::platform
