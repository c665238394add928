#include "scrivel/files/file_services.h"

#include <array>
#include <cstdint>

#include "scrivel/platform/dos_fs.h"
#include "scrivel/platform/file_work.h"
#include "scrivel/platform/host_files.h"
#include "scrivel/text/cp850.h"

namespace scrivel {
namespace {

// A name goes to the file system up to its first zero byte, as a
// zero-terminated string. It is never cut to a length: host paths are
// deeper than any DOS work area, and a cut name would reach another file
// (or none) instead of the one named.
std::string workName(std::string_view name) {
  return std::string(name.substr(0, name.find('\0')));
}

// Reports the first entry from index on that still qualifies; false when none.
bool reportFrom(FindRecord& record, size_t index) {
  for (; index < record.names.size(); ++index) {
    const int attributes = platform::dosSearchEntryAttributes(record.directory, record.names[index],
                                                              record.attributes);
    if (attributes >= 0) {
      record.next = index;
      record.name = record.names[index];
      record.foundAttributes = attributes;
      return true;
    }
  }
  record.next = record.names.size();
  record.name.clear();
  record.foundAttributes = 0;
  return false;
}

// findFirst; reportNames false for a search that only tests a name, so
// that the host spellings of what it finds are not taken for an input's.
void searchFirst(FindRecord& record, std::string_view fileSpec, int attributes, int& error,
                 bool reportNames) {
  record = FindRecord{};
  record.attributes = attributes;
  if (fileSpec.empty()) {
    error = kDosFileNotFound;
    return;
  }
  error = platform::dosSearch(workName(fileSpec), attributes, record.directory, record.names,
                              reportNames);
  if (error != 0) return;
  if (!reportFrom(record, 0)) error = kDosFileNotFound;
}

}  // namespace

bool fileExists(std::string_view name) {
  if (name.empty()) return false;
  const platform::ResolvedName resolved = platform::resolveDosName(workName(name));
  if (resolved.error != 0 || resolved.kind != platform::EntryKind::kFile) return false;
  return platform::readableFileInView(resolved.hostPath());
}

bool fileExistsByProbing(std::string_view name, std::string_view typedLast) {
  if (name.empty()) return false;
  const platform::ResolvedName resolved = platform::probeDosName(workName(name), typedLast);
  if (resolved.error != 0 || resolved.kind != platform::EntryKind::kFile) return false;
  return platform::readableFileInView(resolved.hostPath());
}

void deleteFile(std::string_view name, int& error) {
  error = name.empty() ? kDosFileNotFound : platform::dosDelete(workName(name));
}

void renameFile(std::string_view oldName, std::string_view newName, int& error) {
  if (oldName.empty() || newName.empty()) {
    error = kDosFileNotFound;
    return;
  }
  error = platform::dosRename(workName(oldName), workName(newName));
}

int getAttributes(std::string_view name) {
  if (name.empty()) return 0;
  const int attributes = platform::dosAttributes(workName(name));
  return attributes < 0 ? 0 : attributes;
}

void setAttributes(std::string_view name, int attributes) {
  if (name.empty()) return;
  platform::setDosAttributes(workName(name), attributes);
}

// The files a search finds are the run's next inputs: the platform may
// open the next few ahead of their turn.
void findFirst(FindRecord& record, std::string_view fileSpec, int attributes, int& error) {
  searchFirst(record, fileSpec, attributes, error, true);
  if (error == 0) platform::inputsFound(record.directory, record.names, record.next, true);
}

void findNext(FindRecord& record, int& error) {
  error = reportFrom(record, record.next + 1) ? 0 : kDosNoMoreFiles;
  if (error == 0) platform::inputsFound(record.directory, record.names, record.next, false);
}

std::string foundName(const FindRecord& record) {
  return record.name;
}

bool directoryExists(std::string_view path) {
  if (path.empty() || path.find_first_of("?*") != std::string_view::npos) return false;
  if (path == "\\") return true;
  if (path.size() >= 2 && path[1] == ':' &&
      (path.size() == 2 || (path.size() == 3 && path[2] == '\\'))) {
    const char drive = static_cast<char>(upperCase850(static_cast<uint8_t>(path[0])));
    if (drive == platform::currentDosDrive()) return true;
    return !platform::driveHostRoot(drive).empty();
  }
  // The folders found last: every input's and output's name is checked
  // against its folder, the same few folders over and over.
  struct KnownFolder {
    uint64_t generation = 0;
    std::string path;
  };
  static std::array<KnownFolder, 4> known;
  static size_t nextKnown = 0;
  const uint64_t generation = platform::dosFolderGeneration();
  for (const KnownFolder& folder : known) {
    if (folder.generation == generation && folder.path == path) return true;
  }
  // Every input's name is tested so: a file the listing knows needs no
  // further look.
  if (platform::dosListedAsPlainFile(path)) return false;
  // Hidden directories count too: on the host every directory whose name
  // begins with a dot is hidden, and such directories are common.
  FindRecord record;
  int error = 0;
  searchFirst(record, path, kAttrDirectory | kAttrHidden | kAttrSystem, error, false);
  const bool folder = error == 0 && (record.foundAttributes & kAttrDirectory) != 0;
  if (folder) {
    known[nextKnown] = {generation, std::string(path)};
    nextKnown = (nextKnown + 1) % known.size();
  }
  return folder;
}

std::string currentDrive() {
  return std::string(1, platform::currentDosDrive());
}

void selectDrive(std::string_view drive) {
  if (drive.empty()) return;
  platform::selectDosDrive(drive[0]);
}

std::string currentDirectory(std::string_view drive) {
  return platform::dosCurrentDirectory(drive.empty() ? platform::currentDosDrive() : drive[0]);
}

std::string ownProgramPath() {
  const std::string host = platform::ownExecutablePath();
  if (host.empty()) return {};
  std::string path = platform::dosPathOfHostPath(host);
  for (char& c : path) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return path;
}

std::string ownProgramDirectory() {
  const std::string host = platform::ownExecutablePath();
  const size_t slash = host.rfind('/');
  if (slash == std::string::npos) return {};
  // The folder alone: naming the program itself would list every entry
  // beside it (a program in /usr/bin has thousands).
  std::string path = platform::dosPathOfHostPath(slash == 0 ? "/" : host.substr(0, slash));
  for (char& c : path) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return path;
}

std::string commandTailOf(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    tail += ' ';
    tail += argv[i];
  }
  // Host arguments are UTF-8; texts inside the program are code page 850.
  bool lossless = false;
  return utf8ToCp850(tail, lossless);
}

bool sameHostFile(std::string_view firstName, std::string_view secondName) {
  const platform::ResolvedName first = platform::resolveDosName(firstName);
  const platform::ResolvedName second = platform::resolveDosName(secondName);
  if (first.error != 0 || second.error != 0) return false;
  return platform::sameHostEntry(first.hostPath(), second.hostPath());
}

std::string dosNameOfLongName(const std::string& directory, const std::string& component) {
  return platform::dosNameOfTypedHostName(directory, component);
}

std::string otherFileHolding(std::string_view name) {
  std::string owner = platform::creationTargetOf(name).belongsTo;
  if (owner.empty()) return owner;
  bool lossless = true;
  return utf8ToCp850(owner, lossless);
}

std::string hostPathOf(std::string_view name) {
  const platform::CreationTarget target = platform::creationTargetOf(name);
  return target.error == 0 ? target.hostPath : std::string();
}

}  // namespace scrivel
