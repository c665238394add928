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
  names_.insert(dosKey(fullName));
  if (std::string host = hostKey(fullName); !host.empty()) names_.insert(host);
}

void CreatedFiles::note(const std::string& canonicalName, const std::string& hostPath) {
  if (canonicalName.empty()) return;
  names_.insert("D" + canonicalName);
  if (!hostPath.empty()) names_.insert("H" + hostPath);
}

bool CreatedFiles::madeThisRun(const std::string& fullName) const {
  if (fullName.empty() || names_.empty()) return false;
  if (names_.count(dosKey(fullName)) != 0) return true;
  std::string host = hostKey(fullName);
  return !host.empty() && names_.count(host) != 0;
}

bool CreatedFiles::madeThisRun(const ResolvedFile& file) const {
  if (file.name.empty() || names_.empty()) return false;
  if (names_.count("D" + file.fullName) != 0) return true;
  return file.target.error == 0 && !file.target.hostPath.empty() &&
         names_.count("H" + file.target.hostPath) != 0;
}

}  // namespace scrivel
