/*
 * Keeps a directory's entries as numbered records and finds or lists them by either name. Adding
 * fills a record, then enters its number in the DOS index and, where the two names differ, in the
 * host index. Removal undoes both and queues the number for reuse, so a number means the same
 * entry only until that entry is removed.
 */
#include "scrivel/platform/dos_listing.h"

#include <algorithm>
#include <cstring>

#include "scrivel/platform/dos_wildcard.h"

namespace scrivel::platform {

void DosListing::reserve(size_t count, size_t nameBytes) {
  // Rounds up: 1,025 entries need two blocks of 1,024. Only the block pointers get room here; add
  // allocates the blocks themselves.
  blocks_.reserve((count + kBlock - 1) / kBlock);
  nameBlocks_.reserve(nameBytes / kNameBlock + 1);
}

uint32_t DosListing::add(std::string_view hostName, std::string_view dosName, EntryKind kind,
                         bool kindKnown) {
  Record fresh;
  fresh.hostSize = static_cast<uint16_t>(hostName.size());
  fresh.dosSize = static_cast<uint8_t>(std::min(dosName.size(), kMaxDosName));
  std::memcpy(fresh.dos, dosName.data(), fresh.dosSize);
  fresh.kind = static_cast<uint8_t>(kind) & 3U;
  fresh.kindKnown = kindKnown;
  fresh.live = true;
  fresh.hostIsDos = hostName == std::string_view(fresh.dos, fresh.dosSize);
  if (!fresh.hostIsDos) {
    // A name never spans two blocks; a tail too short for it stays unused.
    if (nameBlockUsed_ + fresh.hostSize > kNameBlock) {
      nameBlocks_.push_back(std::make_unique_for_overwrite<char[]>(kNameBlock));
      nameBlockUsed_ = 0;
    }
    // Block index above, offset in the low 16 bits: block 2, offset 5 gives 131,077.
    fresh.hostAt =
        static_cast<uint32_t>((nameBlocks_.size() - 1) << kNameBlockBits | nameBlockUsed_);
    std::memcpy(nameBlocks_.back().get() + nameBlockUsed_, hostName.data(), fresh.hostSize);
    nameBlockUsed_ += fresh.hostSize;
  }
  uint32_t entry = 0;
  if (!free_.empty()) {
    entry = free_.back();
    free_.pop_back();
  } else {
    entry = recordCount_++;
    // New numbers rise by one, so a multiple of 1,024 is the first of a block not yet made.
    if ((entry & (kBlock - 1)) == 0) blocks_.push_back(std::make_unique<Record[]>(kBlock));
  }
  // Must precede the inserts, whose callbacks read names back through the record.
  record(entry) = fresh;
  byDos_.insert(entry, [this](uint32_t e) { return this->dosName(e); });
  if (!fresh.hostIsDos) byHost_.insert(entry, [this](uint32_t e) { return this->hostName(e); });
  return entry;
}

void DosListing::remove(uint32_t entry) {
  if (entry >= recordCount_ || !record(entry).live) return;
  // The indexes go first, while the record still tells its names and whether the second index
  // holds it.
  byDos_.erase(entry, [this](uint32_t e) { return dosName(e); });
  if (!record(entry).hostIsDos) byHost_.erase(entry, [this](uint32_t e) { return hostName(e); });
  record(entry).live = false;
  free_.push_back(entry);
}

uint32_t DosListing::findDos(std::string_view dosName) const {
  return byDos_.find(dosName, [this](uint32_t e) { return this->dosName(e); });
}

uint32_t DosListing::findHost(std::string_view hostName) const {
  // A host name that is its entry's DOS name is found by that name (host
  // names differ within a folder, so no other entry has it).
  if (const uint32_t entry = findDos(hostName); entry != kNone && record(entry).hostIsDos) {
    return entry;
  }
  // Also reached when the name is another entry's DOS name.
  return byHost_.find(hostName, [this](uint32_t e) { return this->hostName(e); });
}

std::vector<uint32_t> DosListing::inDosOrder(std::string_view pattern) const {
  std::vector<uint32_t> entries;
  for (uint32_t e = 0; e < recordCount_; ++e) {
    // Removed records keep their place below recordCount_, hence the live test.
    if (record(e).live && dosWildcardMatch(pattern, dosName(e))) entries.push_back(e);
  }
  std::sort(entries.begin(), entries.end(),
            [this](uint32_t a, uint32_t b) { return dosName(a) < dosName(b); });
  return entries;
}

std::vector<uint32_t> DosListing::inHostOrder() const {
  std::vector<uint32_t> entries;
  entries.reserve(size());
  for (uint32_t e = 0; e < recordCount_; ++e) {
    if (record(e).live) entries.push_back(e);
  }
  std::sort(entries.begin(), entries.end(),
            [this](uint32_t a, uint32_t b) { return hostName(a) < hostName(b); });
  return entries;
}

}  // namespace scrivel::platform
