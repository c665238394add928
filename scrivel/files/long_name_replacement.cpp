#include "scrivel/files/long_name_replacement.h"

#include "scrivel/files/path_routines.h"
#include "scrivel/platform/dos_fs.h"
#include "scrivel/platform/host_paths.h"
#include "scrivel/text/cp850.h"
#include "scrivel/text/string_helpers.h"

namespace scrivel {
namespace {

// Position of the dot that starts the extension; npos when there is none.
// A leading dot (.profile) starts no extension.
size_t extensionDot(const std::string& hostName) {
  const size_t dot = hostName.rfind('.');
  return dot == std::string::npos || dot == 0 ? std::string::npos : dot;
}

bool hasLower(const std::string& text) {
  for (const char c : text) {
    if (c >= 'a' && c <= 'z') return true;
  }
  return false;
}

bool hasUpper(const std::string& text) {
  for (const char c : text) {
    if (c >= 'A' && c <= 'Z') return true;
  }
  return false;
}

}  // namespace

std::string withHostExtension(const std::string& hostName, const std::string& extension) {
  const size_t dot = extensionDot(hostName);
  if (dot == std::string::npos) return hostName + "." + extension;
  return hostName.substr(0, dot + 1) + extension;
}

std::string backupExtensionFor(const std::string& hostName) {
  const size_t dot = extensionDot(hostName);
  const std::string extension = dot == std::string::npos ? std::string() : hostName.substr(dot + 1);
  if (hasLower(extension)) return "bak";
  if (hasUpper(extension)) return "BAK";
  return hasLower(hostName) ? "bak" : "BAK";
}

bool hostNameKeepsDosRule(const std::string& hostName) {
  bool lossless = false;
  const std::string dosForm = upperCase(utf8ToCp850(hostName, lossless));
  return lossless && platform::isDos83Name(dosForm);
}

bool longNameReplacementNames(const std::string& inputName, std::string& tempName,
                              std::string& backupName) {
  bool owns = false;
  const std::string hostName = platform::hostNameOfDosName(inputName, owns);
  if (hostName.empty() || owns) return false;
  // A host name that is an 8.3 name in another letter case (Readme.txt
  // beside README.TXT) holds an alias; its backup follows the DOS rule, as
  // one of the alias, and meets no other file's backup.
  if (hostNameKeepsDosRule(hostName)) return false;
  const platform::ResolvedName input = platform::resolveDosName(inputName);
  const std::string temp =
      platform::dosNameForHostName(input.hostDirectory, withHostExtension(hostName, "{X}"));
  const std::string backup = platform::dosNameForHostName(
      input.hostDirectory, withHostExtension(hostName, backupExtensionFor(hostName)));
  if (temp.empty() || backup.empty()) return false;
  tempName = input.dosDirectory + temp;
  backupName = input.dosDirectory + backup;
  return true;
}

}  // namespace scrivel
