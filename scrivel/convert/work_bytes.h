#pragma once
// The bytes of a piece that need the line transforms' work: those the
// one-for-one table changes, tabs and backspaces while they are resolved,
// and the keys of multi-character lookups. A piece with none of them comes
// out of the transforms as it went in (but for trims), so it is written
// straight from the input's window.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace scrivel {

/// What 64 bytes (or fewer) hold, as masks: bit i for the i-th byte.
struct ByteClasses {
  uint64_t flags = 0;     ///< the bytes flagsIn flags
  uint64_t lineEnds = 0;  ///< CR and LF
};

class WorkBytes {
 public:
  /// Marks the bytes of a table and settings, and the bytes of alsoMarked.
  void build(const std::string& charMap, const std::string& multiKeys, bool fixTabs,
             bool fixBackspaces, std::string_view alsoMarked = {});
  /// Index of the first marked byte of text, or text.size() when none is.
  /// The vector scan may stop at a byte that is not marked when the marks
  /// are too varied for its tables; the caller then does the full work,
  /// which is always right.
  size_t firstIn(std::string_view text) const;
  /// The bytes of p[0, n), n at most 64, that firstIn would stop at: bit i
  /// for p[i]. As there, a byte that is not marked may be flagged.
  uint64_t flagsIn(const char* p, size_t n) const;
  /// The classes of p[0, n), n at most 64, from one pass over the bytes.
  /// A whole 64 bytes go straight to the wide scan where the processor has
  /// it: the reader classifies every 64 bytes of a file.
  void classify(const char* p, size_t n, ByteClasses& classes) const {
    if (n == 64 && classify64_ != nullptr) {
      classify64_(reinterpret_cast<const unsigned char*>(p), lowNibble_.data(), highNibble_.data(),
                  classes);
      return;
    }
    classifyBytes(p, n, classes);
  }
  /// True when byte c is marked.
  bool marked(unsigned char c) const { return marks_[c] != 0; }

 private:
  std::array<uint8_t, 256> marks_{};
  // The vector scan classifies a byte by its two halves: a byte is flagged
  // when lowNibble_[low half] & highNibble_[high half] is not zero.
  alignas(16) std::array<uint8_t, 16> lowNibble_{};
  alignas(16) std::array<uint8_t, 16> highNibble_{};
  bool anyMarked_ = false;
  /// The wide scan of 64 bytes, or nullptr where it is not to be used.
  void (*classify64_)(const unsigned char*, const uint8_t*, const uint8_t*, ByteClasses&) = nullptr;
  /// classify's other cases, a byte or 16 at a time.
  void classifyBytes(const char* p, size_t n, ByteClasses& classes) const;
};

}  // namespace scrivel
