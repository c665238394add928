#include "hexesc/malformed_input.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace hexesc {
namespace {

using Strings = std::vector<std::string>;

/// The findings kept, one string each ("3 escape =G"), and the count of
/// all of them last.
Strings describe(const MalformedInput& check) {
  Strings shown;
  for (int i = 0; i < check.kept_count(); ++i) {
    const MalformedLine& f = check.kept()[i];
    std::string line = std::to_string(f.line + 1);
    std::string bytes(f.bytes.begin(), f.bytes.begin() + f.byte_count);
    switch (f.kind) {
      case MalformedLine::Kind::ESCAPE:
        shown.push_back(line + " escape " + bytes);
        break;
      case MalformedLine::Kind::ESCAPE_AT_END:
        shown.push_back(line + " at end " + bytes);
        break;
      case MalformedLine::Kind::ESCAPE_AT_EOF:
        shown.push_back(line + " at eof " + bytes);
        break;
      case MalformedLine::Kind::LONG_LINE:
        shown.push_back(line + " long " + std::to_string(f.length));
        break;
    }
  }
  shown.push_back("found " + std::to_string(check.found()));
  return shown;
}

Strings check_whole(const std::string& input, bool drop_cr) {
  MalformedInput check;
  check.feed(reinterpret_cast<const unsigned char*>(input.data()), input.size(), drop_cr);
  check.finish();
  return describe(check);
}

/// Checks input in two parts cut at at, the second one checked on its own
/// from the state the first left and appended, as stretches are.
Strings check_in_two(const std::string& input, std::size_t at, bool drop_cr) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(input.data());
  MalformedInput first;
  first.feed(bytes, at, drop_cr);
  MalformedInput second;
  if (at > 0 && input[at - 1] == '\n' && !drop_cr)
    second.start_after_line_end();
  else
    second.continue_from(first);
  second.feed(bytes + at, input.size() - at, drop_cr);
  first.append(second);
  first.finish();
  return describe(first);
}

TEST(MalformedInput, FindsTheFirstFaultOfEachLineWithItsNumber) {
  const std::string line76(76, 'a');
  struct Case {
    std::string input;
    bool drop_cr;
    Strings found;
  };
  const std::vector<Case> cases = {
      {"", false, {"found 0"}},
      {"a=41=\nb=3d=3D\n=\n" + line76 + "\n" + line76, false, {"found 0"}},
      {"ab=", false, {"found 0"}},  // a lone "=" at the end: nothing lost
      {"x\n\ny=G1z\n", false, {"3 escape =G", "found 1"}},
      {"=4G=41\n", false, {"1 escape =4G", "found 1"}},
      {"==\n= x\n", false, {"1 escape ==", "2 escape = ", "found 2"}},
      {"ok\n=4\nab=4", false, {"2 at end =4", "3 at eof =4", "found 2"}},
      {line76 + "a\n" + line76 + "bc", false, {"1 long 77", "2 long 78", "found 2"}},
      // One finding a line: the escape before the length.
      {"=G" + line76 + "\n", false, {"1 escape =G", "found 1"}},
      // A text input's CR bytes are none of its characters, even between
      // an "=" and its digits.
      {"=\r\n" + line76 + "\r\n=4\r1\r\n", true, {"found 0"}},
      // Binary data: a CR is a byte like any other.
      {"=\r\n" + line76 + "\r\n", false, {"1 escape =\r", "2 long 77", "found 2"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.found, check_whole(c.input, c.drop_cr)) << ::testing::PrintToString(c.input);
    for (std::size_t at = 0; at <= c.input.size(); ++at)
      ASSERT_EQ(c.found, check_in_two(c.input, at, c.drop_cr))
          << ::testing::PrintToString(c.input) << " cut at " << at;
  }
}

TEST(MalformedInput, LongInputFedWholeIsCheckedAsByteByByte) {
  // Random encoded-looking text with long and short lines, escapes good
  // and bad, soft breaks and line ends at every place in the blocks the
  // check takes at once: fed whole, the same findings as one byte a feed.
  std::mt19937 rng(43);
  const std::string pieces[] = {"a",
                                "b",
                                " ",
                                "\t",
                                "=41",
                                "=e9",
                                "=\n",
                                "\n",
                                "\n",
                                "=G",
                                "=4",
                                "==",
                                std::string(70, 'x'),
                                std::string(10, 'y')};
  for (int round = 0; round < 100; ++round) {
    const std::size_t length = 1 + rng() % 3000;
    std::string input;
    while (input.size() < length) input += pieces[rng() % std::size(pieces)];
    MalformedInput bytewise;
    for (char c : input) bytewise.feed(reinterpret_cast<const unsigned char*>(&c), 1, false);
    bytewise.finish();
    ASSERT_EQ(describe(bytewise), check_whole(input, false)) << ::testing::PrintToString(input);
  }
}

TEST(MalformedInput, KeepsTheFirstFindingsAndCountsTheRest) {
  std::string input;
  for (int i = 0; i < 25; ++i) input += i % 2 == 0 ? "ok\n" : "=XY\n";
  Strings found = check_whole(input, false);
  ASSERT_EQ(11u, found.size());
  EXPECT_EQ("2 escape =X", found[0]);
  EXPECT_EQ("20 escape =X", found[9]);
  EXPECT_EQ("found 12", found[10]);
  // Cut anywhere, the same lines and the same count.
  for (std::size_t at = 0; at <= input.size(); ++at)
    ASSERT_EQ(found, check_in_two(input, at, false)) << "cut at " << at;
}

}  // namespace
}  // namespace hexesc
