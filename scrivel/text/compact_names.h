#pragma once
// Compact tables of many short names (a folder of 100,000 files holds as
// many): the names in one store, the lookups through open-addressing hash
// tables of record numbers. A node per name (std::map, std::unordered_map)
// costs several times the bytes of the name itself.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace scrivel {

/// A hash table of record numbers whose keys live with the records of the
/// caller: keyOf(number) gives the key of a record. Linear probing with at
/// most four in five slots used, no marks for removed slots (a removal
/// shifts the run after it back).
class RecordIndex {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  /// The record whose key is key, or kNone.
  template <class KeyOf>
  uint32_t find(std::string_view key, const KeyOf& keyOf) const {
    if (slots_.empty()) return kNone;
    const size_t mask = slots_.size() - 1;
    for (size_t i = hashOf(key) & mask;; i = (i + 1) & mask) {
      const uint32_t record = slots_[i];
      if (record == kNone || keyOf(record) == key) return record;
    }
  }

  /// Adds a record whose key is not in the table yet.
  template <class KeyOf>
  void insert(uint32_t record, const KeyOf& keyOf) {
    if ((used_ + 1) * 5 > slots_.size() * 4) grow(keyOf);
    place(record, keyOf(record));
    ++used_;
  }

  /// Removes a record that is in the table (its key unchanged since).
  template <class KeyOf>
  void erase(uint32_t record, const KeyOf& keyOf) {
    if (slots_.empty()) return;
    const size_t mask = slots_.size() - 1;
    size_t hole = hashOf(keyOf(record)) & mask;
    while (slots_[hole] != record) {
      if (slots_[hole] == kNone) return;
      hole = (hole + 1) & mask;
    }
    // Every later record of the run whose home slot is not between the
    // hole and itself moves into the hole, so that no probe stops short.
    for (size_t next = (hole + 1) & mask; slots_[next] != kNone; next = (next + 1) & mask) {
      const size_t home = hashOf(keyOf(slots_[next])) & mask;
      const bool stays =
          hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
      if (!stays) {
        slots_[hole] = slots_[next];
        hole = next;
      }
    }
    slots_[hole] = kNone;
    --used_;
  }

  size_t size() const { return used_; }

 private:
  static size_t hashOf(std::string_view key) { return std::hash<std::string_view>{}(key); }

  void place(uint32_t record, std::string_view key) {
    const size_t mask = slots_.size() - 1;
    size_t i = hashOf(key) & mask;
    while (slots_[i] != kNone) i = (i + 1) & mask;
    slots_[i] = record;
  }

  template <class KeyOf>
  void grow(const KeyOf& keyOf) {
    std::vector<uint32_t> old(slots_.size() < 8 ? 16 : slots_.size() * 2, kNone);
    old.swap(slots_);
    for (const uint32_t record : old) {
      if (record != kNone) place(record, keyOf(record));
    }
  }

  std::vector<uint32_t> slots_;
  size_t used_ = 0;
};

/// A map of names to names (or, with empty values, a set of names): keys
/// and values in one store, 12 bytes of record and a slot of the index per
/// name. A value set again in place of a longer or equal one reuses its
/// bytes; the store keeps what removals and longer values leave behind.
class CompactNameMap {
 public:
  /// The value of key; found false (and an empty view) when key is absent.
  /// The view holds until the map is next changed.
  std::string_view find(std::string_view key, bool& found) const;
  bool contains(std::string_view key) const;
  /// Sets key's value (adding key when absent).
  void set(std::string_view key, std::string_view value);
  /// Adds key with value unless key is there; true when added.
  bool add(std::string_view key, std::string_view value);
  void erase(std::string_view key);
  size_t size() const { return index_.size(); }
  bool empty() const { return index_.size() == 0; }

 private:
  struct Record {
    uint32_t at = 0;  // key, then value, in store_
    uint32_t keySize = 0;
    uint32_t valueSize = 0;
  };
  std::string_view keyOf(uint32_t record) const {
    return std::string_view(store_).substr(records_[record].at, records_[record].keySize);
  }
  uint32_t findRecord(std::string_view key) const;

  std::string store_;
  std::vector<Record> records_;
  std::vector<uint32_t> free_;  // records of removed keys, for reuse
  RecordIndex index_;
};

}  // namespace scrivel
