/*
 * Checks decodeKey on byte strings written out in the tests, without a terminal. Tests of whole
 * input go through allKeys, which decodes with complete true and cuts off the bytes used until
 * none are left. The others call decodeKey directly, mostly with complete false, to see the count
 * returned and whether key was left alone. Expected function and cursor keys are built by ext.
 */
#include "scrivel/platform/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace scrivel::platform {
namespace {

// The zero byte is made by count, since a string built from the literal "\0" would be empty.
std::string ext(int code) {
  return std::string(1, '\0') + static_cast<char>(code);
}

// Every key of bytes, decoded as complete input.
std::vector<std::string> allKeys(std::string bytes) {
  std::vector<std::string> keys;
  std::string key;
  // With complete true at least one byte of any non-empty input is used, so 0 comes only when
  // bytes is empty and the loop ends.
  while (size_t used = decodeKey(bytes, true, key)) {
    keys.push_back(key);
    bytes.erase(0, used);
  }
  return keys;
}

TEST(KeyDecoder, SequencesOfFunctionAndCursorKeys) {
  struct Case {
    std::string bytes;
    std::string key;
  };
  // The number picks the key before a '~': 21 gives 59 + 5 + 21 - 17 = 68. In "1;5A" the 5 after
  // the semicolon is dropped and the letter alone gives 72.
  const std::vector<Case> cases = {
      {"\x1b[A", ext(72)},    {"\x1b[B", ext(80)},    {"\x1b[C", ext(77)},    {"\x1b[D", ext(75)},
      {"\x1bOA", ext(72)},    {"\x1b[H", ext(71)},    {"\x1b[F", ext(79)},    {"\x1b[1~", ext(71)},
      {"\x1b[4~", ext(79)},   {"\x1b[2~", ext(82)},   {"\x1b[3~", ext(83)},   {"\x1b[5~", ext(73)},
      {"\x1b[6~", ext(81)},   {"\x1bOP", ext(59)},    {"\x1bOS", ext(62)},    {"\x1b[15~", ext(63)},
      {"\x1b[21~", ext(68)},  {"\x1b[23~", ext(133)}, {"\x1b[24~", ext(134)}, {"\x1b[[A", ext(59)},
      {"\x1b[1;5A", ext(72)}, {"\x1b[3;2~", ext(83)}, {"\x1b[Z", ext(15)},    {"\x1b[99~", ext(0)},
      {"\x1b[200~", ext(0)},
  };
  for (const Case& c : cases) {
    std::string key;
    // Even with complete false a finished sequence must be taken whole, without waiting for more.
    EXPECT_EQ(c.bytes.size(), decodeKey(c.bytes, false, key)) << c.bytes.substr(1);
    EXPECT_EQ(c.key, key) << c.bytes.substr(1);
  }
}

TEST(KeyDecoder, PlainBytesAreKeys) {
  EXPECT_EQ((std::vector<std::string>{"a", "\r", "\b", "\b", std::string(1, '\x82')}),
            allKeys("a\r\x7f\b\x82"));
}

TEST(KeyDecoder, ALoneEscapeWaitsForMoreUntilTheInputIsComplete) {
  std::string key = "unchanged";
  EXPECT_EQ(0u, decodeKey("\x1b", false, key));
  EXPECT_EQ(0u, decodeKey("\x1b[", false, key));
  EXPECT_EQ(0u, decodeKey("\x1b[1;", false, key));
  // Empty input gives 0 even when complete, which is what ends allKeys.
  EXPECT_EQ(0u, decodeKey("", true, key));
  EXPECT_EQ("unchanged", key);
  EXPECT_EQ(1u, decodeKey("\x1b", true, key));
  EXPECT_EQ("\x1b", key);
}

TEST(KeyDecoder, EscapeFollowedByAnOrdinaryKeyIsTwoKeys) {
  EXPECT_EQ((std::vector<std::string>{"\x1b", "x"}), allKeys("\x1bx"));
  EXPECT_EQ((std::vector<std::string>{"\x1b", "\x1b"}), allKeys("\x1b\x1b"));
  // The second Escape is neither '[' nor 'O', so the first stands alone and the second starts the
  // cursor key.
  EXPECT_EQ((std::vector<std::string>{"\x1b", ext(72)}), allKeys("\x1b\x1b[A"));
}

TEST(KeyDecoder, AnUnfinishedSequenceIsOneUnknownExtendedKey) {
  EXPECT_EQ((std::vector<std::string>{ext(0)}), allKeys("\x1b[1;"));
  // A byte that cannot belong to a sequence ends it and is a key of its own.
  EXPECT_EQ((std::vector<std::string>{ext(0), "\x01", "a"}), allKeys("\x1b[\x01"
                                                                     "a"));
}

TEST(KeyDecoder, ACharacterTypedAsUtf8IsOneKeyInCodePage850) {
  // e acute is 82h, the pound sign 9Ch, the full block DBh; the euro sign is
  // not in code page 850.
  EXPECT_EQ((std::vector<std::string>{"\x82", "y", "\x9c", "\xdb", ext(0), "n"}),
            allKeys("\xc3\xa9y\xc2\xa3\xe2\x96\x88\xe2\x82\xacn"));
  std::string key = "unchanged";
  EXPECT_EQ(0u, decodeKey("\xc3", false, key));
  EXPECT_EQ(0u, decodeKey("\xe2\x96", false, key));
  EXPECT_EQ("unchanged", key);
  // Not UTF-8: every byte a key of its own.
  EXPECT_EQ((std::vector<std::string>{"\xc3", "\xe2", "\x96", "a", "\xc0", "\x80"}),
            allKeys("\xc3\xe2\x96"
                    "a\xc0\x80"));
}

TEST(KeyDecoder, SeveralKeysInOneRead) {
  EXPECT_EQ((std::vector<std::string>{ext(72), "y", ext(80), "\x1b"}),
            allKeys("\x1b[Ay\x1bOB\x1b"));
}

}  // namespace
}  // namespace scrivel::platform
