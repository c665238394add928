#pragma once
// Looks at host entries as a Unix tool does before it touches a file: what
// the entry is, whether it can be read, its first bytes, and a backup kept
// beside it.

#include <string>
#include <string_view>

namespace scrivel::platform {

/// What an input's host entry is.
struct InputEntry {
  bool exists = false;     ///< there is an entry (a dangling link counts)
  bool link = false;       ///< the entry itself is a symbolic link
  bool regular = false;    ///< it reaches a regular file
  bool directory = false;  ///< it reaches a directory
  /// What else it reaches, for a user: "a device", "a FIFO", "a socket"
  /// ("" for a regular file or a directory).
  const char* otherKind = "";
  int error = 0;  ///< errno of the look or of a test open; 0 when readable
};

/// Looks at hostPath: the entry, what it reaches, and a test open for
/// reading (without blocking, so a FIFO cannot hang).
InputEntry lookAtInput(std::string_view hostPath);

/// True when an entry (a dangling link too) stands at hostPath.
bool entryExists(std::string_view hostPath);

/// True when hostPath reaches a directory.
bool isHostDirectory(std::string_view hostPath);

/// True when the file hostPath reaches has its owner's write permission
/// bit set (a file without it is read-only, whoever may write it).
bool ownerMayWrite(std::string_view hostPath);

/// 0 when a new entry can be made in the folder at hostPath (written and
/// searched), else the error number.
int folderWriteError(std::string_view hostPath);

/// Up to count bytes from the start of the file at hostPath; error gets
/// errno when it cannot be read.
std::string readFileHead(std::string_view hostPath, size_t count, int& error);

/// Makes backupPath hold what hostPath holds now (a hard link where the
/// file system allows it, else a copy with the same mode bits); an old
/// backupPath goes first. 0 or the error number.
int keepBackupOf(std::string_view hostPath, std::string_view backupPath);

/// The host's text for an error number ("No such file or directory").
std::string errorText(int errorNumber);

}  // namespace scrivel::platform
