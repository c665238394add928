#pragma once
// The multi-character lookups folded into one map from byte to text.
//
// The entries of a table are applied one after another, each replacing
// every occurrence of its key in the line (the text it inserts is not
// scanned again for the same key, but later entries see it). Each entry is
// thus a map from byte to text, and so is their composition: folded once
// per run, the lookups take one pass over the line, in time linear in the
// text they produce.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace scrivel {

class MultiLookup {
 public:
  /// The longest line the lookups may produce: a table whose entries chain
  /// into ever longer texts stops the file instead of eating memory.
  static constexpr size_t kLineLimit = size_t{1} << 20;

  /// No entries: every byte stays as it is.
  MultiLookup();

  /// Folds the entries (key k = keys[k], replaced by values[k]; entries past
  /// the shorter of the two are ignored). Bytes whose text would be longer
  /// than lineLimit are only marked, their text is never built.
  MultiLookup(const std::string& keys, const std::vector<std::string>& values,
              size_t lineLimit = kLineLimit);

  /// out = line with every byte replaced by its text (out's storage is
  /// reused). false, with out left empty, when out would be longer than the
  /// line limit.
  bool apply(const std::string& line, std::string& out) const;

  /// Writes the text of byte c at out (room for lengthOf(c) bytes, which
  /// must not be above lineLimit()); gives back the end of what it wrote.
  /// For callers with a pass of their own over the line.
  char* writeTextOf(unsigned char c, char* out) const;

  /// True when some byte does not come out as itself.
  bool changesAny() const { return changesAny_; }
  /// Entry c: byte c does not come out as itself (it is replaced or deleted).
  const std::array<bool, 256>& changes() const { return changes_; }
  /// Length of the text byte c becomes; above lineLimit() for a marked byte.
  size_t lengthOf(unsigned char c) const { return length_[c]; }
  size_t lineLimit() const { return lineLimit_; }

  /// True when folded from these keys and as many values (a cheap test
  /// that the entries were not added to or taken from since).
  bool foldedFrom(const std::string& keys, const std::vector<std::string>& values) const {
    return valueCount_ == values.size() && keys_ == keys;
  }

 private:
  /// The text of a byte: a flat text (parts empty), or, when longer than a
  /// flat text may be, the texts of earlier nodes one after another.
  struct Node {
    size_t length = 0;  ///< saturates just above the line limit
    std::string text;
    std::vector<uint32_t> parts;
  };

  /// Folds the entry of key (replaced by value) over the entries after it.
  void foldEntry(unsigned char key, const std::string& value, uint32_t nothing);

  /// Writes the text of node at out; gives back the end of what it wrote.
  char* write(const Node& node, char* out) const;

  std::vector<Node> nodes_;
  std::array<uint32_t, 256> root_{};
  std::array<bool, 256> changes_{};
  std::array<size_t, 256> length_{};  ///< of the text of each byte
  /// Where the text of each byte starts in flatTexts_ when it is kept
  /// flat; kNotFlat for a list of parts (and for a byte too long to build).
  std::array<size_t, 256> flatAt_{};
  std::string flatTexts_;
  static constexpr size_t kNotFlat = ~size_t{0};
  bool changesAny_ = false;
  size_t lineLimit_ = kLineLimit;
  std::string keys_;
  size_t valueCount_ = 0;
};

}  // namespace scrivel
