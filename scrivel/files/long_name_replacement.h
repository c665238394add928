#pragma once
// Temporary and backup names under /REPLACE for inputs whose host names are
// longer or odder than 8.3. The DOS rule (the extension of the 8.3 name
// replaced by "{X}" and "BAK") would give every long name that shares its
// first characters one backup name; these names come from the host name
// instead, so that each file keeps a backup of its own.

#include <string>

namespace scrivel {

/// For an input whose host name is no 8.3 name (a long name, one with
/// blanks or other characters DOS names lack): the DOS names of its temporary file and its backup,
/// made from the host name with the extension after its last dot replaced by "{X}" and by "bak" (in
/// the letter case of the name), or with ".{X}" and ".bak" appended when it has none. The files are
/// created under exactly those host names. False (names untouched) when the input's host name is an
/// 8.3 name in any letter case, which keeps the DOS rule.
bool longNameReplacementNames(const std::string& inputName, std::string& tempName,
                              std::string& backupName);

/// True when a host name is an 8.3 name in some letter case: its file keeps
/// the DOS rule, and longNameReplacementNames gives false for it.
bool hostNameKeepsDosRule(const std::string& hostName);

/// The host name that replaces a host name's extension ("notes.text" and
/// "bak" give "notes.bak"; "README" and "BAK" give "README.BAK").
std::string withHostExtension(const std::string& hostName, const std::string& extension);

/// "bak" or "BAK", in the letter case of a host name's extension (of the
/// whole name when the extension has no letters).
std::string backupExtensionFor(const std::string& hostName);

}  // namespace scrivel
