#include "scrivel/files/created_files.h"

#include "scrivel/files/file_services.h"
#include "scrivel/files/path_routines.h"
#include "scrivel/text/string_helpers.h"

namespace scrivel {

namespace {

std::string dosKey(const std::string& fullName) {
  return "D" + upperCase(fullPathOf(fullName));
}

std::string hostKey(const std::string& fullName) {
  std::string host = hostPathOf(fullName);
  return host.empty() ? std::string() : "H" + host;
}

}  // namespace

void CreatedFiles::note(const std::string& fullName) {
  if (fullName.empty()) return;
  names_.add(dosKey(fullName), {});
  if (std::string host = hostKey(fullName); !host.empty()) names_.add(host, {});
}

void CreatedFiles::note(const std::string& canonicalName, const std::string& hostPath) {
  if (canonicalName.empty()) return;
  names_.add("D" + canonicalName, {});
  if (!hostPath.empty()) names_.add("H" + hostPath, {});
}

bool CreatedFiles::madeThisRun(const std::string& fullName) const {
  if (fullName.empty() || names_.empty()) return false;
  if (names_.contains(dosKey(fullName))) return true;
  std::string host = hostKey(fullName);
  return !host.empty() && names_.contains(host);
}

bool CreatedFiles::madeThisRun(const ResolvedFile& file) const {
  if (file.name.empty() || names_.empty()) return false;
  if (names_.contains("D" + file.fullName)) return true;
  return file.target.error == 0 && !file.target.hostPath.empty() &&
         names_.contains("H" + file.target.hostPath);
}

}  // namespace scrivel
