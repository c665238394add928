#pragma once

#include <cstddef>

namespace scrivel::platform {

/// How many file descriptors each piece of work done ahead of its turn
/// (inputs opened ahead, outputs made before they are named) may hold open
/// at once: a share of what the process may open beyond what the run
/// itself needs, so that work done ahead never makes an open of the run
/// fail for lack of descriptors. 0 under a low limit: nothing is done
/// ahead then, and every file is opened at its turn as it always was.
/// Read from the limit once; at most `wanted`.
size_t descriptorsAheadFor(size_t wanted);

}  // namespace scrivel::platform
