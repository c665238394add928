#pragma once
// Threads that do work for the main thread, which alone takes signals.

#include <functional>
#include <thread>

namespace scrivel::platform {

/// A thread running work that takes no signal: an ending signal reaches
/// the main thread, which removes its files and ends the program.
std::thread startQuietThread(std::function<void()> work);

/// Processors this process may run on (at least 1).
int processorsAvailable();

}  // namespace scrivel::platform
