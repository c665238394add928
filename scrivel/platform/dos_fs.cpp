#include "scrivel/platform/dos_fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <unordered_map>

#include "scrivel/platform/console.h"
#include "scrivel/platform/dos_listing.h"
#include "scrivel/platform/host_files.h"
#include "scrivel/platform/program_end.h"
#include "scrivel/platform/shared_folders.h"
#include "scrivel/text/compact_names.h"
#include "scrivel/text/cp850.h"
#include "scrivel/text/name_digests.h"

namespace scrivel::platform {
namespace {

using Listing = DosListing;
constexpr uint32_t kNoEntry = DosListing::kNone;

std::string lower850(std::string_view text);

// The host spelling last reported for each DOS name. Nearly every spelling
// is the DOS name itself or its lower case: those are held as a digest of
// the DOS name and a byte saying which, 9 bytes a name; only the others are
// kept as text. A digest shared by two names can only give a name the other
// of its own two spellings, never another file's name.
class RememberedSpellings {
 public:
  void set(std::string_view dosName, std::string_view hostName) {
    Form form = kOther;
    if (hostName == cp850ToUtf8(dosName)) {
      form = kAsDosName;
    } else if (hostName == cp850ToUtf8(lower850(dosName))) {
      form = kLowerCase;
    }
    if (form == kOther) {
      others_.set(dosName, hostName);
    } else if (!others_.empty()) {
      others_.erase(dosName);
    }
    forms_.set(kKind, dosName, form);
  }

  /// False when no spelling was reported for dosName.
  bool find(std::string_view dosName, std::string& hostName) const {
    uint8_t form = kOther;
    if (!forms_.find(kKind, dosName, form)) return false;
    if (form == kAsDosName) {
      hostName = cp850ToUtf8(dosName);
    } else if (form == kLowerCase) {
      hostName = cp850ToUtf8(lower850(dosName));
    } else {
      bool found = false;
      hostName = others_.find(dosName, found);
      return found;
    }
    return true;
  }

