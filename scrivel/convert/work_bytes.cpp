#include "scrivel/convert/work_bytes.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SCRIVEL_VECTOR_SCAN 1
#endif

namespace scrivel {

namespace {

#if defined(SCRIVEL_VECTOR_SCAN)
bool vectorScanAvailable() {
  static const bool available = __builtin_cpu_supports("ssse3");
  return available;
}

__attribute__((target("ssse3"))) inline unsigned flagMask16(const unsigned char* p, __m128i low,
                                                            __m128i high, __m128i nibble) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i l = _mm_shuffle_epi8(low, _mm_and_si128(v, nibble));
  const __m128i h = _mm_shuffle_epi8(high, _mm_and_si128(_mm_srli_epi16(v, 4), nibble));
  const __m128i none = _mm_cmpeq_epi8(_mm_and_si128(l, h), _mm_setzero_si128());
  return ~static_cast<unsigned>(_mm_movemask_epi8(none)) & 0xFFFFu;
}

/// Index of the first flagged byte of text of at least 16 bytes, or n; a
/// flagged byte may be one that is not marked (see anyIn).
__attribute__((target("ssse3"))) size_t firstFlagged(const unsigned char* p, size_t n,
                                                     const uint8_t* lowTable,
                                                     const uint8_t* highTable) {
  const __m128i low128 = _mm_load_si128(reinterpret_cast<const __m128i*>(lowTable));
  const __m128i high128 = _mm_load_si128(reinterpret_cast<const __m128i*>(highTable));
  size_t i = 0;
  const __m128i nibble128 = _mm_set1_epi8(0x0F);
  for (; i + 16 <= n; i += 16)
    if (const unsigned m = flagMask16(p + i, low128, high128, nibble128); m != 0)
      return i + static_cast<size_t>(__builtin_ctz(m));
  if (i == n) return n;
  // The last bytes as one more block ending at the end, overlapping bytes
  // already seen clean.
  const size_t back = n - 16;
  const unsigned m = flagMask16(p + back, low128, high128, nibble128) >> (i - back);
  return m != 0 ? i + static_cast<size_t>(__builtin_ctz(m)) : n;
}

/// The flags of 64 bytes at p, sixteen at a time.
__attribute__((target("ssse3"))) uint64_t flags64(const unsigned char* p, const uint8_t* lowTable,
                                                  const uint8_t* highTable) {
  const __m128i low128 = _mm_load_si128(reinterpret_cast<const __m128i*>(lowTable));
  const __m128i high128 = _mm_load_si128(reinterpret_cast<const __m128i*>(highTable));
  const __m128i nibble128 = _mm_set1_epi8(0x0F);
  uint64_t flags = 0;
  for (size_t k = 0; k < 4; ++k)
    flags |= uint64_t{flagMask16(p + 16 * k, low128, high128, nibble128)} << (16 * k);
  return flags;
}

bool wideScanAvailable() {
  static const bool available = __builtin_cpu_supports("avx2");
  return available;
}

/// The classes of 64 bytes at p, thirty-two at a time: the nibble tables
/// stand in both halves of the register, as the byte shuffle looks up
/// each half on its own.
__attribute__((target("avx2"))) void classify64Wide(const unsigned char* p, const uint8_t* lowTable,
                                                    const uint8_t* highTable,
                                                    ByteClasses& classes) {
  const __m256i low =
      _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(lowTable)));
  const __m256i high =
      _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(highTable)));
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i cr = _mm256_set1_epi8(13);
  const __m256i lf = _mm256_set1_epi8(10);
  ByteClasses c;
  for (size_t k = 0; k < 2; ++k) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * k));
    const __m256i l = _mm256_shuffle_epi8(low, _mm256_and_si256(v, nibble));
    const __m256i h = _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble));
    const __m256i none = _mm256_cmpeq_epi8(_mm256_and_si256(l, h), _mm256_setzero_si256());
    const __m256i end = _mm256_or_si256(_mm256_cmpeq_epi8(v, cr), _mm256_cmpeq_epi8(v, lf));
    const auto shift = static_cast<unsigned>(32 * k);
    c.flags |= uint64_t{~static_cast<uint32_t>(_mm256_movemask_epi8(none))} << shift;
    c.lineEnds |= uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(end))} << shift;
  }
  classes = c;
}

#endif

/// Merges the two rows of classes closest to each other (fewest bits apart).
void mergeClosestClasses(std::vector<uint16_t>& classes) {
  size_t bestA = 0;
  size_t bestB = 1;
  int bestCost = 17;
  for (size_t a = 0; a < classes.size(); ++a)
    for (size_t b = a + 1; b < classes.size(); ++b) {
      const int cost = std::popcount(static_cast<unsigned>(classes[a] ^ classes[b]));
      if (cost < bestCost) {
        bestCost = cost;
        bestA = a;
        bestB = b;
      }
    }
  classes[bestA] = static_cast<uint16_t>(classes[bestA] | classes[bestB]);
  classes.erase(classes.begin() + static_cast<std::ptrdiff_t>(bestB));
}

