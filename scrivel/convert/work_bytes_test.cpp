#include "scrivel/convert/work_bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace scrivel {
namespace {

// The vector scan against the marks, byte by byte: it passes no marked
// byte, and a byte it stops at that is not marked comes only from rows the
// scan keeps together.

std::string identityMap() {
  std::string map(256, '\0');
  for (int c = 0; c < 256; ++c) map[static_cast<size_t>(c)] = static_cast<char>(c);
  return map;
}

TEST(WorkBytesScan, StopsAtEveryMarkedByte) {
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
    const std::string_view all(reinterpret_cast<const char*>(text.data()), text.size());
    size_t extra = 0;
    for (size_t i = 0; i < text.size();) {
      const size_t stop = i + marks.firstIn(all.substr(i));
      for (size_t k = i; k < stop; ++k)
        ASSERT_FALSE(marks.marked(text[k])) << "byte " << int{text[k]} << " at " << k;
      if (stop < text.size() && !marks.marked(text[stop])) ++extra;
      i = stop + 1;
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
