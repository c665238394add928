#pragma once
// The host files of staged outputs: how the file that becomes an output is
// made, given the permissions of the file it replaces and given its name.
// The file is made without a name (O_TMPFILE) where the file system allows
// it, so that nothing partial ever has a name, not even after a kill; else
// under a hidden name of its own, made exclusively and never through a
// link. Owner and mode change only through the file's own descriptor, and
// a hidden file is renamed only while its name still reaches it.

#include <sys/types.h>

#include <string>
#include <string_view>

namespace scrivel::platform {

/// The end of the host names of the program's own temporary files (an
/// output being written beside the file it will become). Such a name
/// begins with a dot too.
inline constexpr std::string_view kTemporaryNameEnd = ".scrivel-tmp";

/// A hidden name of this run's own beside targetPath: the target's name
/// (cut to leave room) and eight random hexadecimal digits. Only lower-case
/// letters are added, so two runs never make names that differ only in case.
/// Safe on any thread.
std::string temporaryNameBeside(const std::string& targetPath);

/// Owner, group and mode bits a new file takes over from the file it
/// replaces.
struct FilePermissions {
  bool known = false;  ///< false: no regular file stood there
  uid_t owner = 0;
  gid_t group = 0;
  mode_t mode = 0;
};

/// The permissions of the regular file at hostPath, the entry itself (a
/// link is not followed: unknown then).
FilePermissions permissionsOfEntry(const std::string& hostPath);

/// Gives the open file fd the mode bits of from, and, when running as
/// root, its owner and group: through the descriptor only. false when that
/// failed or from is unknown.
bool applyPermissions(int fd, const FilePermissions& from);

/// Makes a new unnamed file, open for reading and writing, in the folder
/// of targetPath, with mode (the creation mask applies). -1 with errno set
/// when the file system refuses; from the first refusal on, for the rest of
/// the run, -1 with EOPNOTSUPP at once.
int createUnnamedBeside(const std::string& targetPath, mode_t mode);

/// Creates the temporary file for targetPath: without a name where the
/// file system allows it (unnamed set then), else under a hidden name,
/// registered for removal on failure before any signal can end the
/// program; its descriptor, open for reading and writing, or -1 with errno
/// set. nameChosen: temporaryPath is the name handed out already (and the
/// first one tried). For the main thread.
int createTemporaryBeside(const std::string& targetPath, std::string& temporaryPath,
                          bool nameChosen, bool& unnamed, mode_t mode = 0666);

/// Closes fd as any close does (a failure is the close's), and gives a
/// copy of it made first, by which the closed file can still be named,
/// given its permissions and compared; -1 with errno set when either
/// failed (fd is still open when the copy could not be made).
int closeKeepingCopy(int fd);

/// What stands at an output's name when the finished file is to have it.
enum class NameTaken {
  kMustBeFree,  ///< nothing may: an entry there stays, and the naming fails
  kMaybe,       ///< whatever is there is replaced
  kYes,         ///< an old file, to be replaced
};

/// Gives the complete file fd the name targetPath. unnamed: fd was made by
/// createUnnamedBeside; otherwise it is the file at temporaryPath, which is
/// renamed only while that name reaches fd's file. An unnamed file taking
/// an entry's place gets a hidden name of its own beside it for the moment
/// of the rename. fileThread: called on the file layer's thread, whose
/// ending signals are blocked. 0 or the host error number (EEXIST: the name
/// is taken and must be free; ENOENT: the temporary name no longer reaches
/// the file).
int nameOutputFile(int fd, bool unnamed, const std::string& temporaryPath,
                   const std::string& targetPath, NameTaken taken, bool fileThread);

}  // namespace scrivel::platform