/// The smallest class that covers row: its own, or the one it was merged into.
size_t classCovering(const std::vector<uint16_t>& classes, uint16_t row) {
  size_t best = classes.size();
  for (size_t k = 0; k < classes.size(); ++k) {
    if ((classes[k] & row) != row) continue;
    if (best == classes.size() || std::popcount(static_cast<unsigned>(classes[k])) <
                                      std::popcount(static_cast<unsigned>(classes[best])))
      best = k;
  }
  return best;
}

/// The tables of the vector scan: one row per high half, the low halves
/// marked with it. Rows that are alike share one of eight class bits; with
/// more than eight different rows the two closest ones are merged (a row
/// then flags a few bytes more than it must).
void buildNibbleTables(const std::array<uint8_t, 256>& marks, std::array<uint8_t, 16>& lowNibble,
                       std::array<uint8_t, 16>& highNibble) {
  std::vector<uint16_t> classes;
  std::array<uint16_t, 16> rowOf{};
  for (size_t high = 0; high < 16; ++high) {
    uint16_t row = 0;
    for (size_t low = 0; low < 16; ++low)
      if (marks[high * 16 + low] != 0) row = static_cast<uint16_t>(row | (1u << low));
    rowOf[high] = row;
    if (row != 0 && std::find(classes.begin(), classes.end(), row) == classes.end())
      classes.push_back(row);
  }
  while (classes.size() > 8) mergeClosestClasses(classes);
  lowNibble.fill(0);
  highNibble.fill(0);
  for (size_t high = 0; high < 16; ++high) {
    if (rowOf[high] != 0)
      highNibble[high] = static_cast<uint8_t>(1u << classCovering(classes, rowOf[high]));
  }
  for (size_t k = 0; k < classes.size(); ++k)
    for (size_t low = 0; low < 16; ++low)
      if ((classes[k] >> low) & 1u)
        lowNibble[low] = static_cast<uint8_t>(lowNibble[low] | (1u << k));
}

}  // namespace

void WorkBytes::build(const std::string& charMap, const std::string& multiKeys, bool fixTabs,
                      bool fixBackspaces, std::string_view alsoMarked) {
  marks_.fill(0);
  for (size_t c = 0; c < 256; ++c) {
    if (c >= charMap.size() || static_cast<unsigned char>(charMap[c]) != c) marks_[c] = 1;
  }
  if (fixTabs) marks_[9] = 1;
  if (fixBackspaces) marks_[8] = 1;
  for (const char key : multiKeys) marks_[static_cast<unsigned char>(key)] = 1;
  for (const char c : alsoMarked) marks_[static_cast<unsigned char>(c)] = 1;
  anyMarked_ = false;
  for (const uint8_t m : marks_) anyMarked_ = anyMarked_ || m != 0;

  buildNibbleTables(marks_, lowNibble_, highNibble_);
  classify64_ = nullptr;
#if defined(SCRIVEL_VECTOR_SCAN)
  if (anyMarked_ && wideScanAvailable()) classify64_ = classify64Wide;
#endif
}

size_t WorkBytes::firstIn(std::string_view text) const {
  const size_t n = text.size();
  if (!anyMarked_) return n;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
#if defined(SCRIVEL_VECTOR_SCAN)
  if (n >= 16 && vectorScanAvailable())
    return firstFlagged(p, n, lowNibble_.data(), highNibble_.data());
#endif
  for (size_t i = 0; i < n; ++i)
    if (marks_[p[i]] != 0) return i;
  return n;
}

uint64_t WorkBytes::flagsIn(const char* p, size_t n) const {
  if (!anyMarked_) return 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(p);
#if defined(SCRIVEL_VECTOR_SCAN)
  if (n == 64 && vectorScanAvailable())
    return flags64(bytes, lowNibble_.data(), highNibble_.data());
#endif
  uint64_t flags = 0;
  for (size_t i = 0; i < n; ++i)
    if (marks_[bytes[i]] != 0) flags |= uint64_t{1} << i;
  return flags;
}

void WorkBytes::classifyBytes(const char* p, size_t n, ByteClasses& classes) const {
  const auto* bytes = reinterpret_cast<const unsigned char*>(p);
  ByteClasses c;
  c.flags = flagsIn(p, n);
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i end =
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(13)), _mm_cmpeq_epi8(v, _mm_set1_epi8(10)));
    c.lineEnds |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(end))} << i;
  }
#endif
  for (; i < n; ++i)
    if (bytes[i] == 13 || bytes[i] == 10) c.lineEnds |= uint64_t{1} << i;
  classes = c;
}

}  // namespace scrivel
