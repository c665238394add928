#include "scrivel/text/name_digests.h"

#include <cstring>
#include <random>

namespace scrivel {

namespace {

/// A key drawn afresh for every run and mixed into every digest: the chain
/// is a bijection at each step, so without a key two names of one digest
/// could be made at will (a name made to match another user's file in a
/// shared folder would have that file taken for one this run already
/// handled, made or backed up). Nobody outside the run sees its digests,
/// so nobody can aim at the key.
uint64_t drawRunKey() {
  std::random_device source;
  uint64_t key = 0;
  for (int i = 0; i < 2; ++i) key = key << 32 | static_cast<uint32_t>(source());
  return key;
}
const uint64_t kRunKey = drawRunKey();

}  // namespace

uint64_t NameDigestSet::mix(uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  x ^= x >> 31;
  return x;
}

uint64_t NameDigestSet::digestOf(char kind, std::string_view name) {
  // The length and the kind start the chain: names whose last word is
  // padded with zero bytes differ from names that end in zero bytes.
  uint64_t h = mix(mix(kRunKey) ^ (static_cast<uint64_t>(name.size()) << 8) ^
                   static_cast<unsigned char>(kind));
  size_t at = 0;
  while (at < name.size()) {
    uint64_t word = 0;
    const size_t take = name.size() - at < sizeof word ? name.size() - at : sizeof word;
    std::memcpy(&word, name.data() + at, take);
    h = mix(h ^ word);
    at += take;
  }
  return h == 0 ? 1 : h;
}

size_t NameDigestSet::slotOf(uint64_t digest) const {
  const size_t mask = slots_.size() - 1;
  size_t i = static_cast<size_t>(digest) & mask;
  while (slots_[i] != 0 && slots_[i] != digest) i = (i + 1) & mask;
  return i;
}

void NameDigestSet::grow() {
  std::vector<uint64_t> old(slots_.empty() ? 64 : slots_.size() * 2, 0);
  std::vector<uint8_t> oldValues(values_.empty() ? 0 : old.size(), 0);
  old.swap(slots_);
  oldValues.swap(values_);
  for (size_t i = 0; i < old.size(); ++i) {
    if (old[i] == 0) continue;
    const size_t slot = slotOf(old[i]);
    slots_[slot] = old[i];
    if (!values_.empty()) values_[slot] = oldValues[i];
  }
}

size_t NameDigestSet::slotAdding(char kind, std::string_view name, bool& added) {
  if ((used_ + 1) * 5 > slots_.size() * 4) grow();
  const uint64_t digest = digestOf(kind, name);
  const size_t slot = slotOf(digest);
  added = slots_[slot] != digest;
  if (added) {
    slots_[slot] = digest;
    ++used_;
  }
  return slot;
}

bool NameDigestSet::add(char kind, std::string_view name) {
  bool added = false;
  slotAdding(kind, name, added);
  return added;
}

bool NameDigestSet::contains(char kind, std::string_view name) const {
  if (used_ == 0) return false;
  const uint64_t digest = digestOf(kind, name);
  return slots_[slotOf(digest)] == digest;
}

void NameDigestSet::set(char kind, std::string_view name, uint8_t value) {
  bool added = false;
  const size_t slot = slotAdding(kind, name, added);
  if (values_.empty()) {
    if (value == 0) return;
    values_.assign(slots_.size(), 0);
  }
  values_[slot] = value;
}

bool NameDigestSet::find(char kind, std::string_view name, uint8_t& value) const {
  value = 0;
  if (used_ == 0) return false;
  const uint64_t digest = digestOf(kind, name);
  const size_t slot = slotOf(digest);
  if (slots_[slot] != digest) return false;
  if (!values_.empty()) value = values_[slot];
  return true;
}

}  // namespace scrivel
