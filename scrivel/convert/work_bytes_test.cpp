#include "scrivel/convert/work_bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace scrivel {
namespace {

// The masks of the block scan against the marks, byte by byte: every
// marked byte is flagged, and a flagged byte that is not marked comes only
// from rows the scan keeps together.

std::string identityMap() {
  std::string map(256, '\0');
  for (int c = 0; c < 256; ++c) map[static_cast<size_t>(c)] = static_cast<char>(c);
  return map;
}

TEST(WorkBytesMasks, EveryMarkedByteIsFlagged) {
  std::string few = identityMap();
  few['e'] = 'E';
  few[0xC4] = '-';
  std::string many = identityMap();
  for (int c = 0; c < 256; c += 7) many[static_cast<size_t>(c)] = static_cast<char>(c ^ 1);
  struct Case {
    const char* name;
    std::string map;
    std::string keys;
    bool tabs;
    bool backspaces;
    std::string alsoMarked;
  };
  const std::vector<Case> cases = {
      {"line ends only", identityMap(), "", false, false, "\r\n"},
      {"few entries, tabs", few, "", true, false, "\r\n"},
      {"keys and backspaces", few, "q#", false, true, ""},
      {"more rows than classes", many, "", true, true, "\r\n"},
  };
  std::mt19937 random(99);
  std::vector<unsigned char> text(64 * 40);
  for (auto& c : text) c = static_cast<unsigned char>(random());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkBytes marks;
    marks.build(c.map, c.keys, c.tabs, c.backspaces, c.alsoMarked);
    EXPECT_TRUE(marks.builtFrom(c.map, c.keys, c.tabs, c.backspaces, c.alsoMarked));
    EXPECT_EQ(marks.builtFrom(c.map, c.keys, c.tabs, c.backspaces, "x"), c.alsoMarked == "x");
    std::vector<uint64_t> masks(text.size() / 64);
    marks.flagMasks(text.data(), masks.size(), masks.data());
    size_t extra = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      const bool flagged = ((masks[i / 64] >> (i % 64)) & 1u) != 0;
      if (marks.marked(text[i])) {
        ASSERT_TRUE(flagged) << "byte " << int{text[i]} << " at " << i;
      } else if (flagged) {
        ++extra;
      }
    }
    // Only the table with more kinds of rows than the scan keeps apart
    // flags bytes that need nothing.
    if (std::string(c.name) != "more rows than classes") {
      EXPECT_EQ(extra, 0u);
    }
  }
}

}  // namespace
}  // namespace scrivel
