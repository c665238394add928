#include "scrivel/convert/multi_lookup.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "scrivel/convert/multi_lookup_testing.h"

namespace scrivel {
namespace {

using testing_support::entryByEntry;

std::string folded(const MultiLookup& lookup, const std::string& text) {
  std::string out = "left over from an earlier line";
  EXPECT_TRUE(lookup.apply(text, out)) << text;
  return out;
}

/// Entries key_i = key_{i+1} key_{i+1} for keys first, first + 1, ...: the
/// first key becomes 2^count copies of the byte after the last key.
void doublingChain(char first, int count, std::string& keys, std::vector<std::string>& values) {
  for (int i = 0; i < count; ++i) {
    const char next = static_cast<char>(first + i + 1);
    keys += static_cast<char>(first + i);
    values.push_back(std::string(2, next));
  }
}

struct Case {
  const char* name;
  std::string keys;
  std::vector<std::string> values;
  std::string text;
  std::string expected;
};

TEST(MultiLookup, EntriesApplyInTheirOrder) {
  const std::vector<Case> cases = {
      {"no entries", "", {}, "abc", "abc"},
      {"one byte to several", "a", {"xyz"}, "banana", "bxyznxyznxyz"},
      {"an inserted key is not replaced again by its own entry", "a", {"aa"}, "aba", "aabaa"},
      {"a later entry meets the text an earlier one inserted", "ab", {"b", "cd"}, "ab", "cdcd"},
      {"an earlier entry never meets what a later one inserts", "ba", {"cd", "b"}, "ab", "bcd"},
      {"a key given twice: both entries, in order", "aa", {"ab", "xy"}, "a", "xyb"},
      {"deleted bytes", "x", {""}, "xaxbx", "ab"},
      {"deleted after being inserted", "ab", {"bb", ""}, "cab", "c"},
      {"swapped back: the byte comes out as itself", "ab", {"b", "a"}, "ab", "aa"},
      {"more keys than values: the extra keys are not entries", "ab", {"zz"}, "ab", "zzb"},
      {"every byte value",
       std::string("\x00\xff", 2),
       {std::string("\xff\x00", 2), "!!"},
       std::string("\x00-\xff", 3),
       std::string("!!\x00-!!", 6)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const MultiLookup lookup(c.keys, c.values);
    EXPECT_EQ(folded(lookup, c.text), c.expected);
    EXPECT_EQ(entryByEntry(c.text, c.keys, c.values), c.expected);
  }
}

TEST(MultiLookup, ChangesTellWhichBytesDoNotComeOutAsThemselves) {
  const MultiLookup lookup("abcdex", {"b", "a", "", "dd", "x", "x"});
  std::string changed;
  for (int c = 0; c < 256; ++c)
    if (lookup.changes()[static_cast<size_t>(c)]) changed += static_cast<char>(c);
  // a -> b -> a and x -> x stay themselves; b becomes a, c goes, d doubles,
  // e becomes x.
  EXPECT_EQ(changed, "bcde");
  EXPECT_TRUE(lookup.changesAny());
  EXPECT_FALSE(MultiLookup("ax", {"a", "x"}).changesAny());
  EXPECT_FALSE(MultiLookup().changesAny());
}

TEST(MultiLookup, SameBytesAsEntryByEntryOnRandomTables) {
  std::mt19937 random(20261231);
  auto below = [&random](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  // A small alphabet, so that keys repeat and entries chain into each other.
  const std::string alphabet = "abcdef \x01\xff";
  auto randomText = [&](int maxLength) {
    std::string text;
    for (int n = below(maxLength + 1); n > 0; --n) text += alphabet[static_cast<size_t>(below(9))];
    return text;
  };
  for (int trial = 0; trial < 3000; ++trial) {
    std::string keys;
    std::vector<std::string> values;
    for (int n = below(12); n > 0; --n) {
      keys += alphabet[static_cast<size_t>(below(9))];
      values.push_back(randomText(4));
    }
    const size_t limit = trial % 2 == 0 ? MultiLookup::kLineLimit : 64;
    const MultiLookup lookup(keys, values, limit);
    for (int line = 0; line < 4; ++line) {
      const std::string text = randomText(40);
      const std::string expected = entryByEntry(text, keys, values);
      std::string out;
      const bool fits = lookup.apply(text, out);
      ASSERT_EQ(fits, expected.size() <= limit)
          << "trial " << trial << ": " << expected.size() << " bytes, limit " << limit;
      if (fits) {
        ASSERT_EQ(out, expected) << "trial " << trial << " text " << text;
      }
    }
  }
}

TEST(MultiLookup, LongExpansionsAreWalkedWithoutBeingBuilt) {
  // 'A' becomes 2^16 copies of 'Q', each of which the last entry makes
  // "Qy": longer than a text kept flat, well under the line limit. 'z'
  // becomes "DD" (the entry of 'D' came before) once 'x' is deleted.
  std::string keys;
  std::vector<std::string> values;
  doublingChain('A', 16, keys, values);
  keys += "zxQ";
  values.insert(values.end(), {"xDxD", "", "Qy"});
  const std::string text = "-A-B-z-Q-";
  const MultiLookup lookup(keys, values);
  const std::string out = folded(lookup, text);
  EXPECT_EQ(out, entryByEntry(text, keys, values));
  EXPECT_EQ(lookup.lengthOf('A'), size_t{1} << 17);
  EXPECT_EQ(lookup.lengthOf('z'), 2u);
  EXPECT_EQ(out.size(), 5 + (size_t{1} << 17) + (size_t{1} << 16) + 2 + 2);

  // Byte by byte, into a buffer of the caller's, flat texts and lists alike.
  std::string byByte(out.size(), '\0');
  char* at = byByte.data();
  for (const char c : text) at = lookup.writeTextOf(static_cast<unsigned char>(c), at);
  EXPECT_EQ(static_cast<size_t>(at - byByte.data()), out.size());
  EXPECT_EQ(byByte, out);
}

TEST(MultiLookup, ALineThatGrowsPastTheLimitIsRefused) {
  // 'A' would become 2^60 bytes: marked, never built.
  std::string keys;
  std::vector<std::string> values;
  doublingChain('A', 60, keys, values);
  const MultiLookup lookup(keys, values);
  EXPECT_GT(lookup.lengthOf('A'), MultiLookup::kLineLimit);
  std::string out;
  EXPECT_FALSE(lookup.apply("xAx", out));
  // Bytes further down the chain fit: the 41st key 'i' becomes 2^20 bytes,
  // exactly the limit, and the 42nd 'j' half as many.
  EXPECT_FALSE(lookup.apply("i-", out));
  ASSERT_TRUE(lookup.apply("i", out));
  EXPECT_EQ(out, std::string(size_t{1} << 20, '}'));
  ASSERT_TRUE(lookup.apply("jj", out));
  EXPECT_EQ(out.size(), size_t{1} << 20);
  EXPECT_FALSE(lookup.apply("jjj", out));

  // Growth from many short expansions, with no single byte too long.
  const MultiLookup doubling("a", {"aa"}, 10);
  EXPECT_TRUE(doubling.apply("aaaaa", out));
  EXPECT_FALSE(doubling.apply("aaaaab", out));
  EXPECT_FALSE(doubling.apply(std::string(11, 'b'), out));
}

}  // namespace
}  // namespace scrivel
