#pragma once
// A file name resolved once: the DOS name, its canonical full form, where it
// leads on the host and what the host said about the entry. The per-file
// run resolves each of its names once and hands the value on; the text is
// only for printing.

#include <string>

#include "scrivel/platform/dos_fs.h"
#include "scrivel/platform/host_files.h"

namespace scrivel {

struct ResolvedFile {
  std::string name;      ///< the DOS name as given; what messages show
  std::string fullName;  ///< canonical full DOS path, upper case
  /// The entry the name holds, or where a file of that name would be made
  /// (error not 0: nowhere).
  platform::CreationTarget target;
  platform::HostFileId id;  ///< of the entry, when there is one
};

/// Resolves name (a DOS name) as it stands now. probe: how a name the
/// view holds no entry for is checked (creationTargetOf).
ResolvedFile resolveFile(const std::string& name,
                         platform::NewNameProbe probe = platform::NewNameProbe::kHost);

/// As resolveFile, for a name that is only compared with other files: a
/// name the view holds no entry for is not looked for on the host, as no
/// file is to be made under it.
ResolvedFile resolveForComparison(const std::string& name);

/// The attributes of a resolved file, from the stat that resolved it; 0
/// when it is missing (as getAttributes).
int attributesOf(const ResolvedFile& file);

/// fileExists and otherFileHolding of the file services for a name
/// resolved already.
bool fileExists(const ResolvedFile& file);
std::string otherFileHolding(const ResolvedFile& file);

/// True when both are the same file: by their canonical DOS paths, or
/// because they reach the same existing host file (links, overlapping drives).
bool sameFile(const ResolvedFile& first, const ResolvedFile& second);

}  // namespace scrivel
