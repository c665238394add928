/*
 * Decides whether a link may have been placed by another user, from the entry's owner and the
 * permissions of its folder. The path-only form looks the entry up and passes it on; hard links go
 * through the link-count form.
 */
#include "scrivel/platform/shared_folders.h"

#include <sys/stat.h>

#include "scrivel/platform/host_files.h"

namespace scrivel::platform {
namespace {

// Whether the folder of hostPath may be written by other users than the
// caller; unknown is taken as shared.
bool othersMayWriteFolderOf(const std::string& hostPath) {
  const size_t slash = hostPath.rfind('/');
  std::string folder = ".";
  // "/a" gives "/", "d/a" gives "d", and a bare "a" keeps ".".
  if (slash != std::string::npos) folder = slash == 0 ? "/" : hostPath.substr(0, slash);
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return true;
  const bool othersWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  // Mode 0755 under another owner counts as shared, since that owner can still write.
  const bool ownerWrites = info.st_uid != effectiveUser() && (info.st_mode & S_IWUSR) != 0;
  return othersWrite || ownerWrites;
}

}  // namespace

bool foreignLinkInSharedFolder(const std::string& hostPath) {
  struct stat entry {};
  // lstat describes the link itself; stat would report its target's owner.
  if (::lstat(hostPath.c_str(), &entry) != 0) return false;
  return foreignLinkInSharedFolder(hostPath, entry);
}

bool foreignLinkInSharedFolder(const std::string& hostPath, const struct stat& entry) {
  if (S_ISLNK(entry.st_mode)) {
    return entry.st_uid != effectiveUser() && othersMayWriteFolderOf(hostPath);
  }
  return S_ISREG(entry.st_mode) &&
         foreignHardLinkInSharedFolder(hostPath, entry.st_nlink, entry.st_uid);
}

bool foreignHardLinkInSharedFolder(const std::string& hostPath, uint64_t links, unsigned owner) {
  if (links <= 1 || owner == effectiveUser()) return false;
  return othersMayWriteFolderOf(hostPath);
}

}  // namespace scrivel::platform
