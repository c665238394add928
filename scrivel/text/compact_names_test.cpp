#include "scrivel/text/compact_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace scrivel {
namespace {

// Random additions, changes and removals against std::map: every key found
// with its value, every removed key gone, whatever runs of collisions the
// removals had to close.
TEST(CompactNameMap, FollowsAMapThroughChangesAndRemovals) {
  std::mt19937 random(13);
  CompactNameMap map;
  std::map<std::string, std::string> expected;
  auto name = [&](int range) {
    std::string key = "F" + std::to_string(random() % range);
    if (random() % 4 == 0) key += ".LONGER-NAME-THAN-SMALL-STRINGS";
    return key;
  };
  for (int step = 0; step < 40000; ++step) {
    const std::string key = name(3000);
    switch (random() % 4) {
      case 0:
        map.erase(key);
        expected.erase(key);
        break;
      case 1: {
        const bool added = map.add(key, name(50));
        EXPECT_EQ(added, expected.count(key) == 0) << key;
        bool found = false;
        if (added) expected[key] = std::string(map.find(key, found));
        break;
      }
      default: {
        const std::string value = name(50).substr(0, random() % 40);
        map.set(key, value);
        expected[key] = value;
      }
    }
  }
  ASSERT_EQ(expected.size(), map.size());
  for (int k = 0; k < 3000; ++k) {
    for (const std::string& key :
         {"F" + std::to_string(k), "F" + std::to_string(k) + ".LONGER-NAME-THAN-SMALL-STRINGS"}) {
      bool found = false;
      const std::string_view value = map.find(key, found);
      const auto want = expected.find(key);
      ASSERT_EQ(want != expected.end(), found) << key;
      if (found) {
        EXPECT_EQ(want->second, value) << key;
      }
      EXPECT_EQ(found, map.contains(key));
    }
  }
}

TEST(CompactNameMap, ValuesTakenFromTheMapItself) {
  CompactNameMap map;
  map.set("A", "first value");
  for (int i = 0; i < 200; ++i) {
    bool found = false;
    // The view points into the map's own store, which the change may move.
    map.set("K" + std::to_string(i), map.find("A", found));
  }
  bool found = false;
  EXPECT_EQ("first value", map.find("K199", found));
  EXPECT_TRUE(found);
  EXPECT_FALSE(map.add("K5", map.find("K6", found)));
  map.erase("A");
  EXPECT_FALSE(map.contains("A"));
  EXPECT_EQ(200u, map.size());
}

TEST(RecordIndex, RemovalKeepsEveryOtherRecordReachable) {
  // Keys of one record each; all are removed in a scrambled order, and
  // after each removal every record left is still found.
  std::vector<std::string> keys;
  for (int i = 0; i < 500; ++i) keys.push_back("key" + std::to_string(i * 7919 % 1000));
  auto keyOf = [&](uint32_t record) { return std::string_view(keys[record]); };
  RecordIndex index;
  for (uint32_t r = 0; r < keys.size(); ++r) index.insert(r, keyOf);
  std::vector<bool> present(keys.size(), true);
  std::mt19937 random(5);
  std::vector<uint32_t> order(keys.size());
  for (uint32_t r = 0; r < order.size(); ++r) order[r] = r;
  std::shuffle(order.begin(), order.end(), random);
  for (const uint32_t gone : order) {
    index.erase(gone, keyOf);
    present[gone] = false;
    for (uint32_t r = 0; r < keys.size(); ++r) {
      ASSERT_EQ(present[r] ? r : RecordIndex::kNone, index.find(keys[r], keyOf)) << keys[r];
    }
  }
  EXPECT_EQ(0u, index.size());
}

}  // namespace
}  // namespace scrivel
