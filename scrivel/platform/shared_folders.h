#pragma once
// Folders that other users may write: a link there may have been put in
// the way of this run by one of them, to have it write (as its caller,
// root perhaps) a file that the link reaches and the other user may not.

#include <cstdint>
#include <string>

struct stat;

namespace scrivel::platform {

/// True when the entry at hostPath is a symbolic link, or a file of more
/// than one hard link, owned by another user than the caller, in a folder
/// that other users may write (writable for its group or for all, sticky
/// or not, or owned by another user): such an entry is not written
/// through. false when it cannot be looked at (the open decides then).
bool foreignLinkInSharedFolder(const std::string& hostPath);

/// The same for the entry at hostPath as its lstat (entry) just saw it:
/// only the folder is asked, and only for another user's link.
bool foreignLinkInSharedFolder(const std::string& hostPath, const struct stat& entry);

/// The same for a regular file at hostPath, not a symbolic link, that has
/// links hard links and belongs to owner (as a stat of it just gave them).
bool foreignHardLinkInSharedFolder(const std::string& hostPath, uint64_t links, unsigned owner);

}  // namespace scrivel::platform
