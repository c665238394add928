#pragma once
// The DOS view of the host file system: drive letters mapped to host
// directories, one upper-case 8.3 name (code page 850) per host entry, DOS
// paths resolved component by component through cached directory listings,
// sorted wildcard searches, attributes, delete and rename with DOS error
// numbers. The listings are read once per directory and kept true by the
// changes the layer itself makes.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scrivel/platform/dos_codes.h"
#include "scrivel/platform/dos_wildcard.h"
#include "scrivel/platform/host_files.h"
#include "scrivel/platform/output_files.h"

namespace scrivel::platform {

/// Forgets every cached listing and remembered spelling, and reads the drive
/// map (SCRIVEL_DRIVES) and the working directory again (or takes those
/// given to useDosView again).
void resetDosView();

/// From now on the view is built from this drive map, in the form of
/// SCRIVEL_DRIVES ("C=/;D=/mnt/data"), and this working directory (a host
/// path) instead of the environment's and the process's own: tests build
/// their view so. useHostDosView goes back to those of the process.
void useDosView(const std::string& driveMap, const std::string& workingDirectory);
void useHostDosView();
/// The host working directory the view takes relative names from.
std::string dosViewWorkingDirectory();

/// Host directory of a drive ('A' to 'Z', either case); empty when unmapped.
std::string driveHostRoot(char drive);
/// The current drive letter (upper case).
char currentDosDrive();
/// Makes drive current; false (and nothing changes) when it is not mapped.
bool selectDosDrive(char drive);
/// "\" + the drive's current directory in DOS names ("\" for its root);
/// empty when the drive is not mapped.
std::string dosCurrentDirectory(char drive);

/// The DOS name a host name gets when no other entry competes for it:
/// upper-case 8.3 in code page 850; empty when nothing usable is left.
std::string dosNameOfHostName(std::string_view hostName);

/// A DOS name taken apart and looked up.
struct ResolvedName {
  int error = 0;              ///< 0, 2 (no such entry, empty name), 3 (directory missing)
  char drive = 0;             ///< drive letter
  std::string dosDirectory;   ///< "C:\WORK\" (with the trailing "\")
  std::string hostDirectory;  ///< host path of that directory
  std::string dosName;        ///< last component, upper case, cut to 8.3
  std::string hostName;       ///< host spelling of the entry; empty when none
  EntryKind kind = EntryKind::kMissing;  ///< as stat (following links) says now
  unsigned hostMode = 0;                 ///< st_mode of that same stat
  HostFileId id;  ///< from that same stat (not known for a folder seen before)
  /// Host path of the entry (hostDirectory + "/" + hostName).
  std::string hostPath() const;
};

/// Resolves a DOS name (relative names start at the current directory of
/// their drive). error 0 means the entry exists.
ResolvedName resolveDosName(std::string_view name);

/// Resolves a DOS name as resolveDosName does, without building the
/// listing of a directory the view has not listed: the directory's names
/// are read (no status call per entry) for the entry its listing would
/// give the last component, in whatever spelling or letter case, a longer
/// host name cut to it included; only that entry is then asked of the host.
/// A directory that may be searched but not read is asked for the
/// spellings a file of that name most likely has (the DOS name itself,
/// typedLast as the user typed it, all lower case, capitalised), one stat
/// each. A directory listed already answers in full, and so does an alias
/// ("~"). A file found so is what the name reaches until the directory is
/// listed. A directory that cannot be read for another reason ends the
/// program with an error line, as any listing that fails does.
ResolvedName probeDosName(std::string_view name, std::string_view typedLast = {});
/// A search along several folders begins: probeDosName reads each folder
/// (as the host identifies it: /bin and /usr/bin may be one) once for a
/// name it does not hold, until the next search or any change the layer
/// makes; one that was read before this call is read again.
void beginProbeSearch();

/// Host path for creating a file of that DOS name: the existing entry, else
/// the long host name typed in full for it in this directory, else the host
/// spelling last reported for the DOS name (when it gets that DOS name
/// here), else the DOS name in lower case. error as resolveDosName, with 2
/// not counting as failure: exists tells whether the entry is there.
struct CreationTarget {
  int error = 0;        ///< 0, or 3 / 5 when no file can be made here
  bool exists = false;  ///< an entry of that name exists
  std::string hostPath;
  EntryKind kind = EntryKind::kMissing;
  /// When the existing entry's long or odd host name only holds that DOS
  /// name as a cut or alias and is not the spelling this run gives it (a
  /// name typed in full, or the input's as its search reported it): that
  /// host name (UTF-8). The entry is then another file and must not be
  /// emptied or written. Empty otherwise.
  std::string belongsTo;
  /// The existing entry's identity, from the stat that found it (links
  /// followed); known false when that stat gave none.
  HostFileId id;
  /// The existing entry's st_mode, from that same stat.
  unsigned hostMode = 0;
};
/// How a new name's spellings are checked before one is chosen.
enum class NewNameProbe {
  /// The host is asked whether a file of that spelling was made behind
  /// the view's back.
  kHost,
  /// Only in a folder the view could not list (search permission only);
  /// a listed folder's entries are taken as the listing has them, kept
  /// up to date with every file this run makes or removes. For an output
  /// that is moved into place by a rename, which replaces whatever
  /// another program made meanwhile, as it does after the host's check.
  kUnlistedOnly,
  /// Never: for a caller whose creation never replaces (and that looks
  /// again when it finds the name taken).
  kNone,
};
CreationTarget creationTargetOf(std::string_view name, NewNameProbe probe = NewNameProbe::kHost);

/// The attributes of an existing entry from the stat that found it (no
/// call to the host for a program run as root); -1 when it is missing.
int dosAttributesOfTarget(const CreationTarget& target);

/// True for a host name of the program's own temporary files
/// (kTemporaryNameEnd): the DOS view never shows it, so that no search of
/// this run or of another one takes a file being written for an input.
bool isTemporaryHostName(std::string_view hostName);

/// Tells the cache that the layer created the host file hostPath. kind:
/// what the entry is when the caller knows (kMissing: asked of the host).
void noteHostCreated(std::string_view hostPath, EntryKind kind = EntryKind::kMissing);
/// The new regular file hostPath is on its way under that name and may not
/// stand there yet: until hostEntriesArrived, a look at the name that finds
/// nothing finds the file it will be (a new file of the caller's, with the
/// permissions the creation mask leaves).
void noteHostComing(std::string_view hostPath);
/// Every file noted coming stands under its name now, or never will.
void hostEntriesArrived();
/// Whether hostPath is a regular file the caller may read, as the view
/// sees it: a file noted coming is one.
bool readableFileInView(std::string_view hostPath);
/// Tells the cache that the host file hostPath is gone.
void noteHostRemoved(std::string_view hostPath);

/// True when the name reaches an entry that the listing of its directory
/// holds as a plain file (no link), or that probeDosName found as a file
/// in a directory not listed since: such a name is no directory, and a test
/// for one needs no call to the host. False when the listing cannot say.
bool dosListedAsPlainFile(std::string_view name);

/// A number that changes whenever the view may see a folder differently (a
/// folder noted made or gone, the drive map or current drive changed); while
/// it stays, a name found to be a folder is one still.
uint64_t dosFolderGeneration();

/// Attribute bits of an existing entry, or -1 when it is missing.
int dosAttributes(std::string_view name);
/// Sets the read-only bit (the only one the host keeps); error number.
int setDosAttributes(std::string_view name, int attributes);
/// Deletes a file: 0, 2, 3, or 5 (read-only, a directory, no permission,
/// or an entry that only holds the name as a cut of another host name; see
/// CreationTarget::belongsTo). setDosAttributes and dosRename refuse such
/// an entry with 5 as well.
int dosDelete(std::string_view name);
/// Renames or moves a file within one drive and host file system; never
/// replaces (5); 17 between drives or host file systems.
int dosRename(std::string_view oldName, std::string_view newName);

/// Moves the regular file fromHostPath to the free name toHostPath on one
/// host file system, never replacing, and keeps the view true: 0, or the
/// host error number (EEXIST when the name is taken).
int moveHostFile(std::string_view fromHostPath, std::string_view toHostPath);

/// A directory search: the DOS directory ("C:\WORK\") and the matching DOS
/// names in ascending order, filtered by the attribute mask as DOS does
/// (hidden, system and directory entries only when the mask has that bit).
/// error 0, 2 (empty fileSpec, or nothing matched), 3 (no such directory).
/// With reportNames, the host spellings of the names found are remembered
/// (the search for inputs); a search that only tests a name passes false.
int dosSearch(std::string_view fileSpec, int attributeMask, std::string& dosDirectory,
              std::vector<std::string>& names, bool reportNames = true);

/// The host folder of the DOS folder dosDirectory ("C:\\WORK\\") when the
/// view holds a listing of it that could be read; empty otherwise.
std::string listedHostFolder(std::string_view dosDirectory);
/// Whether the view holds a listing of hostFolder now. Nothing is asked of
/// the host.
bool hostFolderListed(const std::string& hostFolder);
/// The host paths of those of names[from, to) (DOS names in hostFolder)
/// that its listing holds as regular files, in their order; nothing is
/// asked of the host, and a name the listing holds otherwise is passed over.
std::vector<std::string> listedFilePaths(const std::string& hostFolder,
                                         const std::vector<std::string>& names, size_t from,
                                         size_t to);

/// Whether a found entry still qualifies for a search when its turn comes;
/// gives its attributes (-1 when it vanished or no longer matches the mask).
int dosSearchEntryAttributes(std::string_view dosDirectory, std::string_view name,
                             int attributeMask);

/// The DOS name of the entry of a DOS directory ("C:\WORK\") whose host
/// name, in code page 850 and upper-cased, is typed (a long name typed in
/// full); empty when there is none. The entry is then remembered as the one
/// that DOS name means in that directory (see CreationTarget).
std::string dosNameOfTypedHostName(std::string_view dosDirectory, std::string_view typed);

/// The DOS name that the entry hostName of a host directory has or, when
/// there is none, the one a new file of that host name would get there (its
/// own 8.3 form when free, else an alias). The name is then remembered as
/// the one that DOS name means in that directory: a file created or renamed
/// under it gets exactly that host name. Empty when the directory cannot be
/// listed or no DOS name can be formed.
std::string dosNameForHostName(std::string_view hostDirectory, std::string_view hostName);

/// The host name of the entry a DOS name resolves to; empty when missing.
/// owns: the host name, upper-cased in code page 850, is itself the DOS
/// name (an 8.3 name the entry holds by right, not as a cut or an alias).
std::string hostNameOfDosName(std::string_view name, bool& owns);

/// The DOS path of a host path (upper case); empty outside every drive.
std::string dosPathOfHostPath(std::string_view hostPath);

/// Host name -> DOS name pairs of a host directory, in byte order of host
/// names (what the layer uses for that directory).
std::vector<std::pair<std::string, std::string>> dosNamesOfDirectory(
    std::string_view hostDirectory);

}  // namespace scrivel::platform
