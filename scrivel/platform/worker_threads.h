#pragma once
// Threads that do work for the main thread, which alone takes signals.

#include <functional>
#include <thread>

namespace scrivel::platform {

/// A thread running work that takes no signal: an ending signal reaches
/// the main thread, which removes its files and ends the program. Throws
/// std::system_error as std::thread does when the thread cannot be made
/// (the caller does the work itself then).
std::thread startQuietThread(std::function<void()> work);

/// Processors this process may run on (at least 1).
int processorsAvailable();

}  // namespace scrivel::platform
