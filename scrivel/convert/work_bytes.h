#pragma once
// The bytes of a piece that need the line transforms' work: those the
// one-for-one table changes, tabs and backspaces while they are resolved,
// and the keys of multi-character lookups. A piece with none of them comes
// out of the transforms as it went in (but for trims), so it can be written
// straight from the engine's pending text.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace scrivel {

class WorkBytes {
 public:
  /// Marks the bytes of a table and settings, and the bytes of alsoMarked.
  void build(const std::string& charMap, const std::string& multiKeys, bool fixTabs,
             bool fixBackspaces, std::string_view alsoMarked = {});
  /// True when the marks were built from exactly these.
  bool builtFrom(const std::string& charMap, const std::string& multiKeys, bool fixTabs,
                 bool fixBackspaces, std::string_view alsoMarked = {}) const;
  /// True when text holds a marked byte. The vector scan may report a byte
  /// that is not marked when the marks are too varied for its tables; the
  /// caller then does the full work, which is always right.
  bool anyIn(std::string_view text) const;
  /// Index of the first marked byte of text, or text.size() when none is.
  size_t firstIn(std::string_view text) const;
  /// For each of count blocks of 64 bytes from p on, bit k of masks[block]
  /// set when byte k of the block is flagged (a flagged byte may be one
  /// that is not marked, as for anyIn).
  void flagMasks(const unsigned char* p, size_t count, uint64_t* masks) const;
  /// True when byte c is marked.
  bool marked(unsigned char c) const { return marks_[c] != 0; }

 private:
  std::array<uint8_t, 256> marks_{};
  // The vector scan classifies a byte by its two halves: a byte is flagged
  // when lowNibble_[low half] & highNibble_[high half] is not zero.
  alignas(16) std::array<uint8_t, 16> lowNibble_{};
  alignas(16) std::array<uint8_t, 16> highNibble_{};
  bool anyMarked_ = false;
  // What the marks were built from.
  std::string charMap_;
  std::string multiKeys_;
  std::string alsoMarked_;
  bool fixTabs_ = false;
  bool fixBackspaces_ = false;
};

}  // namespace scrivel
