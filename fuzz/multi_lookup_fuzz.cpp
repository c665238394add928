// The folded multi-character lookups against the same entries applied one
// at a time (a pass over the text per entry), on any table and line: the same bytes, or a refusal
// exactly when the line would end up longer than the limit (a small one here, so that the
// one-at-a-time form stays quick); and for every byte, whether it changes and how long its text is.
//
// Input: a count byte n, then n entries (a key byte, a length byte l and l
// value bytes), then the line.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "scrivel/convert/multi_lookup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t at = 0;
  auto next = [&]() -> int { return at < size ? data[at++] : -1; };
  const int count = next();
  if (count < 0) return 0;
  std::string keys;
  std::vector<std::string> values;
  for (int k = 0; k < count % 64; ++k) {
    const int key = next();
    const int length = next();
    if (key < 0 || length < 0) return 0;
    std::string value;
    for (int i = 0; i < length % 16; ++i) {
      const int c = next();
      if (c < 0) return 0;
      value += static_cast<char>(c);
    }
    keys += static_cast<char>(key);
    values.push_back(value);
  }
  const std::string line(reinterpret_cast<const char*>(data) + at, size - at);

  constexpr size_t kLimit = 1 << 16;
  const scrivel::MultiLookup lookup(keys, values, kLimit);
  std::string out;
  const bool fits = lookup.apply(line, out);

  // The entries one at a time, each a pass over the whole text that
  // replaces its key wherever it stands (the text it inserts is past the
  // pass). Only the final text counts against the limit (a later entry may
  // delete what an earlier one inserted); a text that grows past a larger
  // bound on the way is not followed to the end.
  constexpr size_t kGiveUp = size_t{1} << 20;
  auto entryByEntry = [&](std::string text, bool& followed) {
    followed = true;
    std::string next;
    for (size_t k = 0; k < keys.size(); ++k) {
      next.clear();
      for (const char c : text) {
        if (c == keys[k]) {
          next += values[k];
        } else {
          next += c;
        }
      }
      text.swap(next);
      if (text.size() > kGiveUp) {
        followed = false;
        break;
      }
    }
    return text;
  };
  bool followed = false;
  const std::string expected = entryByEntry(line, followed);
  if (followed) {
    if (fits != (expected.size() <= kLimit)) std::abort();
    if (fits && out != expected) std::abort();
  }
  for (int c = 0; c < 256; ++c) {
    const std::string byte(1, static_cast<char>(c));
    const std::string becomes = entryByEntry(byte, followed);
    if (!followed) continue;
    if (lookup.changes()[static_cast<size_t>(c)] == (becomes == byte)) std::abort();
    const size_t length = lookup.lengthOf(static_cast<unsigned char>(c));
    if (becomes.size() <= kLimit ? length != becomes.size() : length <= kLimit) std::abort();
  }
  return 0;
}
