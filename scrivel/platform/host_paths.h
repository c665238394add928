#pragma once
// Command-line words written the host's way: absolute host paths, names
// with blanks, host names typed exactly. They are found on the host and
// given in the DOS names that the rest of the program understands.

#include <string>
#include <string_view>

#include "scrivel/platform/dos_fs.h"

namespace scrivel::platform {

/// A word that begins with "/" is a host path when that host entry exists,
/// or when it holds a second "/" and its parent directory exists.
bool isHostPathWord(std::string_view utf8Word);

/// What a word names on the host, taken from the working directory unless
/// it is absolute.
struct HostWord {
  EntryKind kind = EntryKind::kMissing;  ///< of the entry (links followed)
  bool exists = false;                   ///< an entry of that name is there
  bool parentExists = false;             ///< the directory it lies in exists
  std::string hostPath;                  ///< the entry's host path, parent made canonical
  std::string parentPath;                ///< canonical host path of that directory
  std::string leaf;                      ///< last component as typed (UTF-8)
};
HostWord hostWord(std::string_view utf8Word);

/// The DOS path (code page 850) that reaches exactly the word's entry or,
/// for a missing entry in an existing directory, the new file of that host
/// name, which is then created under the spelling typed (see
/// dosNameForHostName); a missing last component with * or ? stays a
/// pattern. Empty when the place lies outside every drive.
std::string dosPathOfHostWord(const HostWord& word);

/// True when an upper-cased code page 850 name is a valid 8.3 DOS name.
bool isDos83Name(std::string_view name);

}  // namespace scrivel::platform
