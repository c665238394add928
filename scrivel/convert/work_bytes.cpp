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

__attribute__((target("ssse3"))) inline bool flagged16(const unsigned char* p, __m128i low,
                                                       __m128i high, __m128i nibble) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i l = _mm_shuffle_epi8(low, _mm_and_si128(v, nibble));
  const __m128i h = _mm_shuffle_epi8(high, _mm_and_si128(_mm_srli_epi16(v, 4), nibble));
  return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(l, h), _mm_setzero_si128())) != 0xFFFF;
}

/// The vector scan of text of at least 16 bytes; the last block overlaps
/// the one before it rather than leaving a tail.
__attribute__((target("ssse3"))) bool anyFlagged(const unsigned char* p, size_t n,
                                                 const uint8_t* lowTable,
                                                 const uint8_t* highTable) {
  const __m128i low = _mm_load_si128(reinterpret_cast<const __m128i*>(lowTable));
  const __m128i high = _mm_load_si128(reinterpret_cast<const __m128i*>(highTable));
  const __m128i nibble = _mm_set1_epi8(0x0F);
  size_t i = 0;
  for (; i + 16 <= n; i += 16)
    if (flagged16(p + i, low, high, nibble)) return true;
  return i < n && flagged16(p + n - 16, low, high, nibble);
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

/// The flag bits of blocks of 64 bytes, one vector scan of each sixteen.
__attribute__((target("ssse3"))) void flagMasksVector(const unsigned char* p, size_t count,
                                                      uint64_t* masks, const uint8_t* lowTable,
                                                      const uint8_t* highTable) {
  const __m128i low = _mm_load_si128(reinterpret_cast<const __m128i*>(lowTable));
  const __m128i high = _mm_load_si128(reinterpret_cast<const __m128i*>(highTable));
  const __m128i nibble = _mm_set1_epi8(0x0F);
  for (size_t block = 0; block < count; ++block, p += 64) {
    const uint64_t a = flagMask16(p, low, high, nibble);
    const uint64_t b = flagMask16(p + 16, low, high, nibble);
    const uint64_t c = flagMask16(p + 32, low, high, nibble);
    const uint64_t d = flagMask16(p + 48, low, high, nibble);
    masks[block] = a | (b << 16) | (c << 32) | (d << 48);
  }
}

bool wideScanAvailable() {
  static const bool available = __builtin_cpu_supports("avx2");
  return available;
}

__attribute__((target("avx2"))) inline uint64_t flagMask32(const unsigned char* p, __m256i low,
                                                           __m256i high, __m256i nibble) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i l = _mm256_shuffle_epi8(low, _mm256_and_si256(v, nibble));
  const __m256i h = _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble));
  const __m256i none = _mm256_cmpeq_epi8(_mm256_and_si256(l, h), _mm256_setzero_si256());
  return ~static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(none))) & 0xFFFFFFFFu;
}

/// The same with AVX2, 32 bytes per step, where the processor has it.
__attribute__((target("avx2"))) void flagMasksWide(const unsigned char* p, size_t count,
                                                   uint64_t* masks, const uint8_t* lowTable,
                                                   const uint8_t* highTable) {
  const __m256i low =
      _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(lowTable)));
  const __m256i high =
      _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(highTable)));
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  for (size_t block = 0; block < count; ++block, p += 64)
    masks[block] = flagMask32(p, low, high, nibble) | (flagMask32(p + 32, low, high, nibble) << 32);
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
  charMap_ = charMap;
  multiKeys_ = multiKeys;
  alsoMarked_ = std::string(alsoMarked);
  fixTabs_ = fixTabs;
  fixBackspaces_ = fixBackspaces;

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
}

bool WorkBytes::builtFrom(const std::string& charMap, const std::string& multiKeys, bool fixTabs,
                          bool fixBackspaces, std::string_view alsoMarked) const {
  return fixTabs == fixTabs_ && fixBackspaces == fixBackspaces_ && alsoMarked == alsoMarked_ &&
         charMap.size() == charMap_.size() && multiKeys == multiKeys_ &&
         std::memcmp(charMap.data(), charMap_.data(), charMap.size()) == 0;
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

void WorkBytes::flagMasks(const unsigned char* p, size_t count, uint64_t* masks) const {
#if defined(SCRIVEL_VECTOR_SCAN)
  if (anyMarked_ && wideScanAvailable()) {
    flagMasksWide(p, count, masks, lowNibble_.data(), highNibble_.data());
    return;
  }
  if (anyMarked_ && vectorScanAvailable()) {
    flagMasksVector(p, count, masks, lowNibble_.data(), highNibble_.data());
    return;
  }
#endif
  for (size_t block = 0; block < count; ++block, p += 64) {
    uint64_t mask = 0;
    for (unsigned k = 0; k < 64; ++k)
      if (marks_[p[k]] != 0) mask |= uint64_t{1} << k;
    masks[block] = mask;
  }
}

bool WorkBytes::anyIn(std::string_view text) const {
  if (!anyMarked_) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
#if defined(SCRIVEL_VECTOR_SCAN)
  if (n >= 16 && vectorScanAvailable())
    return anyFlagged(p, n, lowNibble_.data(), highNibble_.data());
#endif
  for (size_t i = 0; i < n; ++i)
    if (marks_[p[i]] != 0) return true;
  return false;
}

}  // namespace scrivel
