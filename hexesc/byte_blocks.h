#pragma once
// Tests on sixteen bytes at a time, so that the hot loops of the codec skip
// over runs of ordinary bytes a block at a time and stop only at the bytes
// that need work. SSE2 where the machine has it (every x86-64), otherwise
// a plain loop that gives the same masks.

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace hexesc::blocks {

inline constexpr int kBytes = 16;

/// Bit i of a mask stands for byte i (in memory order) of a block.
using Mask = std::uint32_t;

/// Position of the lowest set bit of mask (not 0).
inline int first(Mask mask) {
  return __builtin_ctz(mask);
}

/// The bits set in each byte value, for count().
inline constexpr auto kBitsSet = [] {
  std::array<unsigned char, 256> bits{};
  for (int b = 0; b < 256; ++b) bits[b] = static_cast<unsigned char>((b & 1) + bits[b >> 1]);
  return bits;
}();

/// The bits set in mask (of a block: the low 16 bits), from a table: no
/// call where the processor is not known to count them itself.
inline int count(Mask mask) {
  return kBitsSet[mask & 0xFFu] + kBitsSet[mask >> 8 & 0xFFu];
}

/// Position of the highest set bit of mask (not 0).
inline int last(Mask mask) {
  return 31 - __builtin_clz(mask);
}

#if defined(__SSE2__)

using Block = __m128i;
inline Block load(const unsigned char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void store(unsigned char* p, Block b) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), b);
}

/// Bytes below 32 or from 128 up (as signed bytes: below 32), and bytes
/// equal to c.
inline Mask controls_high_or(Block b, unsigned char c) {
  __m128i low = _mm_cmplt_epi8(b, _mm_set1_epi8(32));
  __m128i eq = _mm_cmpeq_epi8(b, _mm_set1_epi8(static_cast<char>(c)));
  return static_cast<Mask>(_mm_movemask_epi8(_mm_or_si128(low, eq)));
}

/// Bytes equal to c.
inline Mask equal_to(Block v, unsigned char c) {
  return static_cast<Mask>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(c)))));
}

/// Bytes equal to any of a, b and c.
inline Mask any_of(Block v, unsigned char a, unsigned char b, unsigned char c) {
  __m128i ea = _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(a)));
  __m128i eb = _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(b)));
  __m128i ec = _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(c)));
  return static_cast<Mask>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(ea, eb), ec)));
}

#else

struct Block {
  unsigned char bytes[kBytes];
};
inline Block load(const unsigned char* p) {
  Block b;
  std::memcpy(b.bytes, p, kBytes);
  return b;
}
inline void store(unsigned char* p, Block b) {
  std::memcpy(p, b.bytes, kBytes);
}

inline Mask controls_high_or(Block b, unsigned char c) {
  Mask mask = 0;
  for (int i = 0; i < kBytes; ++i)
    if (b.bytes[i] < 32 || b.bytes[i] >= 128 || b.bytes[i] == c) mask |= Mask{1} << i;
  return mask;
}

inline Mask equal_to(Block v, unsigned char c) {
  Mask mask = 0;
  for (int i = 0; i < kBytes; ++i)
    if (v.bytes[i] == c) mask |= Mask{1} << i;
  return mask;
}

inline Mask any_of(Block v, unsigned char a, unsigned char b, unsigned char c) {
  Mask mask = 0;
  for (int i = 0; i < kBytes; ++i)
    if (v.bytes[i] == a || v.bytes[i] == b || v.bytes[i] == c) mask |= Mask{1} << i;
  return mask;
}

#endif

}  // namespace hexesc::blocks
