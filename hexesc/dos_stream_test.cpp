/*
 * Checks the input streams on byte strings held in memory and the output streams on a string sink,
 * in two ways: tables of chosen cases, and random text compared with a plain byte-by-byte model of
 * the mode. Blocks are joined into one string before comparing, so the results do not depend on
 * where blocks end, while the slice size moves those ends across CRs, CR LF pairs and marks. Two
 * tests use real descriptors instead, to provoke a read error and a write error. The random seeds
 * are fixed, so a failing round can be repeated.
 */
#include "hexesc/dos_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <string>
#include <vector>

namespace hexesc {
namespace {

std::string read_all(InStream& in) {
  std::string got;
  const unsigned char* data = nullptr;
  std::size_t size = 0;
  while (in.next_block(data, size)) {
    // A block that is empty would break the promise of next_block(); this reports it and goes on
    // reading.
    EXPECT_GT(size, 0u);
    got.append(reinterpret_cast<const char*>(data), size);
  }
  return got;
}

// The tables fill this by position, input first. A row with a zero byte must give std::string its
// length, or the literal would end there.
struct Case {
  std::string input;
  std::string expected;
};

TEST(InStream, TextDropsEveryCrAndEndsAtTheFirstEndOfFileMark) {
  // Literals are split after \x1A where a hex digit follows: "\x1Adef" in one piece would be read
  // as a single, longer escape.
  const std::vector<Case> cases = {
      {"a\r\nb\rc\n", "a\nbc\n"},
      {"\r\r\r\r\r\r\r\r\r\r", ""},      // a whole slice of CRs
      {"abcdef\r\r\rghi", "abcdefghi"},  // CRs across slice ends
      {"abc\x1A"
       "def",
       "abc"},
      {"abcdefghij\x1A\x1A"
       "x",
       "abcdefghij"},
      {"\x1A"
       "abc",
       ""},
      {std::string("\xFF\x00\xFE", 3), std::string("\xFF\x00\xFE", 3)},
  };
  for (const auto& c : cases) {
    // Slice 7 spreads the longer rows over several reads, so the mark at index 10 comes in the
    // second; 4096 takes any row in one.
    for (std::size_t slice : {std::size_t{7}, std::size_t{4096}}) {
      InStream in(c.input, StreamMode::TEXT, slice);
      EXPECT_EQ(c.expected, read_all(in)) << c.input;
      EXPECT_FALSE(in.failed());
    }
  }
}

// Random bytes with many CRs, LFs and end-of-file marks, for the word-wise
// paths: compared with the plain definitions.
std::string random_text(std::mt19937& rng, std::size_t length) {
  // CRs and LFs only, in equal number; a test that wants a mark inserts it afterwards.
  const std::string special = "\r\r\n\n\r\n";
  std::string text;
  for (std::size_t i = 0; i < length; ++i)
    text += rng() % 4 == 0 ? special[rng() % special.size()] : static_cast<char>('a' + rng() % 26);
  return text;
}

TEST(InStream, TextMatchesItsDefinitionOnRandomInput) {
  std::mt19937 rng(99);
  for (int round = 0; round < 200; ++round) {
    std::string input = random_text(rng, rng() % 3000);
    // Adding 1 lets the mark also land after the last byte, and keeps the modulus from being zero
    // for an empty input.
    if (round % 3 == 0) input.insert(rng() % (input.size() + 1), 1, '\x1A');
    // Without a mark find() gives npos, and substr() then keeps the whole input.
    std::string expected = input.substr(0, input.find('\x1A'));
    std::erase(expected, '\r');
    InStream in(input, StreamMode::TEXT, 1 + rng() % 2048);
    ASSERT_EQ(expected, read_all(in)) << round;
  }
}

/// What a CRLF_AS_LF stream hands out for input: every CR LF read as LF.
std::string crlf_as_lf(const std::string& input) {
  std::string expected;
  // The size check comes before the look at the next byte. Of "\r\r\n" the first CR stays, as a CR
  // follows it, and the second goes, leaving "\r\n".
  for (std::size_t i = 0; i < input.size(); ++i)
    if (input[i] != '\r' || i + 1 == input.size() || input[i + 1] != '\n') expected += input[i];
  return expected;
}

TEST(InStream, CrlfAsLfDropsOnlyTheCrOfEachCrLf) {
  const std::vector<Case> cases = {
      {"a\r\nb\r\n", "a\nb\n"},
      {"lone\rcr\n", "lone\rcr\n"},
      {"cr cr lf\r\r\n", "cr cr lf\r\n"},
      {"last\r", "last\r"},
      {"\r", "\r"},
      {"\r\r\r\r\r\r\r\n", "\r\r\r\r\r\r\n"},  // CRs across slice ends
      {"x\x1Ay\r\n\x1A", "x\x1Ay\n\x1A"},      // a 26 is data
      {"", ""},
  };
  for (const auto& c : cases) {
    // Slice 1 parts every CR from its LF. Slice 7 does so for the row of seven CRs and an LF,
    // where the LF comes alone in the second read.
    for (std::size_t slice : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{4096}}) {
      InStream in(c.input, StreamMode::CRLF_AS_LF, slice);
      EXPECT_EQ(c.expected, read_all(in)) << ::testing::PrintToString(c.input) << ", " << slice;
      EXPECT_FALSE(in.failed());
      EXPECT_FALSE(in.data_after_mark());
    }
  }
}

TEST(InStream, CrlfAsLfMatchesItsDefinitionOnRandomInput) {
  // Long slices for the loop that takes sixteen bytes at a time, short
  // ones for the CR held back at the end of a block; the raw blocks are
  // the same bytes.
  std::mt19937 rng(41);
  for (int round = 0; round < 200; ++round) {
    std::string input = random_text(rng, rng() % 3000);
    if (round % 3 == 0) input.insert(rng() % (input.size() + 1), 1, '\x1A');
    const std::size_t slice = round % 2 == 0 ? 1 + rng() % 2048 : 1 + rng() % 20;
    InStream in(input, StreamMode::CRLF_AS_LF, slice);
    ASSERT_EQ(crlf_as_lf(input), read_all(in)) << round;
    // A second stream over the same input, since the first has been read to its end.
    InStream raw(input, StreamMode::CRLF_AS_LF, slice);
    std::string got;
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    while (raw.next_raw_block(data, size)) got.append(reinterpret_cast<const char*>(data), size);
    ASSERT_EQ(crlf_as_lf(input), got) << round;
  }
}

TEST(InStream, BinaryKeepsEveryByte) {
  std::string all;
  // The counter is an int because an unsigned char would wrap before reaching 256 and the loop
  // would not end.
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  InStream in(all + all, StreamMode::BINARY);
  EXPECT_EQ(all + all, read_all(in));
}

TEST(InStream, ReadErrorEndsTheInputAndIsReported) {
  int fd = ::open(".", O_RDONLY);  // reading a directory fails with EISDIR
  ASSERT_GE(fd, 0);
  InStream in(fd, StreamMode::TEXT);
  EXPECT_EQ("", read_all(in));
  // The empty result alone would look like an empty file; failed() tells the two apart.
  EXPECT_TRUE(in.failed());
  EXPECT_EQ(EISDIR, in.error());
}

TEST(OutStream, TextWritesEveryLineFeedAsCrLf) {
  std::string ten_crlf;
  for (int i = 0; i < 10; ++i) ten_crlf += "\r\n";
  const std::vector<Case> cases = {
      {"a\nb\n", "a\r\nb\r\n"},
      {std::string(10, '\n'), ten_crlf},  // crosses the small test buffer
      {"no line end", "no line end"},
      {std::string(40, 'y') + "\n" + std::string(13, 'z') + "\n",
       std::string(40, 'y') + "\r\n" + std::string(13, 'z') + "\r\n"},
  };
  for (const auto& c : cases) {
    const std::string& expected = c.expected;
    // The stream keeps only the address of this string, so the string is declared outside the
    // braces and outlives it.
    std::string block;
    {
      OutStream out(&block, StreamMode::TEXT);
      out.write(reinterpret_cast<const unsigned char*>(c.input.data()), c.input.size());
      EXPECT_TRUE(out.close());
    }
    EXPECT_EQ(expected, block) << c.input;
    // The same input again through put(), which has its own handling of LF and must agree with
    // write().
    std::string bytewise;
    {
      OutStream out(&bytewise, StreamMode::TEXT);
      for (unsigned char b : c.input) out.put(b);
      EXPECT_TRUE(out.close());
    }
    EXPECT_EQ(expected, bytewise) << c.input;
  }
}

TEST(OutStream, TextMatchesItsDefinitionOnRandomInput) {
  std::mt19937 rng(17);
  for (int round = 0; round < 200; ++round) {
    std::string input = random_text(rng, rng() % 3000);
    std::string expected;
    // A CR already in the input is kept, so a CR LF there is expected as CR CR LF.
    for (char c : input) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::string got;
    OutStream out(&got, StreamMode::TEXT);
    for (std::size_t pos = 0; pos < input.size();) {
      // Pieces of 1 to 100 bytes, cut to what is left; never 0, so the loop moves on.
      std::size_t n = std::min<std::size_t>(input.size() - pos, 1 + rng() % 100);
      out.write(reinterpret_cast<const unsigned char*>(input.data() + pos), n);
      pos += n;
    }
    // Closing comes before the comparison, as bytes may still be in the buffer until then.
    ASSERT_TRUE(out.close());
    ASSERT_EQ(expected, got) << round;
  }
}

TEST(OutStream, BinaryWritesBytesUnchanged) {
  std::string input = "a\nb\r\n" + std::string(100, '\n');
  std::string got;
  OutStream out(&got, StreamMode::BINARY);
  out.write(reinterpret_cast<const unsigned char*>(input.data()), input.size());
  out.put('\n');
  EXPECT_TRUE(out.close());
  EXPECT_EQ(input + "\n", got);
}

TEST(OutStream, WriteFailureShowsAtFlushAndClose) {
  // This device can be opened for writing, but each write to it fails with ENOSPC, so the error
  // first shows when close() flushes the byte.
  int fd = ::open("/dev/full", O_WRONLY);
  if (fd < 0) GTEST_SKIP() << "no /dev/full";
  OutStream out(fd, StreamMode::BINARY);
  out.put('x');
  EXPECT_FALSE(out.failed());  // still buffered
  EXPECT_FALSE(out.close());
  EXPECT_EQ(ENOSPC, out.error());
}

}  // namespace
}  // namespace hexesc
