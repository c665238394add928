/*
 * Keeps each key and its value back to back in one string, with records of offset and sizes, and a
 * hash index of record numbers beside them. Lookups go through findRecord, where the index
 * compares stored keys by way of keyOf. Changes append bytes or overwrite them in place, so the
 * offsets in other records stay valid until the last key goes and everything is emptied.
 */
#include "scrivel/text/compact_names.h"

namespace scrivel {

uint32_t CompactNameMap::findRecord(std::string_view key) const {
  return index_.find(key, [this](uint32_t record) { return keyOf(record); });
}

std::string_view CompactNameMap::find(std::string_view key, bool& found) const {
  const uint32_t record = findRecord(key);
  found = record != RecordIndex::kNone;
  if (!found) return {};
  const Record& r = records_[record];
  return std::string_view(store_).substr(r.at + r.keySize, r.valueSize);
}

bool CompactNameMap::contains(std::string_view key) const {
  return findRecord(key) != RecordIndex::kNone;
}

namespace {

// A view into store, which a change of store may move: copied first.
bool inside(std::string_view text, const std::string& store) {
  return !text.empty() && text.data() >= store.data() && text.data() < store.data() + store.size();
}

}  // namespace

void CompactNameMap::set(std::string_view key, std::string_view value) {
  // The copies lie outside store_, so the nested call fails this test and recurses no further.
  if (inside(key, store_) || inside(value, store_)) {
    set(std::string(key), std::string(value));
    return;
  }
  const uint32_t record = findRecord(key);
  if (record == RecordIndex::kNone) {
    add(key, value);
    return;
  }
  Record& r = records_[record];
  const std::string_view old = std::string_view(store_).substr(r.at + r.keySize, r.valueSize);
  if (old == value) return;
  // Overwriting as many bytes as the new value has keeps the store's length: "abc" over "first"
  // leaves "abcst" with valueSize 3, and the last two bytes go unused.
  if (value.size() <= r.valueSize) {
    store_.replace(r.at + r.keySize, value.size(), value);
    r.valueSize = static_cast<uint32_t>(value.size());
    return;
  }
  // A longer value: key and value again at the end of the store (the key
  // stays the same, so the index needs no change).
  const std::string keyCopy(key);
  const auto at = static_cast<uint32_t>(store_.size());
  store_.append(keyCopy);
  store_.append(value);
  r.at = at;
  r.valueSize = static_cast<uint32_t>(value.size());
}

bool CompactNameMap::add(std::string_view key, std::string_view value) {
  if (inside(key, store_) || inside(value, store_))
    return add(std::string(key), std::string(value));
  if (findRecord(key) != RecordIndex::kNone) return false;
  const Record fresh{static_cast<uint32_t>(store_.size()), static_cast<uint32_t>(key.size()),
                     static_cast<uint32_t>(value.size())};
  store_.append(key);
  store_.append(value);
  uint32_t record = 0;
  if (!free_.empty()) {
    record = free_.back();
    free_.pop_back();
    records_[record] = fresh;
  } else {
    record = static_cast<uint32_t>(records_.size());
    records_.push_back(fresh);
  }
  // The record and its bytes must be in place first, because the index hashes keyOf(record) to
  // choose a slot.
  index_.insert(record, [this](uint32_t r) { return keyOf(r); });
  return true;
}

void CompactNameMap::erase(std::string_view key) {
  const uint32_t record = findRecord(key);
  if (record == RecordIndex::kNone) return;
  // Comes before any clearing, since the index finds the slot by hashing the key still held in the
  // store.
  index_.erase(record, [this](uint32_t r) { return keyOf(r); });
  free_.push_back(record);
  if (index_.size() == 0) {
    // Nothing left: the store starts afresh.
    store_.clear();
    records_.clear();
    free_.clear();
  }
}

}  // namespace scrivel
