#include "scrivel/convert/created_files.h"

#include <set>

#include "scrivel/files/file_services.h"
#include "scrivel/files/path_routines.h"

namespace scrivel {

namespace {

// Every file the run made, under two keys: its canonical DOS path, and the
// host path that name reaches (two drives may map onto one host folder, so
// one host file can have several DOS names).
std::set<std::string>& createdNames() {
  static std::set<std::string> names;
  return names;
}

std::string dosKey(const std::string& fullName) { return "D" + upperCase(fullPathOf(fullName)); }

std::string hostKey(const std::string& fullName) {
  std::string host = hostPathOf(fullName);
  return host.empty() ? std::string() : "H" + host;
}

}  // namespace

void noteCreatedFile(const std::string& fullName) {
  if (fullName.empty()) return;
  createdNames().insert(dosKey(fullName));
  if (std::string host = hostKey(fullName); !host.empty()) createdNames().insert(host);
}

bool createdThisRun(const std::string& fullName) {
  if (fullName.empty() || createdNames().empty()) return false;
  if (createdNames().count(dosKey(fullName)) != 0) return true;
  std::string host = hostKey(fullName);
  return !host.empty() && createdNames().count(host) != 0;
}

}  // namespace scrivel
