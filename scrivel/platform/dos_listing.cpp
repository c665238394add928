#include "scrivel/platform/dos_listing.h"

#include <algorithm>
#include <cstring>

#include "scrivel/platform/dos_wildcard.h"

namespace scrivel::platform {

void DosListing::reserve(size_t count, size_t nameBytes) {
  records_.reserve(count);
  names_.reserve(nameBytes);
}

uint32_t DosListing::add(std::string_view hostName, std::string_view dosName, EntryKind kind,
                         bool kindKnown) {
  Record record;
  record.hostAt = static_cast<uint32_t>(names_.size());
  record.hostSize = static_cast<uint16_t>(hostName.size());
  record.dosSize = static_cast<uint8_t>(std::min(dosName.size(), kMaxDosName));
  std::memcpy(record.dos, dosName.data(), record.dosSize);
  record.kind = static_cast<uint8_t>(kind);
  record.kindKnown = kindKnown;
  record.live = true;
  names_.append(hostName);
  uint32_t entry = 0;
  if (!free_.empty()) {
    entry = free_.back();
    free_.pop_back();
    records_[entry] = record;
  } else {
    entry = static_cast<uint32_t>(records_.size());
    records_.push_back(record);
  }
  byDos_.insert(entry, [this](uint32_t e) { return this->dosName(e); });
  byHost_.insert(entry, [this](uint32_t e) { return this->hostName(e); });
  return entry;
}

void DosListing::remove(uint32_t entry) {
  if (entry >= records_.size() || !records_[entry].live) return;
  byDos_.erase(entry, [this](uint32_t e) { return dosName(e); });
  byHost_.erase(entry, [this](uint32_t e) { return hostName(e); });
  records_[entry].live = false;
  free_.push_back(entry);
}

uint32_t DosListing::findDos(std::string_view dosName) const {
  return byDos_.find(dosName, [this](uint32_t e) { return this->dosName(e); });
}

uint32_t DosListing::findHost(std::string_view hostName) const {
  return byHost_.find(hostName, [this](uint32_t e) { return this->hostName(e); });
}

std::vector<uint32_t> DosListing::inDosOrder(std::string_view pattern) const {
  std::vector<uint32_t> entries;
  for (uint32_t e = 0; e < records_.size(); ++e) {
    if (records_[e].live && dosWildcardMatch(pattern, dosName(e))) entries.push_back(e);
  }
  std::sort(entries.begin(), entries.end(),
            [this](uint32_t a, uint32_t b) { return dosName(a) < dosName(b); });
  return entries;
}

std::vector<uint32_t> DosListing::inHostOrder() const {
  std::vector<uint32_t> entries;
  entries.reserve(size());
  for (uint32_t e = 0; e < records_.size(); ++e) {
    if (records_[e].live) entries.push_back(e);
  }
  std::sort(entries.begin(), entries.end(),
            [this](uint32_t a, uint32_t b) { return hostName(a) < hostName(b); });
  return entries;
}

}  // namespace scrivel::platform
