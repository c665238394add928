/*
 * Checks the code page 850 conversions, the screen glyphs and upper-casing with GoogleTest. One
 * test sends all 256 codes to UTF-8 and back, which ties the two directions together without
 * listing characters. The others compare tables of chosen inputs with fixed results, covering
 * control codes, malformed UTF-8 and letters without an upper-case form.
 */
#include "scrivel/text/cp850.h"

#include <gtest/gtest.h>

namespace scrivel {
namespace {

// Passes only if no two codes share a Unicode character and control codes are not replaced by
// their glyphs. Code 0 takes part too, as std::string holds it like any other byte.
TEST(Cp850, EveryCodeSurvivesTheRoundTrip) {
  std::string all;
  for (int code = 0; code < 256; ++code) all += static_cast<char>(code);
  bool lossless = false;
  EXPECT_EQ(all, utf8ToCp850(cp850ToUtf8(all), lossless));
  EXPECT_TRUE(lossless);
}

TEST(Cp850, KnownCharacters) {
  const struct {
    uint8_t code;
    char32_t unicode;
    char32_t glyph;
  } cases[] = {
      {0x41, U'A', U'A'},     {0x0D, 0x000D, 0x266A}, {0x01, 0x0001, 0x263A},
      {0x07, 0x0007, 0x2022}, {0x7F, 0x007F, 0x2302}, {0x00, 0x0000, U' '},
      {0x82, 0x00E9, 0x00E9}, {0x9F, 0x0192, 0x0192}, {0xB3, 0x2502, 0x2502},
      {0xD5, 0x0131, 0x0131}, {0xE1, 0x00DF, 0x00DF}, {0xFF, 0x00A0, 0x00A0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.unicode, cp850ToUnicode(c.code)) << int{c.code};
    EXPECT_EQ(c.glyph, cp850GlyphToUnicode(c.code)) << int{c.code};
  }
  EXPECT_EQ("caf\xC3\xA9 \xE2\x94\x82", cp850ToUtf8("caf\x82 \xB3"));
}

// Some literals are split because a hexadecimal escape takes in every hex digit that follows:
// "\xFF" joined to "b" would read as one escape.
TEST(Cp850, CharactersOutsideTheCodePageAreLeftOut) {
  const struct {
    const char* utf8;
    const char* cp850;
    bool lossless;
  } cases[] = {
      {"plain", "plain", true},
      {"\xE2\x82\xAC"
       "5",
       "5", false},  // euro sign
      {"\xE6\x97\xA5"
       "x",
       "x", false},  // a CJK letter
      {"a\xFF"
       "b",
       "ab", false},                      // invalid byte
      {"a\xC3", "a", false},              // cut sequence
      {"\xC0\xAF", "", false},            // overlong form of "/"
      {"\xF0\x9F\x98\x80!", "!", false},  // outside the BMP
  };
  for (const auto& c : cases) {
    // Starts at the opposite of the expected value, so a call that left lossless unset would fail.
    bool lossless = !c.lossless;
    EXPECT_EQ(c.cp850, utf8ToCp850(c.utf8, lossless)) << c.utf8;
    EXPECT_EQ(c.lossless, lossless) << c.utf8;
  }
}

TEST(Cp850, UpperCase) {
  const struct {
    uint8_t lower;
    uint8_t upper;
  } cases[] = {
      {'a', 'A'},   {'z', 'Z'},   {'A', 'A'},   {'{', '{'},   {0x81, 0x9A}, {0x82, 0x90},
      {0x84, 0x8E}, {0x87, 0x80}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5}, {0xC6, 0xC7},
      {0xE4, 0xE5}, {0xEC, 0xED}, {0x98, 0x98}, {0xE1, 0xE1}, {0x90, 0x90}, {0xB3, 0xB3},
  };
  for (const auto& c : cases) EXPECT_EQ(c.upper, upperCase850(c.lower)) << int{c.lower};
  // Only lower-case letters change.
  for (int code = 0; code < 256; ++code) {
    const uint8_t upper = upperCase850(static_cast<uint8_t>(code));
    // A changed code must already be upper case, so converting it again gives the same code.
    if (upper != code) {
      EXPECT_EQ(upper, upperCase850(upper));
    }
  }
}

}  // namespace
}  // namespace scrivel
