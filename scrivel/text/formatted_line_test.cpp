/*
 * Checks the text made from numbers, texts and the clock. The main table runs formatLine on each
 * format with its items and compares the whole line, so padding that is off by one column fails
 * too. The clock texts change from run to run, so only their shape is checked.
 */
#include "scrivel/text/formatted_line.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace scrivel {
namespace {

struct FormatCase {
  std::string format;
  std::vector<FormatItem> items;
  std::string expected;
};

TEST(FormatLine, FieldsFilledLeftToRight) {
  // The backslashes enclose six blanks, so the field is eight wide and 12:34:56 fills it exactly;
  // ###,###,### is eleven wide and leaves two blanks before 1,234,567.
  const std::string lines = "\\      \\: Lines processed      ###,###,###  Changed lines  ###,###";
  const std::string zapped =
      "\\      \\: Lines processed      ###,###,###  Changed ###,###  Zapped ###,###";
  const std::vector<FormatCase> cases = {
      {"(###%)", {45.0}, "( 45%)"},
      {"(###%)", {100.0}, "(100%)"},
      {"(###%)", {0.0}, "(  0%)"},
      {"(###%)", {44.5}, "( 45%)"},  // rounded to a whole number
      {"(###%)", {44.49}, "( 44%)"},
      {"###,###", {1234567.0}, "1,234,567"},  // too wide: shown whole, not cut
      {"###,###", {1234.0}, "  1,234"},
      {"###,###", {999.0}, "    999"},
      {"###", {-5.0}, " -5"},
      {"##", {7.0}, " 7"},
      {"\\  \\|", {std::string("ab")}, "ab  |"},       // text field n + 2 wide, padded
      {"\\  \\|", {std::string("abcdefg")}, "abcd|"},  // and cut
      {"\\\\", {std::string("xyz")}, "xy"},            // two backslashes: width 2
      {"a, b, #, c", {3.0}, "a, b, 3, c"},             // commas outside a run stay
      {"no fields", {}, "no fields"},
      {"x ### y ### z", {1.0}, "x   1 y "},  // the line ends at the first field without an item
      {lines,
       {std::string("12:34:56"), 1234567.0, 25.0},
       "12:34:56: Lines processed        1,234,567  Changed lines       25"},
      {zapped,
       {std::string("01:02:03"), 50.0, 0.0, 3.0},
       "01:02:03: Lines processed               50  Changed       0  Zapped       3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatLine(c.format, c.items), c.expected) << "format: " << c.format;
  }
}

// The value does not fit in 32 bits; its 13 characters are right-aligned in a field of 15, hence
// two blanks in front.
TEST(FormatLine, LargeCountsDoNotOverflow) {
  EXPECT_EQ(formatLine("###,###,###,###", {5'000'000'000.0}), "  5,000,000,000");
}

// A minus sign takes the place of the leading blank; the blank behind stays either way.
TEST(NumberItem, BlankDigitsBlank) {
  EXPECT_EQ(numberItem(0), " 0 ");
  EXPECT_EQ(numberItem(1234), " 1234 ");
  EXPECT_EQ(numberItem(-7), "-7 ");
  EXPECT_EQ(numberItem(5'000'000'000LL), " 5000000000 ");
}

TEST(TimeAndDate, Shapes) {
  // regex_match must cover the whole text, so an extra blank or digit fails too.
  EXPECT_TRUE(std::regex_match(timeOfDay(), std::regex(R"(\d\d:\d\d:\d\d)"))) << timeOfDay();
  EXPECT_TRUE(std::regex_match(dateText(), std::regex(R"((0[1-9]|1[0-2])-\d\d-\d{4})")))
      << dateText();
}

}  // namespace
}  // namespace scrivel
