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

TEST(WorkBytesScan, ClassifiesAsItsScanFlagsWholeOrShort) {
  // The masks of 64 bytes (the wide scan where the processor has it) and
  // of fewer (16 or one at a time) say the same of each byte: flagged as
  // flagsIn flags it, CR and LF exact, whatever the marks.
  std::string few = identityMap();
  few['e'] = 'E';
  std::string many = identityMap();
  for (int c = 0; c < 256; c += 7) many[static_cast<size_t>(c)] = static_cast<char>(c ^ 1);
  std::mt19937 random(64);
  std::string text(64 * 50, ' ');
  const std::string alphabet = std::string("abcdeq \t\r\n\r\n\x1a\x82\xc4\xff") + '\0';
  for (char& c : text) c = alphabet[random() % alphabet.size()];
  struct Marks {
    const char* name;
    const std::string* map;
    bool tabs;
    const char* also;
  };
  const std::string identity = identityMap();
  for (const Marks& m : {Marks{"nothing marked", &identity, false, ""},
                         Marks{"line ends", &identity, false, "\r\n\x1a"},
                         Marks{"few entries, tabs", &few, true, "\r\n"},
                         Marks{"more rows than classes", &many, true, "\r\n"}}) {
    SCOPED_TRACE(m.name);
    WorkBytes marks;
    marks.build(*m.map, "", m.tabs, false, m.also);
    for (size_t at = 0; at + 64 <= text.size(); at += 64) {
      for (const size_t n : {size_t{64}, size_t{63}, size_t{17}}) {
        const char* p = text.data() + at;
        ByteClasses classes;
        marks.classify(p, n, classes);
        uint64_t ends = 0;
        for (size_t i = 0; i < n; ++i) {
          if (p[i] == '\r' || p[i] == '\n') ends |= uint64_t{1} << i;
          if (marks.marked(static_cast<unsigned char>(p[i]))) {
            ASSERT_NE(classes.flags & (uint64_t{1} << i), 0u) << at + i;
          }
        }
        ASSERT_EQ(classes.lineEnds, ends) << at << " " << n;
        ASSERT_EQ(classes.flags, marks.flagsIn(p, n)) << at << " " << n;
      }
    }
  }
}

}  // namespace
}  // namespace scrivel
