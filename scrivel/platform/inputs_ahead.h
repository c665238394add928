#pragma once
// Which inputs of a search are opened ahead of their turn: the next few
// regular files of a listed folder on a local file system, asked for in
// batches while the run converts one file after another (see
// input_read_ahead.h for how a file opened ahead serves at its turn). The
// search for inputs tells each turn here; a run that locks its inputs
// before reading them (in place) opens nothing ahead.

#include <string_view>
#include <vector>

namespace scrivel::platform {

/// For the search for inputs: names (a search's result in dosDirectory)
/// from current on are the inputs to come, current the one whose turn it
/// is (first: the search begins with it, and whatever was asked for an
/// earlier search is dropped). The next few files, regular files of a
/// listed folder, are opened ahead, from the second turn on.
void readAheadFound(std::string_view dosDirectory, const std::vector<std::string>& names,
                    size_t current, bool first);
/// An input was locked before it was read: every input of the run is, so
/// what was opened ahead is dropped and nothing is any more.
void lockInputsBeforeReading();

}  // namespace scrivel::platform
