#pragma once
// Small inputs opened ahead: while the main thread converts one file of a
// search, a thread of the file layer opens the next few and asks for their
// bytes to be read into the cache, so that at a file's turn its open is
// done and its read finds the bytes in memory. The bytes converted are
// still read at the file's turn, from the descriptor opened ahead: nothing
// read before the turn is ever used, so a change made meanwhile by any
// means (a write, a shared writable memory map, which moves no time) is in
// the output. The main thread checks every input at its turn, as it always
// did; the descriptor opened ahead serves only when that check finds the
// very file that was opened (the same device and inode). Anything else (a
// file replaced or removed meanwhile, an open that failed) is dropped
// without a word, and the file is opened at its turn as if nothing had been
// done ahead, with the messages and failures that gives.
//
// Files are opened ahead only on common local file systems: on a network
// one a descriptor held since before the turn may read bytes its cache
// kept, where an open at the turn looks at the file again.

#include <sys/stat.h>

#include <string>
#include <vector>

#include "scrivel/platform/host_files.h"

namespace scrivel::platform {

/// One input opened ahead, nothing of it read by the program yet.
struct InputReadAhead {
  int fd = -1;
  struct stat opened {};  ///< fstat of fd when it was opened
};

/// Inputs larger than this are not opened ahead.
inline constexpr size_t kReadAheadLargest = size_t{64} * 1024;

/// Whether files of the host folder may be opened ahead: it lies on a
/// local file system (one call to the host).
bool readAheadServesFolder(const std::string& hostDirectory);

/// Asks for these host files to be opened ahead, after those asked for
/// already: the files of a search, in the order of their turns. Nothing is
/// done ahead when the thread cannot be started or the memory had.
void readInputsAhead(std::vector<std::string> hostPaths);

/// Waits until every file asked for is opened or has failed (tests).
void waitForInputsReadAhead();

/// Drops every file asked for and not taken (a new search begins).
void dropInputsReadAhead();

/// Ends the thread and drops what is left (program end).
void endInputReadAhead();

}  // namespace scrivel::platform
