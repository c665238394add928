/*
 * Turns a DOS name into a value with its canonical path, host target and file identity; the
 * remaining functions answer from that value without resolving the name again. Standard stream
 * names bypass the file system, so their target and identity keep their defaults.
 */
#include "scrivel/files/resolved_file.h"

#include "scrivel/files/path_routines.h"
#include "scrivel/platform/standard_streams.h"
#include "scrivel/text/cp850.h"
#include "scrivel/text/string_helpers.h"

namespace scrivel {

ResolvedFile resolveFile(const std::string& name, platform::NewNameProbe probe) {
  ResolvedFile file;
  file.name = name;
  // Standard input or output: no entry of the file system.
  if (platform::isStandardStreamName(name)) {
    file.fullName = name;
    return file;
  }
  std::string full;
  int status = 0;
  EXTFSPEC(name, "", full, status);
  // One letter case lets sameFile compare full paths by plain equality.
  file.fullName = upperCase(full);
  file.target = platform::creationTargetOf(name, probe);
  // The stat that found the entry gave its identity too.
  if (file.target.exists) {
    file.id = file.target.id.known ? file.target.id : platform::hostFileIdOf(file.target.hostPath);
  }
  return file;
}

// A name that fails to resolve gets its full path and the error but no identity, and
// creationTargetOf is not called for it. It can then match another file by path only.
ResolvedFile resolveForComparison(const std::string& name) {
  if (platform::isStandardStreamName(name)) return resolveFile(name);
  const platform::ResolvedName resolved = platform::resolveDosName(name);
  if (resolved.error == 0) return resolveFile(name);
  ResolvedFile file;
  file.name = name;
  std::string full;
  int status = 0;
  EXTFSPEC(name, "", full, status);
  file.fullName = upperCase(full);
  file.target.error = resolved.error;
  return file;
}

int attributesOf(const ResolvedFile& file) {
  const int attributes = platform::dosAttributesOfTarget(file.target);
  // A negative result means there are no attributes to report, and callers see 0 for it.
  return attributes < 0 ? 0 : attributes;
}

bool fileExists(const ResolvedFile& file) {
  if (file.name.empty() || !file.target.exists || file.target.kind != platform::EntryKind::kFile)
    return false;
  return platform::readableFileInView(file.target.hostPath);
}

std::string otherFileHolding(const ResolvedFile& file) {
  if (file.target.belongsTo.empty()) return {};
  bool lossless = true;
  return utf8ToCp850(file.target.belongsTo, lossless);
}

bool sameFile(const ResolvedFile& first, const ResolvedFile& second) {
  // A stream's full name is the name itself, so without this test two equal stream names would
  // pass as one file.
  if (platform::isStandardStreamName(first.name) || platform::isStandardStreamName(second.name))
    return false;
  // E:\A.TXT and C:\WORK\A.TXT differ as text, yet match by identity when both drives reach the
  // same host file.
  return first.fullName == second.fullName || first.id.sameAs(second.id);
}

}  // namespace scrivel
