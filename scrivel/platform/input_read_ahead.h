#pragma once
// Small inputs read ahead: while the main thread converts one file of a
// search, a thread of the file layer opens and reads the next few, so that
// at a file's turn its bytes are there already. The main thread still
// checks every input at its turn, as it always did; what was read ahead
// serves only when that check finds the very file that was read (the same
// entry, length and change times). Anything else (a file changed,
// replaced or removed meanwhile, a read that failed) is dropped without a
// word, and the file is opened and read at its turn as if nothing had been
// read ahead, with the messages and failures that gives.
//
// Length and times tell a change apart only where every change after the
// read leaves other times: files are read ahead only on common local file
// systems (not on network ones, whose looks may come from a cache), and
// only files whose last change is older than the clock tick in which their
// read began (a change in that same tick could leave the same times).

#include <sys/stat.h>

#include <string>
#include <vector>

#include "scrivel/platform/host_files.h"

namespace scrivel::platform {

/// One input read ahead: still open, every byte read.
struct InputReadAhead {
  int fd = -1;
  struct stat opened {};  ///< fstat of fd
  std::string data;
};

/// Inputs larger than this are not read ahead.
inline constexpr size_t kReadAheadLargest = size_t{64} * 1024;

/// Whether files of the host folder may be read ahead: it lies on a file
/// system whose times tell every change (one call to the host).
bool readAheadServesFolder(const std::string& hostDirectory);

/// Asks for these host files to be read ahead, after those asked for
/// already: the files of a search, in the order of their turns.
void readInputsAhead(std::vector<std::string> hostPaths);

/// Takes hostPath read ahead, when its turn's check (checked: the stat of
/// that check, links followed) found the file that was read. Files asked
/// for before it are dropped: their turn is past. false when there is
/// none; the caller opens and reads the file itself.
bool takeInputReadAhead(const std::string& hostPath, const HostFileId& checked,
                        InputReadAhead& taken);

/// Waits until every file asked for is read or has failed (tests).
void waitForInputsReadAhead();

/// Drops every file asked for and not taken (a new search begins).
void dropInputsReadAhead();

/// Ends the thread and drops what is left (program end).
void endInputReadAhead();

}  // namespace scrivel::platform
