#include "scrivel/files/created_files.h"

#include "scrivel/files/file_services.h"
#include "scrivel/files/path_routines.h"
#include "scrivel/text/string_helpers.h"

namespace scrivel {

namespace {

// The two kinds of key: a canonical DOS path, and a host path.
constexpr char kDosKey = 'D';
constexpr char kHostKey = 'H';

std::string dosKey(const std::string& fullName) {
  return upperCase(fullPathOf(fullName));
}

}  // namespace

void CreatedFiles::note(const std::string& fullName) {
  if (fullName.empty()) return;
  note(dosKey(fullName), hostPathOf(fullName));
}

void CreatedFiles::note(const std::string& canonicalName, const std::string& hostPath) {
  if (canonicalName.empty()) return;
  // The host path is what every DOS name of the file reaches, and what a
  // later look at any of them resolves again; only a file whose host path
  // is not known is kept under its DOS name.
  if (hostPath.empty()) {
    names_.add(kDosKey, canonicalName);
  } else {
    names_.add(kHostKey, hostPath);
  }
}

bool CreatedFiles::madeThisRun(const std::string& fullName) const {
  if (fullName.empty() || names_.empty()) return false;
  if (names_.contains(kDosKey, dosKey(fullName))) return true;
  const std::string host = hostPathOf(fullName);
  return !host.empty() && names_.contains(kHostKey, host);
}

bool CreatedFiles::madeThisRun(const ResolvedFile& file) const {
  if (file.name.empty() || names_.empty()) return false;
  if (names_.contains(kDosKey, file.fullName)) return true;
  return file.target.error == 0 && !file.target.hostPath.empty() &&
         names_.contains(kHostKey, file.target.hostPath);
}

}  // namespace scrivel