 private:
  enum Form : uint8_t { kAsDosName = 0, kLowerCase = 1, kOther = 2 };
  static constexpr char kKind = 'S';
  NameDigestSet forms_;
  CompactNameMap others_;
};

struct DosView {
  std::array<std::string, 26> roots;        // host directory of each drive, "" unmapped
  std::array<std::string, 26> currentDirs;  // "\..." once known; "" = not yet computed
  char current = 'C';
  std::string workingRest;  // host path of the working directory below its drive's root
  bool workingDirectoryComputed = false;
  std::unordered_map<std::string, std::unique_ptr<Listing>> listings;
  RememberedSpellings spellings;  // DOS name -> host name reported last
  // Long host names typed in full: host directory + "\0" + DOS name -> the
  // host name typed, the one entry of that directory the user named so.
  CompactNameMap typed;
  // Files found by probing a few spellings in a directory not listed (the
  // search for the init file along PATH): host directory + "\0" + DOS name
  // -> host name. Only asked while that directory has no listing.
  CompactNameMap probed;
  // Host directories resolved as names already, with the st_mode their
  // stat gave: the program creates, renames and removes files only, so a
  // folder holding many inputs or outputs is asked of the host once per
  // run, not again for every file.
  std::unordered_map<std::string, unsigned> directoryModes;
  // Folders read through for a DOS name that none of their entries holds
  // (device, inode, DOS name), in the search under way: a folder on PATH
  // twice, or under two names (/bin and /usr/bin), is read once. Dropped
  // when the next search begins and on any change the layer makes.
  struct ScannedFolder {
    uint64_t device = 0;
    uint64_t inode = 0;
    std::string dosName;
  };
  std::vector<ScannedFolder> scannedWithout;
};

// The stat of the entry a search checked last as its turn came: the input
// walk resolves that very name next, and the check's answer, microseconds
// old, serves it. Taken by the next entry the view asks the host about
// (whatever entry it is), forgotten on any change the layer makes.
struct FreshStat {
  std::string hostPath;
  EntryKind kind = EntryKind::kMissing;
  unsigned mode = 0;
  HostFileId id;
};
FreshStat freshStat;

// New files on their way under their names (noteHostComing).
std::set<std::string, std::less<>> comingFiles;

// The stat of a new file noted coming: false when path is not one.
bool statOfComing(const std::string& path, struct stat& info) {
  if (comingFiles.empty() || comingFiles.count(path) == 0) return false;
  static const mode_t mask = [] {
    const mode_t current = ::umask(0);
    ::umask(current);
    return current;
  }();
  info = {};
  info.st_mode = S_IFREG | (0666 & ~mask);
  info.st_uid = ::geteuid();
  info.st_gid = ::getegid();
  info.st_nlink = 1;
  return true;
}

// ---------------------------------------------------------------- host paths

std::string joinHost(std::string_view directory, std::string_view name) {
  std::string path(directory);
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string canonicalHostPath(const std::string& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) != nullptr) return resolved;
  return withoutTrailingSlashes(path);
}

// The rest of path below root ("" when path is root); false when root does
// not contain path.
bool pathBelow(const std::string& root, const std::string& path, std::string& rest) {
  if (root == "/") {
    if (path.empty() || path[0] != '/') return false;
    rest = path.substr(1);
    return true;
  }
  if (path.compare(0, root.size(), root) != 0) return false;
  if (path.size() == root.size()) {
    rest.clear();
    return true;
  }
  if (path[root.size()] != '/') return false;
  rest = path.substr(root.size() + 1);
  return true;
}

std::vector<std::string> splitHost(const std::string& rest) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= rest.size()) {
    size_t slash = rest.find('/', start);
    if (slash == std::string::npos) slash = rest.size();
    if (slash > start) parts.push_back(rest.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

EntryKind kindOfHostPath(const std::string& path, unsigned* mode = nullptr,
                         HostFileId* id = nullptr) {
  // lstat first: a missing entry costs one call, and so does any entry but
  // a link, which is followed with stat.
  freshStat.hostPath.clear();
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno != ENOENT || !statOfComing(path, info)) return EntryKind::kMissing;
    if (mode != nullptr) *mode = info.st_mode;
    if (id != nullptr) *id = {};  // not made yet: no identity
    return EntryKind::kFile;
  }
  const bool plainEntry = S_ISREG(info.st_mode);
  if (S_ISLNK(info.st_mode) && ::stat(path.c_str(), &info) != 0) {
    // A dangling link is an entry, but not one that can be used.
    return EntryKind::kOther;
  }
  if (mode != nullptr) *mode = info.st_mode;
  if (id != nullptr) {
    *id = {true, static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
    id->stamped = true;
    id->size = static_cast<int64_t>(info.st_size);
    id->modifiedSeconds = static_cast<int64_t>(info.st_mtim.tv_sec);
    id->modifiedNanoseconds = static_cast<int64_t>(info.st_mtim.tv_nsec);
    id->changedSeconds = static_cast<int64_t>(info.st_ctim.tv_sec);
    id->changedNanoseconds = static_cast<int64_t>(info.st_ctim.tv_nsec);
    id->plainEntry = plainEntry;
  }
  if (S_ISREG(info.st_mode)) return EntryKind::kFile;
  if (S_ISDIR(info.st_mode)) return EntryKind::kDirectory;
  return EntryKind::kOther;
}

// ---------------------------------------------------------------- DOS names

bool allowedInDosName(unsigned char c) {
  if (c >= 128) return true;
  if (c <= 32 || c == 127) return false;
  static constexpr std::string_view kForbidden = "\"*+,./:;<=>?[\\]|";
  if (kForbidden.find(static_cast<char>(c)) != std::string_view::npos) return false;
  return !(c >= 'a' && c <= 'z');
}

bool isValid83(std::string_view name) {
  const size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  if (base.empty() || base.size() > 8) return false;
  for (const char c : base) {
    if (!allowedInDosName(static_cast<unsigned char>(c))) return false;
  }
  if (dot == std::string_view::npos) return true;
  const std::string_view ext = name.substr(dot + 1);
  if (ext.empty() || ext.size() > 3) return false;
  for (const char c : ext) {
    if (!allowedInDosName(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

std::string upper850(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(upperCase850(static_cast<uint8_t>(c)));
  return out;
}

std::string lower850(std::string_view text) {
  static const std::array<uint8_t, 256> table = [] {
    std::array<uint8_t, 256> lower{};
    for (int i = 0; i < 256; ++i) lower[i] = static_cast<uint8_t>(i);
    for (int i = 0; i < 256; ++i) {
      const uint8_t upper = upperCase850(static_cast<uint8_t>(i));
      if (upper != i) lower[upper] = static_cast<uint8_t>(i);
    }
    return lower;
  }();
  std::string out(text);
  for (char& c : out) c = static_cast<char>(table[static_cast<uint8_t>(c)]);
  return out;
}

struct NameParts {
  std::string base;
  std::string ext;
  std::string joined() const {
    if (base.empty()) return {};
    return ext.empty() ? base : base + "." + ext;
  }
};

// What a long or odd name becomes: leading dots, forbidden characters and
// blanks dropped, then cut at the first dot to 8 and 3 characters (further
// dots are dropped from the extension).
NameParts deriveParts(std::string_view upperName, bool dropLeadingDots = true) {
  size_t start = 0;
  while (dropLeadingDots && start < upperName.size() && upperName[start] == '.') ++start;
  std::string kept;
  for (size_t i = start; i < upperName.size(); ++i) {
    const auto c = static_cast<unsigned char>(upperName[i]);
    if (c == '.' || allowedInDosName(c)) kept.push_back(static_cast<char>(c));
  }
  NameParts parts;
  const size_t dot = kept.find('.');
  parts.base = kept.substr(0, std::min<size_t>(dot, 8));
  if (dot != std::string::npos) {
    for (size_t i = dot + 1; i < kept.size() && parts.ext.size() < 3; ++i) {
      if (kept[i] != '.') parts.ext.push_back(kept[i]);
    }
  }
  return parts;
}

NameParts hostNameParts(std::string_view hostName, bool& natural) {
  bool lossless = false;
  const std::string name = upper850(utf8ToCp850(hostName, lossless));
  natural = lossless && isValid83(name);
  if (natural) {
    const size_t dot = name.find('.');
    return {name.substr(0, dot), dot == std::string::npos ? "" : name.substr(dot + 1)};
  }
  // Leading dots go before anything else is dropped, so that a name whose
  // base is lost entirely (letters outside code page 850, then ".txt")
  // does not turn its extension into the base.
  size_t start = 0;
  while (start < hostName.size() && hostName[start] == '.') ++start;
  const std::string rest = upper850(utf8ToCp850(hostName.substr(start), lossless));
  return deriveParts(rest, false);
}

// A DOS path component as typed, made into the name it reaches: a valid
// name stays, a pattern is cut as DOS cuts it, anything else is derived as
// host names are.
std::string lookupName(std::string_view component) {
  if (isValid83(component)) return std::string(component);
  if (component.find_first_of("*?") != std::string_view::npos) {
    const size_t dot = component.find('.');
    std::string name(component.substr(0, std::min<size_t>(dot, 8)));
    if (dot != std::string_view::npos && dot + 1 < component.size()) {
      name += "." + std::string(component.substr(dot + 1, 3));
    }
    return name;
  }
  return deriveParts(component).joined();
}

// A component typed with a leading dot (a host path such as ~/.git cut by
// the canonical path routine) reaches only an entry whose host name begins
// with a dot: ".TXT", left of a name whose base was lost in code page 850,
// must not reach the file TXT.
bool typedWithDot(std::string_view component) {
  return !component.empty() && component[0] == '.' && component != "." && component != "..";
}

std::string aliasKey(std::string_view prefix, std::string_view ext, size_t width) {
  std::string key(prefix);
  key += '\0';
  key += ext;
  key += static_cast<char>('0' + width);
  return key;
}

// The first free "~N" alias for a name: its base cut to leave room for
// "~N", N the smallest number whose alias no entry has; empty when even
// seven digits are used up.
std::string firstFreeAlias(Listing& listing, const NameParts& parts) {
  int smallest = 1;
  for (size_t width = 1; width <= 7; ++width, smallest *= 10) {
    const std::string prefix = parts.base.substr(0, 7 - width);
    int& floor =
        listing.aliasFloor.try_emplace(aliasKey(prefix, parts.ext, width), smallest).first->second;
    for (; floor < smallest * 10; ++floor) {
      std::string alias = prefix + "~" + std::to_string(floor);
      if (!parts.ext.empty()) alias += "." + parts.ext;
      if (!listing.hasDos(alias)) return alias;
    }
  }
  return {};
}

// A DOS name leaves the listing: when it has an alias form, its number is
// free again for that form.
void releaseAlias(Listing& listing, std::string_view dosName) {
  const size_t dot = dosName.find('.');
  const std::string_view base = dosName.substr(0, dot);
  const std::string_view ext =
      dot == std::string_view::npos ? std::string_view() : dosName.substr(dot + 1);
  const size_t tilde = base.rfind('~');
  if (tilde == std::string_view::npos || tilde + 1 >= base.size() || base[tilde + 1] == '0') {
    return;
  }
  int number = 0;
  for (size_t i = tilde + 1; i < base.size(); ++i) {
    if (base[i] < '0' || base[i] > '9') return;
    number = number * 10 + (base[i] - '0');
  }
  auto floor =
      listing.aliasFloor.find(aliasKey(base.substr(0, tilde), ext, base.size() - tilde - 1));
  if (floor != listing.aliasFloor.end() && number < floor->second) floor->second = number;
}

// The name a new entry gets beside the existing ones: its own when free,
// else the first free alias.
std::string newcomerName(Listing& listing, std::string_view hostName) {
  bool natural = false;
  const NameParts parts = hostNameParts(hostName, natural);
  std::string own = parts.joined();
  if (!own.empty() && !listing.hasDos(own)) return own;
  return firstFreeAlias(listing, parts);
}

EntryKind kindFromDirent(const struct dirent* entry, const std::string& directory) {
  switch (entry->d_type) {
    case DT_REG:
      return EntryKind::kFile;
    case DT_DIR:
      return EntryKind::kDirectory;
    case DT_LNK:
    case DT_UNKNOWN:
      return kindOfHostPath(joinHost(directory, entry->d_name));
    default:
      return EntryKind::kOther;
  }
}

}  // namespace

bool isTemporaryHostName(std::string_view hostName) {
  return hostName.size() > kTemporaryNameEnd.size() + 1 && hostName.front() == '.' &&
         hostName.substr(hostName.size() - kTemporaryNameEnd.size()) == kTemporaryNameEnd;
}

namespace {

// An entry found in a listing, or probed in a directory that cannot be
// listed (entry kNoEntry then).
struct FoundEntry {
  std::string hostName;
  EntryKind kind = EntryKind::kMissing;
  bool kindKnown = true;
  uint32_t entry = kNoEntry;
};

FoundEntry foundIn(const Listing& listing, uint32_t entry) {
  return {std::string(listing.hostName(entry)), listing.kind(entry), listing.kindKnown(entry),
          entry};
}

/// The kind of a listed entry of directory, asked of the host the first
/// time it is needed for a link (and kept in the listing).
EntryKind kindOfEntry(const std::string& directory, Listing& listing, uint32_t entry) {
  if (!listing.kindKnown(entry)) {
    listing.setKind(entry, kindOfHostPath(joinHost(directory, listing.hostName(entry))));
  }
  return listing.kind(entry);
}

EntryKind kindOfEntry(const std::string& directory, Listing& listing, FoundEntry& found) {
  if (!found.kindKnown) {
    found.kind = found.entry != kNoEntry ? kindOfEntry(directory, listing, found.entry)
                                         : kindOfHostPath(joinHost(directory, found.hostName));
    found.kindKnown = true;
  }
  return found.kind;
}

// Whether a folder that could not be opened with this error is one the
// view does without a listing: gone (or no folder) by now, or one that may
// be searched but not read, whose names are then probed.
bool folderUnlistedByRight(int error) {
  return error == ENOENT || error == ENOTDIR || error == EACCES || error == EPERM;
}

// An entry of a folder as read: its host name in one store shared by all,
// a small record each (a folder of 100,000 files is read so without a
// string or a node per entry).
struct Candidate {
  uint32_t hostAt = 0;
  uint16_t hostSize = 0;
  uint8_t ownSize = 0;
  uint8_t rank = 2;  // 0 host name is the DOS name, 1 a valid 8.3 name, 2 derived
  EntryKind kind = EntryKind::kMissing;
  bool kindKnown = true;
  char own[DosListing::kMaxDosName] = {};  // the DOS name it asks for
};

// The candidate of a folder entry whose host name is name.
Candidate candidateOf(const struct dirent* entry, std::string_view name,
                      const std::string& directory, std::string& names) {
  Candidate candidate;
  candidate.hostAt = static_cast<uint32_t>(names.size());
  candidate.hostSize = static_cast<uint16_t>(name.size());
  names.append(name);
  bool natural = false;
  const std::string own = hostNameParts(name, natural).joined();
  candidate.ownSize = static_cast<uint8_t>(std::min(own.size(), DosListing::kMaxDosName));
  std::copy_n(own.data(), candidate.ownSize, candidate.own);
  if (natural) candidate.rank = cp850ToUtf8(own) == name ? 0 : 1;
  if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
    candidate.kindKnown = false;
  } else {
    candidate.kind = kindFromDirent(entry, directory);
  }
  return candidate;
}

// Reads every entry of the open folder but its own temporary files; 0, or
// the error number of a failure that leaves the entries incomplete.
int readCandidates(DIR* handle, const std::string& directory, std::string& names,
                   std::vector<Candidate>& candidates) {
  for (;;) {
    errno = 0;
    const struct dirent* entry = ::readdir(handle);
    if (entry == nullptr) return errno;
    const std::string_view name = entry->d_name;
    if (name == "." || name == ".." || isTemporaryHostName(name)) continue;
    candidates.push_back(candidateOf(entry, name, directory, names));
  }
}

// Gives the candidates their DOS names: each DOS name goes to the best
// entry that asks for it; the others get aliases afterwards, in byte order
// of their host names.
void nameCandidates(Listing& listing, std::vector<Candidate>& candidates,
                    const std::string& names) {
  const auto hostOf = [&names](const Candidate& c) {
    return std::string_view(names).substr(c.hostAt, c.hostSize);
  };
  const auto ownOf = [](const Candidate& c) { return std::string_view(c.own, c.ownSize); };
  std::sort(candidates.begin(), candidates.end(), [&](const Candidate& a, const Candidate& b) {
    if (ownOf(a) != ownOf(b)) return ownOf(a) < ownOf(b);
    if (a.rank != b.rank) return a.rank < b.rank;
    return hostOf(a) < hostOf(b);
  });
  size_t storedBytes = 0;
  for (const Candidate& candidate : candidates) {
    if (hostOf(candidate) != ownOf(candidate)) storedBytes += candidate.hostSize;
  }
  listing.reserve(candidates.size(), storedBytes);
  std::vector<uint32_t> losers;
  for (size_t i = 0; i < candidates.size(); ++i) {
    const Candidate& candidate = candidates[i];
    const bool first = i == 0 || ownOf(candidates[i - 1]) != ownOf(candidate);
    if (first && candidate.ownSize != 0) {
      listing.add(hostOf(candidate), ownOf(candidate), candidate.kind, candidate.kindKnown);
    } else {
      losers.push_back(static_cast<uint32_t>(i));
    }
  }
  std::sort(losers.begin(), losers.end(),
            [&](uint32_t a, uint32_t b) { return hostOf(candidates[a]) < hostOf(candidates[b]); });
  for (const uint32_t loser : losers) {
    const Candidate& candidate = candidates[loser];
    bool natural = false;
    const std::string alias = firstFreeAlias(listing, hostNameParts(hostOf(candidate), natural));
    if (alias.empty()) continue;  // no name left for it
    listing.add(hostOf(candidate), alias, candidate.kind, candidate.kindKnown);
  }
}

std::unique_ptr<Listing> readListing(const std::string& directory) {
  auto listing = std::make_unique<Listing>();
  DIR* handle = ::opendir(directory.c_str());
  if (handle == nullptr) {
    if (!folderUnlistedByRight(errno)) listing->error = errno;
    return listing;
  }
  std::string names;
  std::vector<Candidate> candidates;
  listing->error = readCandidates(handle, directory, names, candidates);
  ::closedir(handle);
  // A failure leaves the listing incomplete: it is not taken for one.
  listing->readable = listing->error == 0;
  if (listing->readable) nameCandidates(*listing, candidates, names);
  return listing;
}

// ---------------------------------------------------------------- the view

// Says what was wrong with the drive map or the working directory, so that
// relative names quietly resolving somewhere unexpected cannot surprise.
void printWarnings(const std::vector<std::string>& warnings) {
  for (const std::string& warning : warnings) {
    bool lossless = false;
    printLine(utf8ToCp850(warning, lossless));
  }
}

// One item of a drive map ("D=/mnt/data", blanks around it ignored) into
// the view's roots.
void mapDrive(std::string_view item, DosView& view, std::vector<std::string>& warnings) {
  while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
  while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
  const char letter =
      item.empty() ? '\0' : static_cast<char>(upperCase850(static_cast<uint8_t>(item[0])));
  if (item.size() < 3 || item[1] != '=' || item[2] != '/' || letter < 'A' || letter > 'Z') {
    if (!item.empty()) {
      warnings.push_back("Warning: SCRIVEL_DRIVES item \"" + std::string(item) +
                         "\" is not letter=absolute path; ignored.");
    }
    return;
  }
  const std::string root(item.substr(2));
  struct stat info {};
  if (::stat(root.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    // Still mapped, so that nothing of that drive lands elsewhere.
    warnings.push_back("Warning: drive " + std::string(1, letter) + ": of SCRIVEL_DRIVES, " + root +
                       ", is not a directory.");
  }
  view.roots[letter - 'A'] = canonicalHostPath(root);
}

// The drive that holds the working directory becomes current (the deepest
// root when several do), its path below the root the current directory.
bool takeWorkingDrive(DosView& view, const std::string& working) {
  size_t bestLength = 0;
  bool found = false;
  for (int drive = 0; drive < 26; ++drive) {
    std::string rest;
    const std::string& root = view.roots[drive];
    if (root.empty() || working.empty() || !pathBelow(root, working, rest)) continue;
    if (!found || root.size() > bestLength) {
      found = true;
      bestLength = root.size();
      view.current = static_cast<char>('A' + drive);
      view.workingRest = rest;
    }
  }
  return found;
}

// The view of a drive map (the form of SCRIVEL_DRIVES; nullptr when unset)
// with the working directory working (host path; empty when unreadable).
DosView loadView(const char* drives, const std::string& working) {
  std::vector<std::string> warnings;
  DosView view;
  view.roots[2] = "/";
  if (drives != nullptr) {
    const std::string_view map = drives;
    size_t start = 0;
    while (start <= map.size()) {
      size_t end = map.find(';', start);
      if (end == std::string_view::npos) end = map.size();
      mapDrive(map.substr(start, end - start), view, warnings);
      start = end + 1;
    }
  }
  for (auto& directory : view.currentDirs) directory = "\\";
  if (!takeWorkingDrive(view, working)) {
    view.current = 'C';
    warnings.push_back(working.empty()
                           ? std::string("Warning: the working directory cannot be read; the "
                                         "current directory is C:\\.")
                           : "Warning: the working directory " + working +
                                 " lies on no drive of SCRIVEL_DRIVES; the current directory "
                                 "is C:\\.");
  }
  printWarnings(warnings);
  view.workingDirectoryComputed = view.workingRest.empty();
  return view;
}

std::string workingDirectory() {
  char buffer[PATH_MAX];
  return ::getcwd(buffer, sizeof buffer) != nullptr ? buffer : "";
}

/// The drive map and working directory given to useDosView, in place of
/// the environment's and the process's own.
struct GivenView {
  bool given = false;
  std::string driveMap;
  std::string workingDirectory;
};

GivenView& givenView() {
  static GivenView given;
  return given;
}

DosView loadView() {
  const GivenView& given = givenView();
  if (given.given) return loadView(given.driveMap.c_str(), given.workingDirectory);
  return loadView(std::getenv("SCRIVEL_DRIVES"), workingDirectory());
}

DosView& view() {
  static DosView instance = loadView();
  return instance;
}

// A folder the view needs could not be listed: the run ends as on any
// other file error, naming the folder as the view does.
[[noreturn]] void folderListingFailed(const std::string& hostDirectory, int error) {
  std::string name = dosPathOfHostPath(hostDirectory);
  if (name.empty()) {
    bool lossless = false;
    name = utf8ToCp850(hostDirectory, lossless);
  }
  fatalFileError(name, "reading the folder", error);
}

Listing& listingOf(const std::string& hostDirectory) {
  auto& listings = view().listings;
  auto found = listings.find(hostDirectory);
  if (found != listings.end()) return *found->second;
  auto inserted = listings.emplace(hostDirectory, readListing(hostDirectory));
  Listing& listing = *inserted.first->second;
  // Kept as it is (unreadable), so that the ending's own steps do not read
  // the folder again.
  if (listing.error != 0) folderListingFailed(hostDirectory, listing.error);
  return listing;
}

int driveIndex(char drive) {
  const auto letter = upperCase850(static_cast<uint8_t>(drive));
  if (letter < 'A' || letter > 'Z') return -1;
  const int index = letter - 'A';
  return view().roots[index].empty() ? -1 : index;
}

std::string typedKey(std::string_view hostDirectory, std::string_view dosName) {
  std::string key(hostDirectory);
  key += '\0';
  key += dosName;
  return key;
}

// A file made or removed in a directory the view has only probed: what the
// probe found for its DOS name may no longer be the entry that holds it.
void forgetProbed(const std::string& directory, const std::string& name) {
  view().scannedWithout.clear();
  if (view().probed.empty()) return;
  bool natural = false;
  view().probed.erase(typedKey(directory, hostNameParts(name, natural).joined()));
}

// Looks a DOS name up in a host directory. Unreadable directories (search
// permission only) are probed with the spellings a file of that name may have.
bool findEntry(const std::string& hostDirectory, const std::string& dosName, FoundEntry& found,
               bool dotEntryOnly = false) {
  if (dosName.empty()) return false;
  if (view().listings.count(hostDirectory) == 0 && !view().probed.empty()) {
    bool probedHere = false;
    const std::string_view host = view().probed.find(typedKey(hostDirectory, dosName), probedHere);
    if (probedHere && (!dotEntryOnly || host[0] == '.')) {
      // Its kind is asked again by whoever resolves it.
      found = {std::string(host), EntryKind::kMissing, false, kNoEntry};
      return true;
    }
  }
  Listing& listing = listingOf(hostDirectory);
  if (listing.readable) {
    const uint32_t entry = listing.findDos(dosName);
    if (entry == kNoEntry) return false;
    if (dotEntryOnly && listing.hostName(entry)[0] != '.') return false;
    found = foundIn(listing, entry);
    return true;
  }
  std::vector<std::string> spellings;
  if (std::string reported; view().spellings.find(dosName, reported)) {
    spellings.push_back(std::move(reported));
  }
  spellings.push_back(cp850ToUtf8(dosName));
  spellings.push_back(cp850ToUtf8(lower850(dosName)));
  if (dotEntryOnly) {
    for (std::string& spelling : spellings) {
      if (spelling[0] != '.') spelling.insert(0, 1, '.');
    }
  }
  for (const std::string& spelling : spellings) {
    const EntryKind kind = kindOfHostPath(joinHost(hostDirectory, spelling));
    bool natural = false;
    if (kind != EntryKind::kMissing && hostNameParts(spelling, natural).joined() == dosName) {
      found = {spelling, kind, true, kNoEntry};
      return true;
    }
  }
  return false;
}

// A DOS name split into its drive, its resolved directory and its last
// component (as typed, upper case).
struct SplitName {
  int error = 0;
  char drive = 0;
  std::string dosDirectory;
  std::string hostDirectory;
  std::string last;
};

// The folders splitDosName resolved last, by the text of the folder part
// of an absolute name ("C:\\WORK\\"): a run resolves the names of one folder
// many times over (each input, its output, their tests), and each time the
// same components would be looked up again. Only folders reached through
// listings are kept, and all are forgotten whenever the view may see a
// folder differently (folderGeneration).
struct SplitMemo {
  uint64_t generation = 0;
  std::string folderText;
  SplitName split;
};
uint64_t folderGeneration = 1;
std::array<SplitMemo, 4> splitMemos;
size_t nextSplitMemo = 0;

// The view may now resolve a folder differently.
void foldersChanged() {
  ++folderGeneration;
}

// The folder part of an absolute name resolved before, as the memo keeps
// it; false when none is kept.
bool splitFromMemo(const std::string& folderText, const std::string& text, SplitName& split) {
  for (const SplitMemo& memo : splitMemos) {
    if (memo.generation == folderGeneration && memo.folderText == folderText) {
      split = memo.split;
      split.last = text.substr(folderText.size());
      return true;
    }
  }
  return false;
}

void rememberSplit(const std::string& folderText, const SplitName& split) {
  SplitMemo& memo = splitMemos[nextSplitMemo];
  nextSplitMemo = (nextSplitMemo + 1) % splitMemos.size();
  memo.generation = folderGeneration;
  memo.folderText = folderText;
  memo.split = split;
  memo.split.last.clear();
}

// Takes the drive off text (upper case, backslashes) into split.drive and
// makes the rest a path from the drive's root, without the first "\".
// 0, or the DOS error of a name that has no place.
int takeDriveAndRoot(std::string& text, SplitName& split) {
  if (text.empty()) return kDosFileNotFound;
  char drive = currentDosDrive();
  if (text.size() >= 2 && text[1] == ':') {
    drive = text[0];
    text.erase(0, 2);
    if (driveIndex(drive) < 0) return kDosPathNotFound;
  }
  split.drive = drive;
  if (text.find(':') != std::string::npos) return kDosFileNotFound;
  if (text.empty() || text[0] != '\\') {
    const std::string current = dosCurrentDirectory(drive);
    text = (current.size() > 1 ? current + "\\" : std::string("\\")) + text;
  }
  text.erase(0, 1);
  return 0;
}

// The folders a name's path passes through, from a drive's root: their
// DOS names and host paths.
struct FolderWalk {
  std::string root;
  std::vector<std::pair<std::string, std::string>> folders;  // (DOS name, host path)
  /// Every folder was looked up in its listing (read already, and
  /// readable): a probed folder's entries are asked of the host each time.
  bool throughListings = true;
  const std::string& hostNow() const { return folders.empty() ? root : folders.back().second; }
};

// One step of the walk into the folder component; false when there is no
// such folder.
bool walkInto(FolderWalk& walk, const std::string& component) {
  if (component.empty()) return false;
  if (component == ".") return true;
  if (component == "..") {
    if (walk.folders.empty()) return false;
    walk.folders.pop_back();
    return true;
  }
  const std::string dosName = lookupName(component);
  const std::string here = walk.hostNow();
  FoundEntry entry;
  if (auto listed = view().listings.find(here);
      listed == view().listings.end() || !listed->second->readable)
    walk.throughListings = false;
  if (!findEntry(here, dosName, entry, typedWithDot(component)) ||
      dosName.find_first_of("*?") != std::string::npos) {
    return false;
  }
  // The kind the listing found (a link followed): each name resolved
  // would otherwise ask the host again about every folder above it.
  if (kindOfEntry(here, listingOf(here), entry) != EntryKind::kDirectory) return false;
  walk.folders.emplace_back(dosName, joinHost(here, entry.hostName));
  return true;
}

SplitName splitDosName(std::string_view name) {
  SplitName split;
  std::string s = upper850(name);
  for (char& c : s) {
    if (c == '/') c = '\\';
  }
  const bool absolute =
      s.size() >= 3 && s[1] == ':' && s[2] == '\\' && s.find(':', 2) == std::string::npos;
  const std::string folderText = absolute ? s.substr(0, s.rfind('\\') + 1) : std::string();
  if (absolute && splitFromMemo(folderText, s, split)) return split;
  split.error = takeDriveAndRoot(s, split);
  if (split.error != 0) return split;

  FolderWalk walk;
  walk.root = driveHostRoot(split.drive);
  size_t start = 0;
  for (size_t backslash = s.find('\\'); backslash != std::string::npos;
       backslash = s.find('\\', start)) {
    const std::string component = s.substr(start, backslash - start);
    start = backslash + 1;
    if (!walkInto(walk, component)) {
      split.error = kDosPathNotFound;
      return split;
    }
  }
  split.last = s.substr(start);
  split.hostDirectory = walk.hostNow();
  split.dosDirectory = std::string(1, split.drive) + ":\\";
  for (const auto& [dosName, hostPath] : walk.folders) split.dosDirectory += dosName + "\\";
  if (absolute && walk.throughListings) rememberSplit(folderText, split);
  return split;
}

/// Whether this run may change the file: read-only on DOS. For root the
/// owner's write bit decides, as it always does on DOS; for anyone else
/// the access the host gives, so a file of another user that we may not
/// write is read-only to us and never replaced.
bool callerMayWrite(const std::string& hostPath, const struct stat& info) {
  if (effectiveUser() == 0) return (info.st_mode & S_IWUSR) != 0;
  return ::faccessat(AT_FDCWD, hostPath.c_str(), W_OK, AT_EACCESS) == 0;
}

/// The attributes of an entry whose stat gave info.
int attributesOf(const std::string& hostName, const std::string& hostPath,
                 const struct stat& info) {
  int attributes = 0;
  if (S_ISDIR(info.st_mode)) {
    attributes |= kAttrDirectory;
  } else if (S_ISREG(info.st_mode)) {
    attributes |= kAttrArchive;
  } else {
    return -1;
  }
  if (!callerMayWrite(hostPath, info)) attributes |= kAttrReadOnly;
  if (!hostName.empty() && hostName[0] == '.') attributes |= kAttrHidden;
  return attributes;
}

int attributesOf(const std::string& hostName, const std::string& hostPath) {
  struct stat info {};
  if (::stat(hostPath.c_str(), &info) != 0 && (errno != ENOENT || !statOfComing(hostPath, info))) {
    return -1;
  }
  return attributesOf(hostName, hostPath, info);
}

bool qualifies(int attributes, int mask) {
  return (attributes & (kAttrHidden | kAttrSystem | kAttrDirectory) & ~mask) == 0;
}

void splitHostPath(std::string_view hostPath, std::string& directory, std::string& name) {
  const size_t slash = hostPath.rfind('/');
  if (slash == std::string_view::npos) {
    directory.clear();
    name = std::string(hostPath);
    return;
  }
  directory = slash == 0 ? std::string("/") : std::string(hostPath.substr(0, slash));
  name = std::string(hostPath.substr(slash + 1));
}

// True when the host name, upper-cased in code page 850, is itself the DOS
// name: the entry holds that name by right, not as a cut or an alias.
bool ownsDosName(const std::string& hostName, const std::string& dosName) {
  bool lossless = false;
  const std::string form = upper850(utf8ToCp850(hostName, lossless));
  return lossless && form == dosName;
}

// An entry of a long or odd host name holds a cut or an alias as its DOS
// name, and another file's name cuts to the same form: the name then reaches
// this entry whichever file the program means. The entry is meant only when
// its host name is the spelling this run gives that DOS name: a long name
// typed in full for this directory, else the spelling the search for the
// input reported. Returns the entry's host name when it is not meant, empty
// when it is (and for entries that own their name).
std::string foreignHostName(const ResolvedName& resolved) {
  if (resolved.error != 0 || ownsDosName(resolved.hostName, resolved.dosName)) return {};
  const DosView& state = view();
  bool isTyped = false;
  const std::string_view typed =
      state.typed.find(typedKey(resolved.hostDirectory, resolved.dosName), isTyped);
  if (isTyped) return typed == resolved.hostName ? std::string() : resolved.hostName;
  std::string spelling;
  if (state.spellings.find(resolved.dosName, spelling) && spelling == resolved.hostName) return {};
  return resolved.hostName;
}

}  // namespace

// ---------------------------------------------------------------- interface

void resetDosView() {
  foldersChanged();
  freshStat.hostPath.clear();
  view() = loadView();
}

std::string dosViewWorkingDirectory() {
  const GivenView& given = givenView();
  return given.given ? given.workingDirectory : workingDirectory();
}

void useDosView(const std::string& driveMap, const std::string& workingDirectory) {
  foldersChanged();
  freshStat.hostPath.clear();
  givenView() = GivenView{true, driveMap, workingDirectory};
  view() = loadView();
}

void useHostDosView() {
  foldersChanged();
  freshStat.hostPath.clear();
  givenView() = GivenView{};
  view() = loadView();
}

std::string driveHostRoot(char drive) {
  const int index = driveIndex(drive);
  return index < 0 ? std::string() : view().roots[index];
}

char currentDosDrive() {
  return view().current;
}

bool selectDosDrive(char drive) {
  const int index = driveIndex(drive);
  if (index < 0) return false;
  view().current = static_cast<char>('A' + index);
  foldersChanged();
  return true;
}

std::string dosCurrentDirectory(char drive) {
  const int index = driveIndex(drive);
  if (index < 0) return {};
  DosView& state = view();
  if (!state.workingDirectoryComputed) {
    // The working directory's DOS form needs the listings of its parents,
    // so it is worked out on first use.
    state.workingDirectoryComputed = true;
    const int workingDrive = state.current - 'A';
    const std::string path =
        dosPathOfHostPath(joinHost(state.roots[workingDrive], state.workingRest));
    state.currentDirs[workingDrive] = path.size() > 3 ? path.substr(2) : "\\";
  }
  return state.currentDirs[index];
}

std::string dosNameOfHostName(std::string_view hostName) {
  bool natural = false;
  return hostNameParts(hostName, natural).joined();
}

std::string ResolvedName::hostPath() const {
  return hostName.empty() ? std::string() : joinHost(hostDirectory, hostName);
}

ResolvedName resolveDosName(std::string_view name) {
  ResolvedName resolved;
  const SplitName split = splitDosName(name);
  resolved.error = split.error;
  resolved.drive = split.drive;
  if (split.error != 0) return resolved;
  resolved.dosDirectory = split.dosDirectory;
  resolved.hostDirectory = split.hostDirectory;
  resolved.dosName = lookupName(split.last);
  if (resolved.dosName.empty() || resolved.dosName.find_first_of("*?") != std::string::npos) {
    resolved.error = kDosFileNotFound;
    return resolved;
  }
  FoundEntry entry;
  const bool dotEntryOnly = typedWithDot(split.last);
  if (!findEntry(split.hostDirectory, resolved.dosName, entry, dotEntryOnly)) {
    resolved.error = kDosFileNotFound;
    // Nothing can be created under a name that begins with a dot.
    if (dotEntryOnly) resolved.dosName.clear();
    return resolved;
  }
  const std::string& hostName = entry.hostName;
  const std::string hostPath = joinHost(split.hostDirectory, hostName);
  auto& directoryModes = view().directoryModes;
  auto seen = entry.kindKnown && entry.kind == EntryKind::kDirectory ? directoryModes.find(hostPath)
                                                                     : directoryModes.end();
  if (seen != directoryModes.end()) {
    resolved.kind = EntryKind::kDirectory;
    resolved.hostMode = seen->second;
  } else {
    // The first entry asked of the host after a search's check takes its
    // stat: the same entry uses it, any other one makes it stale.
    if (!freshStat.hostPath.empty() && freshStat.hostPath == hostPath) {
      resolved.kind = freshStat.kind;
      resolved.hostMode = freshStat.mode;
      resolved.id = freshStat.id;
      freshStat.hostPath.clear();
    } else {
      resolved.kind = kindOfHostPath(hostPath, &resolved.hostMode, &resolved.id);
    }
    if (resolved.kind == EntryKind::kDirectory) directoryModes[hostPath] = resolved.hostMode;
  }
  if (resolved.kind == EntryKind::kMissing) {
    // Gone behind the layer's back.
    noteHostRemoved(hostPath);
    resolved.error = kDosFileNotFound;
    return resolved;
  }
  resolved.hostName = hostName;
  // Only a name the entry owns is remembered here: a cut or alias name
  // resolved to test or clear an output or backup must not make that entry
  // look like the one the program means.
  if (ownsDosName(hostName, resolved.dosName)) view().spellings.set(resolved.dosName, hostName);
  return resolved;
}

namespace {

// Whether a host name may ask for a DOS name that begins with first (an
// ASCII character): the first character its DOS name keeps is looked at,
// without forming that name. True for a name whose first kept character
// is not ASCII (its code page 850 form decides then).
bool mayAskForInitial(std::string_view hostName, char first) {
  size_t at = 0;
  while (at < hostName.size() && hostName[at] == '.') ++at;
  for (; at < hostName.size(); ++at) {
    const auto c = static_cast<unsigned char>(hostName[at]);
    if (c >= 128) return true;
    if (c == '.') return false;  // the base is empty: no DOS name at all
    const auto upper = static_cast<unsigned char>(upperCase850(c));
    if (allowedInDosName(upper)) return upper == static_cast<unsigned char>(first);
  }
  return false;
}

// What reading a folder's names for one DOS name found.
struct NameScan {
  int error = 0;         // host error number; 0 when the folder was read
  std::string hostName;  // the entry a listing gives the name to; "" none
};

// Reads the names of hostDirectory (no status call per entry) for the
// entry that its listing would give dosName, a name no alias can be: of
// the entries asking for it, a host name that is the DOS name itself,
// then any 8.3 spelling, then a longer name cut to it; byte order among
// equals, as readListing gives it.
// The rank of a host name's claim to its DOS name own (0 best, as in a
// listing), or -1 when it does not claim dosName.
int claimOn(std::string_view name, const std::string& dosName) {
  if (name == "." || name == ".." || isTemporaryHostName(name)) return -1;
  bool natural = false;
  const std::string own = hostNameParts(name, natural).joined();
  if (own != dosName) return -1;
  return !natural ? 2 : cp850ToUtf8(own) == name ? 0 : 1;
}

// Reads the open folder for the host name its listing would give dosName
// into scan.hostName; scan.error on a failure.
void scanEntries(DIR* handle, const std::string& dosName, NameScan& scan) {
  const auto initial = static_cast<unsigned char>(dosName[0]);
  int bestRank = 3;
  for (;;) {
    errno = 0;
    const struct dirent* entry = ::readdir(handle);
    if (entry == nullptr) {
      scan.error = errno;
      return;
    }
    const std::string_view name = entry->d_name;
    if (initial < 128 && !mayAskForInitial(name, static_cast<char>(initial))) continue;
    const int rank = claimOn(name, dosName);
    if (rank < 0 || rank > bestRank || (rank == bestRank && name >= scan.hostName)) continue;
    bestRank = rank;
    scan.hostName = std::string(name);
  }
}

// Whether the folder (as the host identifies it) was read already for
// dosName and held none.
bool scannedWithout(const struct stat& folder, const std::string& dosName) {
  for (const DosView::ScannedFolder& seen : view().scannedWithout) {
    if (seen.device == static_cast<uint64_t>(folder.st_dev) &&
        seen.inode == static_cast<uint64_t>(folder.st_ino) && seen.dosName == dosName) {
      return true;
    }
  }
  return false;
}

NameScan scanFolderFor(const std::string& hostDirectory, const std::string& dosName) {
  NameScan scan;
  DIR* handle = ::opendir(hostDirectory.c_str());
  if (handle == nullptr) {
    scan.error = errno;
    return scan;
  }
  struct stat folder {};
  const bool identified = ::fstat(::dirfd(handle), &folder) == 0;
  if (identified && scannedWithout(folder, dosName)) {
    ::closedir(handle);
    return scan;
  }
  scanEntries(handle, dosName, scan);
  ::closedir(handle);
  if (scan.error != 0) {
    scan.hostName.clear();
  } else if (scan.hostName.empty() && identified) {
    view().scannedWithout.push_back(
        {static_cast<uint64_t>(folder.st_dev), static_cast<uint64_t>(folder.st_ino), dosName});
  }
  return scan;
}

// In a folder that may be searched but not read: the likely spellings of
// the name (the DOS name itself, which no other spelling can take from
// it, the name as typed, all lower case, capitalised), one status call
// each; of those present, the one a listing would give the name to.
void probeLikelySpellings(ResolvedName& resolved, std::string_view typedLast) {
  std::vector<std::string> spellings;
  auto offer = [&](std::string spelling) {
    if (!spelling.empty() &&
        std::find(spellings.begin(), spellings.end(), spelling) == spellings.end())
      spellings.push_back(std::move(spelling));
  };
  offer(cp850ToUtf8(resolved.dosName));
  if (!typedLast.empty()) offer(cp850ToUtf8(typedLast));
  const std::string lower = lower850(resolved.dosName);
  offer(cp850ToUtf8(lower));
  offer(cp850ToUtf8(resolved.dosName.substr(0, 1) + lower.substr(1)));
  int bestRank = 3;
  for (const std::string& spelling : spellings) {
    bool natural = false;
    const std::string own = hostNameParts(spelling, natural).joined();
    if (own != resolved.dosName) continue;
    const int rank = !natural ? 2 : cp850ToUtf8(own) == spelling ? 0 : 1;
    if (rank > bestRank || (rank == bestRank && spelling >= resolved.hostName)) continue;
    unsigned mode = 0;
    HostFileId id;
    const EntryKind kind = kindOfHostPath(joinHost(resolved.hostDirectory, spelling), &mode, &id);
    if (kind == EntryKind::kMissing) continue;
    bestRank = rank;
    resolved.error = 0;
    resolved.hostName = spelling;
    resolved.kind = kind;
    resolved.hostMode = mode;
    resolved.id = id;
  }
}

}  // namespace

void beginProbeSearch() {
  view().scannedWithout.clear();
}

ResolvedName probeDosName(std::string_view name, std::string_view typedLast) {
  const SplitName split = splitDosName(name);
  if (split.error != 0 || view().listings.count(split.hostDirectory) != 0 ||
      typedWithDot(split.last)) {
    return resolveDosName(name);
  }
  ResolvedName resolved;
  resolved.drive = split.drive;
  resolved.dosDirectory = split.dosDirectory;
  resolved.hostDirectory = split.hostDirectory;
  resolved.dosName = lookupName(split.last);
  resolved.error = kDosFileNotFound;
  if (resolved.dosName.empty() || resolved.dosName.find_first_of("*?") != std::string::npos) {
    return resolved;
  }
  // An alias ("~") is given by the whole listing: the folder is listed.
  if (resolved.dosName.find('~') != std::string::npos) return resolveDosName(name);
  const NameScan scan = scanFolderFor(split.hostDirectory, resolved.dosName);
  if (scan.error != 0 && !folderUnlistedByRight(scan.error)) {
    folderListingFailed(split.hostDirectory, scan.error);
  }
  if (scan.error != 0) {
    probeLikelySpellings(resolved, typedLast);
  } else if (!scan.hostName.empty()) {
    unsigned mode = 0;
    HostFileId id;
    const EntryKind kind = kindOfHostPath(joinHost(split.hostDirectory, scan.hostName), &mode, &id);
    if (kind != EntryKind::kMissing) {
      resolved.error = 0;
      resolved.hostName = scan.hostName;
      resolved.kind = kind;
      resolved.hostMode = mode;
      resolved.id = id;
    }
  }
  if (resolved.error != 0) return resolved;
  if (resolved.kind == EntryKind::kFile) {
    view().probed.set(typedKey(split.hostDirectory, resolved.dosName), resolved.hostName);
  }
  if (ownsDosName(resolved.hostName, resolved.dosName)) {
    view().spellings.set(resolved.dosName, resolved.hostName);
  }
  return resolved;
}

CreationTarget creationTargetOf(std::string_view name, NewNameProbe probe) {
  CreationTarget target;
  const ResolvedName resolved = resolveDosName(name);
  if (resolved.error == 0) {
    target.exists = true;
    target.hostPath = resolved.hostPath();
    target.kind = resolved.kind;
    target.belongsTo = foreignHostName(resolved);
    target.id = resolved.id;
    target.hostMode = resolved.hostMode;
    return target;
  }
  if (resolved.error != kDosFileNotFound || resolved.hostDirectory.empty()) {
    target.error = resolved.error == kDosFileNotFound ? kDosPathNotFound : resolved.error;
    return target;
  }
  if (resolved.dosName.empty() || resolved.dosName.find_first_of("*?") != std::string::npos) {
    target.error = kDosFileNotFound;
    return target;
  }
  Listing& listing = listingOf(resolved.hostDirectory);
  const bool probeHost =
      probe == NewNameProbe::kHost || (probe == NewNameProbe::kUnlistedOnly && !listing.readable);
  auto usable = [&](const std::string& spelling) {
    if (listing.hasHost(spelling)) return false;
    if (probeHost &&
        kindOfHostPath(joinHost(resolved.hostDirectory, spelling)) != EntryKind::kMissing) {
      return false;
    }
    return newcomerName(listing, spelling) == resolved.dosName;
  };
  std::vector<std::string> spellings;
  bool known = false;
  const std::string_view typed =
      view().typed.find(typedKey(resolved.hostDirectory, resolved.dosName), known);
  if (known) spellings.emplace_back(typed);
  if (std::string remembered; view().spellings.find(resolved.dosName, remembered)) {
    spellings.push_back(std::move(remembered));
  }
  spellings.push_back(cp850ToUtf8(lower850(resolved.dosName)));
  spellings.push_back(cp850ToUtf8(resolved.dosName));
  for (const std::string& spelling : spellings) {
    if (usable(spelling)) {
      target.hostPath = joinHost(resolved.hostDirectory, spelling);
      return target;
    }
  }
  target.error = kDosAccessDenied;
  return target;
}

void noteHostCreated(std::string_view hostPath, EntryKind kind) {
  freshStat.hostPath.clear();
  std::string directory;
  std::string name;
  splitHostPath(hostPath, directory, name);
  forgetProbed(directory, name);
  auto found = view().listings.find(directory);
  if (found == view().listings.end() || !found->second->readable) return;
  Listing& listing = *found->second;
  if (listing.hasHost(name)) return;
  const std::string dosName = newcomerName(listing, name);
  if (dosName.empty()) return;
  if (listing.typedIndexed) {
    bool lossless = false;
    const std::string typed = upper850(utf8ToCp850(name, lossless));
    if (lossless) listing.byTypedForm.add(typed, name);
  }
  if (kind == EntryKind::kMissing) kind = kindOfHostPath(std::string(hostPath));
  if (kind != EntryKind::kFile) foldersChanged();
  listing.add(name, dosName, kind, true);
}

void noteHostComing(std::string_view hostPath) {
  comingFiles.emplace(hostPath);
}

void hostEntriesArrived() {
  comingFiles.clear();
}

bool readableFileInView(std::string_view hostPath) {
  if (regularFileReadable(hostPath)) return true;
  struct stat info {};
  return errno == ENOENT && statOfComing(std::string(hostPath), info);
}

void noteHostRemoved(std::string_view hostPath) {
  freshStat.hostPath.clear();
  if (!comingFiles.empty()) comingFiles.erase(std::string(hostPath));
  std::string directory;
  std::string name;
  splitHostPath(hostPath, directory, name);
  forgetProbed(directory, name);
  view().directoryModes.erase(std::string(hostPath));
  auto found = view().listings.find(directory);
  if (found == view().listings.end()) return;
  Listing& listing = *found->second;
  const uint32_t entry = listing.findHost(name);
  if (entry == kNoEntry) return;
  if (!listing.kindKnown(entry) || listing.kind(entry) != EntryKind::kFile) foldersChanged();
  releaseAlias(listing, listing.dosName(entry));
  if (listing.typedIndexed) {
    bool lossless = false;
    const std::string form = upper850(utf8ToCp850(name, lossless));
    bool indexed = false;
    if (listing.byTypedForm.find(form, indexed) == name && indexed) listing.byTypedForm.erase(form);
  }
  listing.remove(entry);
}

uint64_t dosFolderGeneration() {
  return folderGeneration;
}

bool dosListedAsPlainFile(std::string_view name) {
  const SplitName split = splitDosName(name);
  if (split.error != 0) return false;
  const std::string dosName = lookupName(split.last);
  if (dosName.empty() || dosName.find_first_of("*?") != std::string::npos) return false;
  if (view().listings.count(split.hostDirectory) == 0 && !typedWithDot(split.last) &&
      view().probed.contains(typedKey(split.hostDirectory, dosName))) {
    return true;  // a plain file when probed, and not listed since
  }
  const Listing& listing = listingOf(split.hostDirectory);
  if (!listing.readable) return false;
  const uint32_t found = listing.findDos(dosName);
  if (found == kNoEntry) return false;
  if (typedWithDot(split.last) && listing.hostName(found)[0] != '.') return false;
  return listing.kindKnown(found) && listing.kind(found) == EntryKind::kFile;
}

int dosAttributes(std::string_view name) {
  const ResolvedName resolved = resolveDosName(name);
  if (resolved.error != 0) return -1;
  return attributesOf(resolved.hostName, resolved.hostPath());
}

int dosAttributesOfTarget(const CreationTarget& target) {
  if (!target.exists || target.hostPath.empty()) return -1;
  std::string directory;
  std::string hostName;
  splitHostPath(target.hostPath, directory, hostName);
  struct stat info {};
  info.st_mode = static_cast<mode_t>(target.hostMode);
  return attributesOf(hostName, target.hostPath, info);
}

/// Resolves name for a call that changes the file: 0, or the DOS error when
/// it is missing, not a file, or only holds the name as the cut of another
/// file's long host name (no leave to change that file).
int resolveFileToChange(std::string_view name, ResolvedName& resolved) {
  resolved = resolveDosName(name);
  if (resolved.error != 0) return resolved.error;
  if (resolved.kind != EntryKind::kFile || !foreignHostName(resolved).empty()) {
    return kDosAccessDenied;
  }
  return 0;
}

int setDosAttributes(std::string_view name, int attributes) {
  freshStat.hostPath.clear();
  ResolvedName resolved;
  if (const int error = resolveFileToChange(name, resolved); error != 0) return error;
  const std::string path = resolved.hostPath();
  // The entry itself is held: a link is followed only when no other user
  // may have put it there, and a file is changed as the one held.
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return kDosFileNotFound;
  struct stat info {};
  std::string reached = path;
  if (::fstat(fd, &info) == 0 && S_ISLNK(info.st_mode)) {
    ::close(fd);
    if (foreignLinkInSharedFolder(path)) return kDosAccessDenied;
    if (::stat(path.c_str(), &info) != 0) return kDosFileNotFound;
    fd = -1;
  } else {
    char link[32];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    reached = link;
  }
  mode_t mode = info.st_mode & 07777;
  if ((attributes & kAttrReadOnly) != 0) {
    mode &= static_cast<mode_t>(~(S_IWUSR | S_IWGRP | S_IWOTH));
  } else {
    mode |= S_IWUSR;
  }
  int result = 0;
  if (mode != (info.st_mode & 07777)) {
    result = ::chmod(reached.c_str(), mode) == 0 ? 0 : kDosAccessDenied;
  }
  if (fd >= 0) ::close(fd);
  return result;
}

int dosDelete(std::string_view name) {
  ResolvedName resolved;
  if (const int error = resolveFileToChange(name, resolved); error != 0) return error;
  const std::string path = resolved.hostPath();
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && !callerMayWrite(path, info)) return kDosAccessDenied;
  if (::unlink(path.c_str()) != 0) {
    if (errno == ENOENT) {
      noteHostRemoved(path);
      return kDosFileNotFound;
    }
    return kDosAccessDenied;
  }
  noteHostRemoved(path);
  return 0;
}

int dosRename(std::string_view oldName, std::string_view newName) {
  const ResolvedName from = resolveDosName(oldName);
  if (from.error != 0) return from.error;
  if (from.kind != EntryKind::kFile || !foreignHostName(from).empty()) return kDosAccessDenied;
  const SplitName toSplit = splitDosName(newName);
  if (toSplit.error != 0)
    return toSplit.error == kDosFileNotFound ? kDosFileNotFound : kDosPathNotFound;
  if (toSplit.drive != from.drive) return kDosNotSameDevice;
  const CreationTarget to = creationTargetOf(newName);
  if (to.error != 0) return to.error;
  if (to.exists) return kDosAccessDenied;

  std::string toDirectory;
  std::string toLeaf;
  splitHostPath(to.hostPath, toDirectory, toLeaf);
  struct stat fromInfo {};
  struct stat toInfo {};
  if (::stat(from.hostDirectory.c_str(), &fromInfo) != 0 ||
      ::stat(toDirectory.c_str(), &toInfo) != 0) {
    return kDosPathNotFound;
  }
  if (fromInfo.st_dev != toInfo.st_dev) return kDosNotSameDevice;

  const std::string fromPath = from.hostPath();
  // A file of another user that we may not write is not ours to move
  // aside (a replacement would hand its name to a file of ours).
  struct stat fileInfo {};
  if (effectiveUser() != 0 && ::stat(fromPath.c_str(), &fileInfo) == 0 &&
      !callerMayWrite(fromPath, fileInfo)) {
    return kDosAccessDenied;
  }
  const int hostError = moveHostFile(fromPath, to.hostPath);
  if (hostError != 0) {
    if (hostError == EXDEV) return kDosNotSameDevice;
    if (hostError == ENOENT) return kDosFileNotFound;
    return kDosAccessDenied;
  }
  return 0;
}

int moveHostFile(std::string_view fromHostPath, std::string_view toHostPath) {
  const std::string fromPath(fromHostPath);
  const std::string toPath(toHostPath);
  // Never replace: the kernel refuses when the new name exists.
  int result = ::renameat2(AT_FDCWD, fromPath.c_str(), AT_FDCWD, toPath.c_str(), RENAME_NOREPLACE);
  if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
    // File systems without that flag: a hard link cannot replace either.
    result = ::link(fromPath.c_str(), toPath.c_str());
    if (result == 0) {
      ::unlink(fromPath.c_str());
    } else if (errno == EPERM || errno == EOPNOTSUPP) {
      struct stat existing {};
      if (::lstat(toPath.c_str(), &existing) == 0) return EEXIST;
      result = ::rename(fromPath.c_str(), toPath.c_str());
    }
  }
  if (result != 0) return errno;
  noteHostRemoved(fromPath);
  noteHostCreated(toPath, EntryKind::kFile);
  return 0;
}

namespace {

// The entries of the listing a search's pattern finds, in ascending order
// of their DOS names, filtered by the attribute mask.
std::vector<uint32_t> searchListing(const SplitName& split, const std::string& pattern,
                                    bool wildcards, Listing& listing, int attributeMask) {
  std::vector<uint32_t> found;
  auto consider = [&](uint32_t entry) {
    int attributes = 0;
    const EntryKind kind = kindOfEntry(split.hostDirectory, listing, entry);
    if (kind == EntryKind::kDirectory) {
      attributes = kAttrDirectory;
    } else if (kind != EntryKind::kFile) {
      return;
    }
    if (listing.hostName(entry)[0] == '.') attributes |= kAttrHidden;
    if (qualifies(attributes, attributeMask)) found.push_back(entry);
  };
  if (wildcards) {
    for (const uint32_t entry : listing.inDosOrder(pattern)) consider(entry);
    return found;
  }
  // A plain name matches at most its own entry: look it up instead of
  // matching the whole listing, so that testing every file of a large
  // directory by name stays linear.
  const uint32_t entry = listing.findDos(pattern);
  if (entry != kNoEntry && (!typedWithDot(split.last) || listing.hostName(entry)[0] == '.')) {
    consider(entry);
  }
  return found;
}

// Only a name can be looked up in a directory that cannot be listed: true
// when the host holds it, qualifying for the mask.
bool probedNameQualifies(const SplitName& split, const std::string& pattern, int attributeMask) {
  FoundEntry probed;
  if (!findEntry(split.hostDirectory, pattern, probed, typedWithDot(split.last))) return false;
  const int attributes =
      attributesOf(probed.hostName, joinHost(split.hostDirectory, probed.hostName));
  return attributes >= 0 && qualifies(attributes, attributeMask);
}

}  // namespace

int dosSearch(std::string_view fileSpec, int attributeMask, std::string& dosDirectory,
              std::vector<std::string>& names, bool reportNames) {
  names.clear();
  dosDirectory.clear();
  const SplitName split = splitDosName(fileSpec);
  if (split.error != 0) return split.error;
  dosDirectory = split.dosDirectory;
  const std::string pattern = lookupName(split.last);
  if (pattern.empty()) return kDosFileNotFound;
  Listing& listing = listingOf(split.hostDirectory);
  const bool wildcards = pattern.find_first_of("*?") != std::string::npos;
  const std::vector<uint32_t> found =
      searchListing(split, pattern, wildcards, listing, attributeMask);
  names.reserve(found.size());
  for (const uint32_t entry : found) {
    names.emplace_back(listing.dosName(entry));
    if (reportNames) view().spellings.set(listing.dosName(entry), listing.hostName(entry));
  }
  if (!listing.readable && !wildcards && probedNameQualifies(split, pattern, attributeMask)) {
    names.push_back(pattern);
  }
  return names.empty() ? kDosFileNotFound : 0;
}

std::string listedHostFolder(std::string_view dosDirectory) {
  const SplitName split = splitDosName(std::string(dosDirectory) + "X");
  if (split.error != 0) return {};
  auto listed = view().listings.find(split.hostDirectory);
  if (listed == view().listings.end() || !listed->second->readable) return {};
  return split.hostDirectory;
}

bool hostFolderListed(const std::string& hostFolder) {
  return view().listings.count(hostFolder) != 0;
}

std::vector<std::string> listedFilePaths(const std::string& hostFolder,
                                         const std::vector<std::string>& names, size_t from,
                                         size_t to) {
  std::vector<std::string> paths;
  auto listed = view().listings.find(hostFolder);
  if (listed == view().listings.end()) return paths;
  const Listing& listing = *listed->second;
  for (size_t i = from; i < to && i < names.size(); ++i) {
    const uint32_t entry = listing.findDos(names[i]);
    if (entry == kNoEntry || !listing.kindKnown(entry) || listing.kind(entry) != EntryKind::kFile)
      continue;
    paths.push_back(joinHost(hostFolder, listing.hostName(entry)));
  }
  return paths;
}

int dosSearchEntryAttributes(std::string_view dosDirectory, std::string_view name,
                             int attributeMask) {
  const ResolvedName resolved = resolveDosName(std::string(dosDirectory) + std::string(name));
  if (resolved.error != 0) return -1;
  if (resolved.kind == EntryKind::kFile) {
    freshStat = {resolved.hostPath(), resolved.kind, resolved.hostMode, resolved.id};
  }
  // The stat of the resolution serves for the attributes too.
  struct stat info {};
  info.st_mode = static_cast<mode_t>(resolved.hostMode);
  const int attributes = attributesOf(resolved.hostName, resolved.hostPath(), info);
  if (attributes < 0 || !qualifies(attributes, attributeMask)) return -1;
  return attributes;
}

std::string dosNameOfTypedHostName(std::string_view dosDirectory, std::string_view typed) {
  if (typed.empty() || typed.find_first_of("*?\\") != std::string_view::npos) return {};
  const SplitName split = splitDosName(std::string(dosDirectory) + "X");
  if (split.error != 0) return {};
  Listing& listing = listingOf(split.hostDirectory);
  if (!listing.readable) return {};
  if (!listing.typedIndexed) {
    listing.typedIndexed = true;
    // Byte order of host names decides between names that differ in case.
    for (const uint32_t entry : listing.inHostOrder()) {
      bool lossless = false;
      const std::string form = upper850(utf8ToCp850(listing.hostName(entry), lossless));
      if (lossless) listing.byTypedForm.add(form, listing.hostName(entry));
    }
  }
  bool indexed = false;
  const std::string host(listing.byTypedForm.find(typed, indexed));
  if (!indexed) return {};
  const uint32_t entry = listing.findHost(host);
  if (entry == kNoEntry) return {};
  std::string dosName(listing.dosName(entry));
  // The user named this entry: its DOS name means it in this directory, for
  // output and replacement too, and a new file of that name gets this host
  // name again.
  view().typed.set(typedKey(split.hostDirectory, dosName), host);
  return dosName;
}

std::string dosNameForHostName(std::string_view hostDirectory, std::string_view hostName) {
  const std::string directory = withoutTrailingSlashes(std::string(hostDirectory));
  if (hostName.empty() || hostName.find('/') != std::string_view::npos) return {};
  Listing& listing = listingOf(directory);
  if (!listing.readable) return {};
  const std::string name(hostName);
  std::string dosName;
  if (const uint32_t existing = listing.findHost(name); existing != kNoEntry) {
    dosName = listing.dosName(existing);
  } else if (kindOfHostPath(joinHost(directory, name)) != EntryKind::kMissing) {
    // Made behind the layer's back since the directory was listed.
    noteHostCreated(joinHost(directory, name));
    const uint32_t made = listing.findHost(name);
    if (made != kNoEntry) dosName = listing.dosName(made);
  } else {
    dosName = newcomerName(listing, name);
  }
  if (!dosName.empty()) view().typed.set(typedKey(directory, dosName), name);
  return dosName;
}

std::string hostNameOfDosName(std::string_view name, bool& owns) {
  const ResolvedName resolved = resolveDosName(name);
  owns = resolved.error == 0 && ownsDosName(resolved.hostName, resolved.dosName);
  return resolved.error == 0 ? resolved.hostName : std::string();
}

std::string dosPathOfHostPath(std::string_view hostPath) {
  const std::string path = withoutTrailingSlashes(std::string(hostPath));
  DosView& state = view();
  int best = -1;
  std::string bestRest;
  for (int drive = 0; drive < 26; ++drive) {
    std::string rest;
    const std::string& root = state.roots[drive];
    if (root.empty() || !pathBelow(root, path, rest)) continue;
    if (best < 0 || root.size() > state.roots[best].size()) {
      best = drive;
      bestRest = rest;
    }
  }
  if (best < 0) return {};
  std::string dosPath = std::string(1, static_cast<char>('A' + best)) + ":\\";
  std::string directory = state.roots[best];
  bool firstComponent = true;
  for (const std::string& component : splitHost(bestRest)) {
    std::string dosName;
    const Listing& listing = listingOf(directory);
    const uint32_t found = listing.findHost(component);
    dosName =
        found != kNoEntry ? std::string(listing.dosName(found)) : dosNameOfHostName(component);
    if (dosName.empty()) return {};
    if (!firstComponent) dosPath += "\\";
    dosPath += dosName;
    firstComponent = false;
    directory = joinHost(directory, component);
  }
  return dosPath;
}

std::vector<std::pair<std::string, std::string>> dosNamesOfDirectory(
    std::string_view hostDirectory) {
  const Listing& listing = listingOf(withoutTrailingSlashes(std::string(hostDirectory)));
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const uint32_t entry : listing.inHostOrder()) {
    pairs.emplace_back(listing.hostName(entry), listing.dosName(entry));
  }
  return pairs;
}

}  // namespace scrivel::platform
