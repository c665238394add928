#pragma once
// Tests on eight bytes at a time, so that the hot loops of the streams and
// the codec can skip over runs of ordinary bytes a word at a time.

#include <bit>
#include <cstdint>
#include <cstring>

namespace hexesc::words {

inline constexpr std::uint64_t kOnes = 0x0101010101010101ull;
inline constexpr std::uint64_t kHighs = 0x8080808080808080ull;

/// The eight bytes at p (any alignment).
inline std::uint64_t load(const unsigned char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

/// Stores the eight bytes of w at p (any alignment).
inline void store(unsigned char* p, std::uint64_t w) {
  std::memcpy(p, &w, sizeof w);
}

static_assert(std::endian::native == std::endian::little, "byte order of the word tests");

/// High bits marking the zero bytes of w; the lowest mark is exact (marks
/// above a zero byte may be false).
inline std::uint64_t zero_marks(std::uint64_t w) {
  return (w - kOnes) & ~w & kHighs;
}

/// High bits marking the bytes of w equal to c; the lowest mark is exact.
inline std::uint64_t byte_marks(std::uint64_t w, unsigned char c) {
  return zero_marks(w ^ (kOnes * c));
}

/// Position (0 to 7, in memory order) of the lowest mark of marks (not 0).
inline int first_marked(std::uint64_t marks) {
  return std::countr_zero(marks) >> 3;
}

/// High bits marking the bytes of w below n (n at most 128); the lowest
/// mark is exact.
inline std::uint64_t below_marks(std::uint64_t w, unsigned n) {
  return (w - kOnes * n) & ~w & kHighs;
}

/// High bits marking the bytes of w above n (n at most 127); the lowest
/// mark is exact.
inline std::uint64_t above_marks(std::uint64_t w, unsigned n) {
  return ((w + kOnes * (127 - n)) | w) & kHighs;
}

}  // namespace hexesc::words
