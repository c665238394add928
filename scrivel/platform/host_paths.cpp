/*
 * Turns a word typed the host's way into a host entry and then into a DOS path. hostWord splits
 * the word into a canonical parent and the leaf as typed, and dosPathOfHostWord translates the two
 * separately and joins them. Directories named directly are the exception: they travel as a whole
 * path with an empty leaf, which is how the second step recognises them.
 */
#include "scrivel/platform/host_paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "scrivel/text/cp850.h"

namespace scrivel::platform {
namespace {

bool isDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// An empty result means that the path could not be resolved, for instance because it does not
// exist.
std::string realPath(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

bool allowedIn83(unsigned char c) {
  if (c >= 128) return true;
  if (c <= 32 || c == 127) return false;
  static constexpr std::string_view kForbidden = "\"*+,./:;<=>?[\\]|";
  // Lower case is refused because callers are expected to pass names already upper-cased.
  return kForbidden.find(static_cast<char>(c)) == std::string_view::npos && !(c >= 'a' && c <= 'z');
}

}  // namespace

bool isDos83Name(std::string_view name) {
  const size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  if (base.empty() || base.size() > 8) return false;
  for (const char c : base) {
    if (!allowedIn83(static_cast<unsigned char>(c))) return false;
  }
  if (dot == std::string_view::npos) return true;
  // Everything after the first dot is the extension, so "A.B.C" gives "B.C", which fails on its
  // dot; "NAME." fails on the empty extension.
  const std::string_view ext = name.substr(dot + 1);
  if (ext.empty() || ext.size() > 3) return false;
  for (const char c : ext) {
    if (!allowedIn83(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

bool isHostPathWord(std::string_view utf8Word) {
  if (utf8Word.empty() || utf8Word[0] != '/') return false;
  const std::string path(utf8Word);
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) return true;
  // Trailing slashes are passed over: "/a/b/" finds the slash before b and tests "/a". For "/TO"
  // the only slash is at 0, so without such an entry it is no host path.
  const size_t last = path.find_last_of('/', path.find_last_not_of('/'));
  if (last == 0 || last == std::string::npos) return false;
  return isDirectory(path.substr(0, last));
}

HostWord hostWord(std::string_view utf8Word) {
  HostWord word;
  if (utf8Word.empty()) return word;
  std::string path(utf8Word);
  if (path[0] != '/') {
    const std::string working = dosViewWorkingDirectory();
    if (working.empty()) return word;
    path = working + "/" + path;
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  const std::string parent = slash == 0 ? std::string("/") : path.substr(0, slash);
  const std::string leaf = path.substr(slash + 1);
  const std::string realParent = realPath(parent);
  if (realParent.empty() || !isDirectory(realParent)) return word;
  word.parentExists = true;

  struct stat info {};
  word.exists = ::lstat(path.c_str(), &info) == 0;
  // info comes from lstat, so a symbolic link to a directory does not enter this branch and keeps
  // its own name as leaf, while its kind still becomes kDirectory below.
  if (leaf.empty() || leaf == "." || leaf == ".." || (word.exists && S_ISDIR(info.st_mode))) {
    // A directory is taken where it really is.
    const std::string real = realPath(path);
    if (real.empty()) return word;
    word.kind = EntryKind::kDirectory;
    word.exists = true;
    word.hostPath = real;
    return word;
  }
  word.parentPath = realParent;
  word.leaf = leaf;
  // The root is handled apart so that the path does not begin with two slashes.
  word.hostPath = realParent == "/" ? "/" + leaf : realParent + "/" + leaf;
  if (word.exists) {
    struct stat target {};
    // The entry is there but its target cannot be reached, as with a dangling link.
    if (::stat(path.c_str(), &target) != 0) {
      word.kind = EntryKind::kOther;
    } else if (S_ISREG(target.st_mode)) {
      word.kind = EntryKind::kFile;
    } else if (S_ISDIR(target.st_mode)) {
      word.kind = EntryKind::kDirectory;
    } else {
      word.kind = EntryKind::kOther;
    }
  }
  return word;
}

std::string dosPathOfHostWord(const HostWord& word) {
  if (!word.parentExists) return {};
  if (word.leaf.empty())
    return word.hostPath.empty() ? std::string() : dosPathOfHostPath(word.hostPath);
  std::string dosParent = dosPathOfHostPath(word.parentPath);
  if (dosParent.empty()) return {};
  std::string dosLeaf;
  // Only a missing name is taken as a pattern; an existing host file with * in its name goes
  // through dosNameForHostName.
  if (!word.exists && word.leaf.find_first_of("*?") != std::string::npos) {
    bool lossless = false;
    dosLeaf = utf8ToCp850(word.leaf, lossless);
    for (char& c : dosLeaf) c = static_cast<char>(upperCase850(static_cast<uint8_t>(c)));
  } else {
    dosLeaf = dosNameForHostName(word.parentPath, word.leaf);
  }
  if (dosLeaf.empty()) return {};
  // A parent that already ends in a backslash must not get a second one.
  if (dosParent.back() != '\\') dosParent += '\\';
  return dosParent + dosLeaf;
}

}  // namespace scrivel::platform
