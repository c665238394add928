#pragma once
// File-system services over DOS names: existence tests, delete, rename,
// attributes, directory searches, the current drive and directory, the
// program's own path and its command tail. Failures come back as DOS error
// numbers (0 = success, 2 = not found or empty name, 5 = access denied,
// 17 = not the same device, 18 = no more files).

#include <string>
#include <string_view>
#include <vector>

#include "scrivel/platform/dos_codes.h"

namespace scrivel {

/// State of one directory search between findFirst and findNext.
struct FindRecord {
  std::vector<std::string> names;  ///< matching DOS names, ascending
  std::string directory;           ///< DOS directory searched, with trailing "\"
  int attributes = 0;              ///< the search's attribute mask
  size_t next = 0;                 ///< index of the entry reported now
  std::string name;                ///< name of the entry reported now
  int foundAttributes = 0;         ///< its attributes
};

/// True when the file can be opened for reading (false for directories,
/// devices, FIFOs, sockets and an empty name).
bool fileExists(std::string_view name);
/// fileExists for a file looked for along a list of directories: a
/// directory not listed yet has its names read for the entry that holds
/// the name, in any spelling, without a listing of it being built or kept
/// (one that may be searched but not read: the likely spellings, the DOS
/// name, typedLast as typed, lower case, capitalised).
bool fileExistsByProbing(std::string_view name, std::string_view typedLast);
/// The DOS path of the directory holding the running program, upper-cased
/// ("C:\PROG"); empty outside every drive.
std::string ownProgramDirectory();
void deleteFile(std::string_view name, int& error);
/// Renames or moves a file on one drive; never replaces an existing file.
void renameFile(std::string_view oldName, std::string_view newName, int& error);
/// Attribute bits, or 0 on any failure.
int getAttributes(std::string_view name);
void setAttributes(std::string_view name, int attributes);
/// Starts a search for fileSpec (wildcards allowed) with an attribute mask.
/// A search's files are taken for the run's next inputs, in their order:
/// the next few may be opened ahead of their turn.
void findFirst(FindRecord& record, std::string_view fileSpec, int attributes, int& error);
void findNext(FindRecord& record, int& error);
/// The name of the entry found last.
std::string foundName(const FindRecord& record);
bool directoryExists(std::string_view path);
/// The current drive letter, one character.
std::string currentDrive();
void selectDrive(std::string_view drive);
/// "\" + path of the drive's current directory ("\" for the root); empty
/// on failure. An empty drive means the current drive.
std::string currentDirectory(std::string_view drive);
/// The DOS path of the running program, upper-cased; empty outside every drive.
std::string ownProgramPath();
/// The program's arguments (argv[1] to argv[argc - 1], UTF-8) joined by
/// blanks, with a leading blank, as code page 850; empty without arguments.
std::string commandTailOf(int argc, char** argv);

/// True when both DOS names resolve to the same existing host file.
bool sameHostFile(std::string_view firstName, std::string_view secondName);

/// For a path component typed longer or odder than 8.3: the DOS name of
/// the entry of directory ("C:\WORK\") whose host name is that component
/// as typed (upper case), so that the long name reaches its own entry even
/// where another long name took the cut form; empty when there is none.
std::string dosNameOfLongName(const std::string& directory, const std::string& component);

/// The host path a DOS name resolves to (for a new file: where it would be
/// created); empty when its directory does not exist.
std::string hostPathOf(std::string_view name);

/// When the DOS name is held by another file, one with a long host name
/// that only cuts to it (a.txt.orig holds A.TXT): that file's host name, in
/// code page 850. Empty when the name is free or names the file meant.
std::string otherFileHolding(std::string_view name);

}  // namespace scrivel
