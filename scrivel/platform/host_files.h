#pragma once
// Host files by host path: what the rest of the program asks of the host
// about a file it has already found through the DOS view.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace scrivel::platform {

/// What a host entry is.
enum class EntryKind { kMissing, kFile, kDirectory, kOther };

/// What the host says identifies a file: its device and inode.
struct HostFileId {
  bool known = false;  ///< false: the path could not be looked at
  uint64_t device = 0;
  uint64_t inode = 0;
  /// Where the stat that found it gave them too (stamped): the length and
  /// the times of the last change of the bytes and of the entry, which tell
  /// whether the file is still as it was at an earlier look.
  bool stamped = false;
  int64_t size = 0;
  int64_t modifiedSeconds = 0;
  int64_t modifiedNanoseconds = 0;
  int64_t changedSeconds = 0;
  int64_t changedNanoseconds = 0;
  /// Where the stat that found it saw the entry itself, a regular file and
  /// not a symbolic link to follow.
  bool plainEntry = false;
  /// True when both are known and the same file.
  bool sameAs(const HostFileId& other) const {
    return known && other.known && device == other.device && inode == other.inode;
  }
};

/// The identity of the file hostPath reaches (links followed).
HostFileId hostFileIdOf(std::string_view hostPath);

/// True when hostPath is a regular file that can be opened for reading.
/// The file is opened without blocking, so that an entry swapped for a FIFO
/// meanwhile cannot hang.
bool regularFileReadable(std::string_view hostPath);

/// True when both host paths reach the same existing file.
bool sameHostEntry(std::string_view firstPath, std::string_view secondPath);

/// True when the caller may hand hostPath's file on as its own: it owns
/// the file, or it runs as root (who gives the new file the old owner).
bool ownedByCaller(std::string_view hostPath);

/// The effective user of the program, asked of the host once.
unsigned effectiveUser();

/// True when both files hold the same bytes. With ignoreFinalMark, one
/// end-of-file mark (byte 26) at the very end of either file is not
/// counted. false also when either file cannot be read.
bool sameFileContent(std::string_view firstPath, std::string_view secondPath, bool ignoreFinalMark);
/// The same for a file open for reading as secondFd (left open).
bool sameFileContent(std::string_view firstPath, int secondFd, bool ignoreFinalMark);

/// Writes all count bytes at data to fd, going on after interruptions and
/// short writes: the one write loop of every output. 0, or the error
/// number (a write that takes no byte counts as a full disk, ENOSPC).
int writeEveryByte(int fd, const char* data, size_t count);

/// Host path of the running program; empty when unknown.
std::string ownExecutablePath();

/// The value of the environment variable name as the host has it; nullptr
/// when it is unset.
const char* environmentVariable(const std::string& name);

}  // namespace scrivel::platform
