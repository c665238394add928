#pragma once
// The cached listing of one host directory in the DOS view: every entry's
// host name and DOS name, compact enough for folders of 100,000 files. Each
// entry is one small record holding its DOS name (at most 12 characters);
// a host name that is not that very DOS name lies in one store shared by
// all (a file from DOS, F000001.TXT, needs none). The records and the store
// lie in blocks of a fixed size, so that a listing that grows by one file at
// a time (the folder the outputs go to) never holds a half-used copy. Two
// hash indexes of record numbers find an entry by DOS name and by host
// name; the second holds only the entries whose host name is not their DOS
// name, the others are found through the first.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "scrivel/platform/host_files.h"
#include "scrivel/text/compact_names.h"

namespace scrivel::platform {

class DosListing {
 public:
  static constexpr uint32_t kNone = RecordIndex::kNone;
  /// The longest DOS name: 8 characters, a dot and 3.
  static constexpr size_t kMaxDosName = 12;

  /// False when the directory could not be read (an empty listing).
  bool readable = false;
  /// The host error number when it could not be read for another reason
  /// than a missing folder or one that may be searched but not read: a
  /// folder that failed so is not taken for an empty one.
  int error = 0;

  /// Makes room for count entries whose host names, those that are not
  /// their DOS names, take nameBytes.
  void reserve(size_t count, size_t nameBytes);
  /// Adds an entry; neither its host name nor its DOS name (at most
  /// kMaxDosName characters) may be in the listing. kindKnown false: a
  /// link whose kind is asked of the host when first needed.
  uint32_t add(std::string_view hostName, std::string_view dosName, EntryKind kind, bool kindKnown);
  /// Removes the entry (the number may then be given to a new one).
  void remove(uint32_t entry);

  /// The entry of that DOS name or host name; kNone when there is none.
  uint32_t findDos(std::string_view dosName) const;
  uint32_t findHost(std::string_view hostName) const;
  bool hasDos(std::string_view dosName) const { return findDos(dosName) != kNone; }
  bool hasHost(std::string_view hostName) const { return findHost(hostName) != kNone; }

  /// An entry's names; the views hold until the listing is next changed.
  std::string_view hostName(uint32_t entry) const {
    const Record& r = record(entry);
    if (r.hostIsDos) return std::string_view(r.dos, r.dosSize);
    return {nameBlocks_[r.hostAt >> kNameBlockBits].get() + (r.hostAt & (kNameBlock - 1)),
            r.hostSize};
  }
  std::string_view dosName(uint32_t entry) const {
    const Record& r = record(entry);
    return std::string_view(r.dos, r.dosSize);
  }
  EntryKind kind(uint32_t entry) const { return static_cast<EntryKind>(record(entry).kind); }
  bool kindKnown(uint32_t entry) const { return record(entry).kindKnown; }
  void setKind(uint32_t entry, EntryKind kind) {
    record(entry).kind = static_cast<uint8_t>(kind) & 3U;
    record(entry).kindKnown = true;
  }

  size_t size() const { return byDos_.size(); }
  /// The entries whose DOS names match the DOS pattern (* and ?), in
  /// ascending byte order of those names.
  std::vector<uint32_t> inDosOrder(std::string_view pattern) const;
  /// Every entry, in ascending byte order of host names.
  std::vector<uint32_t> inHostOrder() const;

  // For each alias form (the part before "~", the extension and the width
  // of the number): every number of that width below the value is taken.
  // Where many long names share their first characters, a new alias then
  // costs no walk over all the numbers already given.
  std::unordered_map<std::string, int> aliasFloor;
  // Host names by their upper-cased code page 850 form, made when a long
  // name is first typed in this directory.
  bool typedIndexed = false;
  CompactNameMap byTypedForm;

 private:
  struct Record {
    uint32_t hostAt = 0;  // host name: block, place in it (unless hostIsDos)
    uint16_t hostSize = 0;
    uint8_t dosSize = 0;
    uint8_t kind : 2 = 0;  // an EntryKind
    bool kindKnown : 1 = true;
    bool live : 1 = false;       // false: a removed entry, its number free
    bool hostIsDos : 1 = false;  // the host name is the DOS name, byte for byte
    char dos[kMaxDosName] = {};
  };
  // Records by number: blocks of kBlock records.
  static constexpr uint32_t kBlockBits = 10;
  static constexpr uint32_t kBlock = 1U << kBlockBits;
  Record& record(uint32_t entry) { return blocks_[entry >> kBlockBits][entry & (kBlock - 1)]; }
  const Record& record(uint32_t entry) const {
    return blocks_[entry >> kBlockBits][entry & (kBlock - 1)];
  }

  // Host names one after another (removed ones stay), in blocks that hold
  // any name (a host name is at most 65,535 bytes, as hostSize).
  static constexpr uint32_t kNameBlockBits = 16;
  static constexpr uint32_t kNameBlock = 1U << kNameBlockBits;
  std::vector<std::unique_ptr<char[]>> nameBlocks_;
  uint32_t nameBlockUsed_ = kNameBlock;  // bytes taken in the last block
  std::vector<std::unique_ptr<Record[]>> blocks_;
  uint32_t recordCount_ = 0;  // records made, live or removed
  std::vector<uint32_t> free_;
  RecordIndex byDos_;
  RecordIndex byHost_;
};

}  // namespace scrivel::platform
