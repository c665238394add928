#include "scrivel/text/name_digests.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>

namespace scrivel {
namespace {

// Random names added against std::set: every name added once reports new,
// every name of the set is found, none outside it, through every growth of
// the table; a kind keeps equal names apart.
TEST(NameDigestSet, FollowsASetThroughGrowth) {
  std::mt19937 random(7);
  NameDigestSet digests;
  std::set<std::string> expected;
  for (int step = 0; step < 30000; ++step) {
    std::string name = "F" + std::to_string(random() % 20000) + ".TXT";
    if (random() % 3 == 0) name = "C:\\SOME\\LONGER\\FOLDER\\" + name;
    EXPECT_EQ(digests.add('D', name), expected.insert(name).second) << name;
  }
  EXPECT_EQ(digests.size(), expected.size());
  for (int n = 0; n < 20000; ++n) {
    const std::string name = "F" + std::to_string(n) + ".TXT";
    EXPECT_EQ(digests.contains('D', name), expected.count(name) == 1) << name;
    EXPECT_FALSE(digests.contains('H', name)) << name;
  }
  EXPECT_FALSE(NameDigestSet().contains('D', ""));
}

// Values set at random against std::map: each name keeps the value set
// last through every growth of the table (values kept only from the first
// one set that is not 0), a name added without one has 0, and a name never
// added has none.
TEST(NameDigestSet, KeepsTheValueSetLastThroughGrowth) {
  std::mt19937 random(850);
  NameDigestSet digests;
  std::map<std::string, uint8_t> expected;
  for (int step = 0; step < 30000; ++step) {
    const std::string name = "F" + std::to_string(random() % 20000) + ".TXT";
    if (step < 500 || random() % 4 == 0) {
      digests.add('S', name);
      expected.try_emplace(name, 0);
    } else {
      const auto value = static_cast<uint8_t>(random() % 3);
      digests.set('S', name, value);
      expected[name] = value;
    }
  }
  EXPECT_EQ(digests.size(), expected.size());
  for (int n = 0; n < 20000; ++n) {
    const std::string name = "F" + std::to_string(n) + ".TXT";
    uint8_t value = 7;
    const auto known = expected.find(name);
    ASSERT_EQ(digests.find('S', name, value), known != expected.end()) << name;
    EXPECT_EQ(value, known == expected.end() ? 0 : known->second) << name;
    EXPECT_FALSE(digests.find('D', name, value)) << name;
  }
}

// Names of one length that differ in one 8-byte word never share a digest;
// names that differ only in length (trailing zero bytes, the empty name)
// or in kind do not either.
TEST(NameDigestSet, KeepsCloseNamesApart) {
  std::set<uint64_t> seen;
  for (int n = 0; n < 100000; ++n) {
    std::string name = std::to_string(n);
    name = "F" + std::string(6 - name.size(), '0') + name + ".TXT";
    EXPECT_TRUE(seen.insert(NameDigestSet::digestOf('D', name)).second) << name;
  }
  const std::string zeros(9, '\0');
  for (size_t length = 0; length <= zeros.size(); ++length) {
    EXPECT_TRUE(seen.insert(NameDigestSet::digestOf('D', zeros.substr(0, length))).second);
    EXPECT_TRUE(seen.insert(NameDigestSet::digestOf('H', zeros.substr(0, length))).second);
  }
  NameDigestSet digests;
  EXPECT_TRUE(digests.add('D', ""));
  EXPECT_FALSE(digests.add('D', ""));
  EXPECT_TRUE(digests.add(0, ""));
}

// Each step of the chain is a bijection, so two names of one digest are
// easily made for any start the chain is known to have: the run's key is
// what keeps a name made to match another file's apart from it.
TEST(NameDigestSet, NamesMadeToMatchWithoutTheKeyStayApart) {
  const uint64_t guessedStart =
      NameDigestSet::mix(NameDigestSet::mix(0) ^ (uint64_t{16} << 8) ^ 'D');
  const uint64_t first = 0x5458542e454d414eULL;  // "NAME.TXT"
  const uint64_t second = 0x5458542e454d4153ULL;
  const uint64_t made = 0x5458542e45544f4eULL;
  const uint64_t fill =
      NameDigestSet::mix(guessedStart ^ first) ^ second ^ NameDigestSet::mix(guessedStart ^ made);
  std::string name(16, '\0');
  std::string other(16, '\0');
  std::memcpy(name.data(), &first, 8);
  std::memcpy(name.data() + 8, &second, 8);
  std::memcpy(other.data(), &made, 8);
  std::memcpy(other.data() + 8, &fill, 8);
  NameDigestSet digests;
  digests.add('D', name);
  EXPECT_FALSE(digests.contains('D', other));
  EXPECT_NE(NameDigestSet::digestOf('D', name), NameDigestSet::digestOf('D', other));
}

}  // namespace
}  // namespace scrivel
