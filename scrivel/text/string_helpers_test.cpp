/*
 * Checks the byte-string helpers, mostly with tables of inputs and expected results. The helpers
 * that report through reference parameters are called with variables preset to a wrong value in
 * the table tests, so a result that is not written shows up as a failure.
 */
#include "scrivel/text/string_helpers.h"

#include <gtest/gtest.h>

#include <string>

namespace scrivel {
namespace {

// Covers overlapping matches (AA in AAA is at 2, not 1), a pattern longer than the text, and the
// empty pattern, which is found one past the end of ABC but gives 0 in an empty text.
TEST(Rinstr, LastOccurrence) {
  const struct {
    const char* text;
    const char* pattern;
    int position;
  } cases[] = {
      {"C:\\A\\B.TXT", "\\", 5},
      {"ABC", "D", 0},
      {"AAA", "AA", 2},
      {"", "A", 0},
      {"A", "AB", 0},
      {"ABC", "", 4},
      {"", "", 0},
      {"ABCABC", "ABC", 4},
      {"ABC", "ABC", 1},
  };
  for (const auto& c : cases) {
    int position = -1;
    RINSTR(c.text, c.pattern, position);
    EXPECT_EQ(c.position, position) << c.text << " / " << c.pattern;
  }
}

// Matches are taken left to right without overlap: aaaa with aa to a gives aa, and the result is
// not reduced again to a.
TEST(Replacst, ReplacesEveryOccurrence) {
  const struct {
    const char* text;
    const char* find;
    const char* replacement;
    const char* result;
    bool changed;
    bool emptyFind;
  } cases[] = {
      {"a=b=c", "=", " ", "a b c", true, false},
      {"xx", "x", "xx", "xxxx", true, false},
      {"abc", "", "x", "abc", false, true},
      {"abc", "z", "y", "abc", false, false},
      {"aaa", "a", "a", "aaa", false, false},
      {"abab", "ab", "", "", true, false},
      {"aaaa", "aa", "a", "aa", true, false},
      {"%P%\\%P%", "%P%", "C:\\", "C:\\\\C:\\", true, false},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    // Both flags start as the opposite of what is expected, so REPLACST has to set them on its
    // early returns too.
    bool changed = !c.changed;
    bool emptyFind = !c.emptyFind;
    REPLACST(text, c.find, c.replacement, changed, emptyFind);
    EXPECT_EQ(c.result, text) << c.text;
    EXPECT_EQ(c.changed, changed) << c.text;
    EXPECT_EQ(c.emptyFind, emptyFind) << c.text;
  }
}

TEST(Replacst, FindMayBeTheTextItself) {
  std::string text = "abc";
  bool changed = false;
  bool emptyFind = true;
  // text is both the target and the search text; the result is right only if the search text is
  // not lost while text is rewritten.
  REPLACST(text, text, "x", changed, emptyFind);
  EXPECT_EQ("x", text);
  EXPECT_TRUE(changed);
}

// Includes both ends of the 16-bit range; -32768 has no positive counterpart in 16 bits.
TEST(IntToText, DecimalForm) {
  const struct {
    int n;
    const char* text;
  } cases[] = {{0, "0"},           {-7, "-7"}, {25, "25"},  {32767, "32767"},
               {-32768, "-32768"}, {-1, "-1"}, {100, "100"}};
  for (const auto& c : cases) EXPECT_EQ(c.text, intToText(c.n)) << c.n;
}

TEST(TranslateInPlace, MapsEveryByte) {
  std::string table(256, '\0');
  // Each byte maps to 255 minus itself, so A (0x41) becomes 0xBE.
  for (int i = 0; i < 256; ++i) table[static_cast<size_t>(i)] = static_cast<char>(255 - i);
  // The literal is split because A is a hex digit and would be read as part of the escape before
  // it. The length is given because the text begins with a zero byte.
  std::string text(
      "\x00\x01\xFF"
      "A",
      4);
  translateInPlace(text, table);
  EXPECT_EQ(std::string("\xFF\xFE\x00\xBE", 4), text);
}

TEST(ReverseInPlace, ReversesBytes) {
  const struct {
    const char* text;
    const char* reversed;
  } cases[] = {{"", ""}, {"a", "a"}, {"ab", "ba"}, {"abc", "cba"}, {"abcd", "dcba"}};
  for (const auto& c : cases) {
    std::string text = c.text;
    reverseInPlace(text);
    EXPECT_EQ(c.reversed, text);
  }
}

// The bytes are written as code page 850 codes, so the result does not depend on the encoding of
// the source.
TEST(UpperCase, LettersAndAccentedLetters) {
  EXPECT_EQ("ABC XYZ {}", upperCase("abc xyz {}"));
  // é -> É, ä -> Ä, ñ -> Ñ; ÿ and ß have no upper-case form in code page 850.
  EXPECT_EQ("\x90\x8E\xA5\x98\xE1", upperCase("\x82\x84\xA4\x98\xE1"));
}

}  // namespace
}  // namespace scrivel
