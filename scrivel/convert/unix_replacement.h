#pragma once
// Replacement in place as Unix tools make it: the converted file takes the
// input's name in one rename, and a backup is kept only when asked for,
// under the host name with ".bak" appended.

namespace scrivel {

struct ConversionRun;
struct ResolvedFile;

/// The complete, changed output staged for input takes its place; with
/// unixBackup the old file stays as HOSTNAME.bak (an older one goes).
void replaceKeepingHostBackup(ConversionRun& conversion, const ResolvedFile& input);

}  // namespace scrivel
