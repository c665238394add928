/*
 * Runs binaryReason and looksBinary over tables of short heads held in memory; no file and no
 * standard input is read. The first two tables fix the yes or no answer, once for raw bytes and
 * once with decodesWide, and the last one fixes the wording and the offset of the reason. Heads
 * that lie exactly at kSniffLength show that nothing past that length counts.
 */
#include "scrivel/files/binary_sniff.h"

#include <gtest/gtest.h>

#include <string>

namespace scrivel {
namespace {

// A head with NUL bytes in it needs an explicit length or an s literal: made from a plain literal,
// the string would end at its first NUL.
struct SniffCase {
  const char* what;
  std::string head;
  bool binary;
};

TEST(BinarySniff, NulBytesAndWideByteOrderMarksMarkBinaries) {
  // Exactly 32768 bytes, so text.substr(1) plus a NUL has it at offset 32767, the last one looked
  // at, while text plus a NUL has it at 32768, one too far.
  const std::string text(kSniffLength, 'a');
  // Some literals are split after a hex escape because the next letter is a hex digit too: "\xFEa"
  // would be read as one escape.
  const SniffCase cases[] = {
      {"empty", "", false},
      {"plain text", "line\r\nline\r\n", false},
      {"UTF-8 with its mark",
       "\xEF\xBB\xBF"
       "Caf\xC3\xA9\r\n",
       false},
      {"code 26 and control codes", "a\x1A\x07\x1B\r\n", false},
      {"a NUL", std::string("ab\0cd", 5), true},
      {"an ELF header",
       std::string("\x7F"
                   "ELF\x02\x01\x01\0",
                   8),
       true},
      {"UTF-16 little-endian mark",
       "\xFF\xFE"
       "a",
       true},
      {"UTF-16 big-endian mark",
       "\xFE\xFF"
       "a",
       true},
      {"UTF-32 little-endian mark", std::string("\xFF\xFE\0\0", 4), true},
      {"UTF-32 big-endian mark", std::string("\0\0\xFE\xFF", 4), true},
      {"a mark later in the text",
       "a\xFF\xFE"
       "b",
       false},
      {"a NUL at the last byte looked at", text.substr(1) + std::string(1, '\0'), true},
      {"a NUL past the bytes looked at", text + std::string(1, '\0'), false},
  };
  for (const SniffCase& c : cases) EXPECT_EQ(c.binary, looksBinary(c.head, false)) << c.what;
}

TEST(BinarySniff, DecodedWideTextIsBinaryOnlyForANulInIt) {
  using std::string_literals::operator""s;
  // The mark takes 2 bytes and each round adds 2, so the loop stops at exactly 32768 bytes, after
  // 16383 letters. The "\0\0" added in the last row is then a whole character just past the limit.
  std::string longText = "\xFF\xFE"s;
  while (longText.size() < kSniffLength) longText += "a\0"s;
  // Without a mark the bytes are judged as they stand, so the NUL at offset 1 of "a\0b\0" makes it
  // binary. A lone surrogate (00 DC) does not, since only U+0000 counts here.
  const SniffCase cases[] = {
      {"UTF-16LE text",
       "\xFF\xFE"
       "a\0\r\0\n\0"s,
       false},
      {"UTF-16BE text", "\xFE\xFF\0a\0\n"s, false},
      {"UTF-32LE text", "\xFF\xFE\0\0a\0\0\0"s, false},
      {"UTF-32BE text", "\0\0\xFE\xFF\0\0\0a"s, false},
      {"a mark alone", "\xFF\xFE"s, false},
      {"a U+0000 in UTF-16LE text",
       "\xFF\xFE"
       "a\0\0\0b\0"s,
       true},
      {"a U+0000 in UTF-32BE text", "\0\0\xFE\xFF\0\0\0\0"s, true},
      {"UTF-16 without a mark", "a\0b\0"s, true},
      {"a fault: the conversion tells of it",
       "\xFF\xFE\x00\xDC"
       "a\0"s,
       false},
      {"a U+0000 past the bytes looked at", longText + "\0\0"s, false},
  };
  for (const SniffCase& c : cases) EXPECT_EQ(c.binary, looksBinary(c.head, true)) << c.what;
}

TEST(BinarySniff, TheReasonNamesWhatMadeTheFileBinary) {
  const std::string text(kSniffLength, 'a');
  const struct {
    std::string head;
    std::string reason;
  } cases[] = {
      {"plain text\r\n", ""},
      {std::string("\0", 1), "a NUL byte at offset 0"},
      {std::string("\x7F"
                   "ELF\x02\x01\x01\0",
                   8),
       "a NUL byte at offset 7"},
      {text.substr(1) + std::string(1, '\0'), "a NUL byte at offset 32767"},
      {text + std::string(1, '\0'), ""},
      // A mark comes first, whatever NUL follows it.
      {std::string("\xFF\xFE"
                   "a\0",
                   4),
       "a UTF-16 byte-order mark"},
      {std::string("\xFE\xFF\0a", 4), "a UTF-16 byte-order mark"},
      {std::string("\xFF\xFE\0\0", 4), "a UTF-32 byte-order mark"},
      {std::string("\0\0\xFE\xFF", 4), "a UTF-32 byte-order mark"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.reason, binaryReason(c.head, false)) << c.reason;
    // Keeps the two functions in step: looksBinary is true exactly where a reason is given.
    EXPECT_EQ(!c.reason.empty(), looksBinary(c.head, false)) << c.reason;
  }
  // Decoded, a marked head is binary only for a NUL character, at its
  // offset in the decoded text.
  EXPECT_EQ("", binaryReason(std::string("\xFF\xFE"
                                         "a\0\r\0\n\0",
                                         8),
                             true));
  // The units are 61 00, 00 00 and 62 00, so the NUL is character 1 of the decoded text, though
  // its bytes start at offset 4 of the head.
  EXPECT_EQ("a NUL character at offset 1", binaryReason(std::string("\xFF\xFE"
                                                                    "a\0\0\0b\0",
                                                                    8),
                                                        true));
}

}  // namespace
}  // namespace scrivel
