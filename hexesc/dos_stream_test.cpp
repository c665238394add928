#include "hexesc/dos_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace hexesc {
namespace {

std::string read_all(InStream& in) {
  std::string got;
  const unsigned char* data = nullptr;
  std::size_t size = 0;
  while (in.next_block(data, size)) {
    EXPECT_GT(size, 0u);
    got.append(reinterpret_cast<const char*>(data), size);
  }
  return got;
}

struct Case {
  std::string input;
  std::string expected;
};

TEST(InStream, TextDropsEveryCrAndEndsAtTheFirstEndOfFileMark) {
  const std::vector<Case> cases = {
      {"a\r\nb\rc\n", "a\nbc\n"},
      {"\r\r\r\r\r\r\r\r\r\r", ""},          // a whole slice of CRs
      {"abcdef\r\r\rghi", "abcdefghi"},      // CRs across slice ends
      {"abc\x1A" "def", "abc"},
      {"abcdefghij\x1A\x1A" "x", "abcdefghij"},
      {"\x1A" "abc", ""},
      {std::string("\xFF\x00\xFE", 3), std::string("\xFF\x00\xFE", 3)},
  };
  for (const auto& c : cases) {
    InStream in(c.input, StreamMode::TEXT);
    EXPECT_EQ(c.expected, read_all(in)) << c.input;
    EXPECT_FALSE(in.failed());
  }
}

TEST(InStream, BinaryKeepsEveryByte) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  InStream in(all + all, StreamMode::BINARY);
  EXPECT_EQ(all + all, read_all(in));
}

TEST(InStream, ReadErrorEndsTheInputAndIsReported) {
  int fd = ::open(".", O_RDONLY);  // reading a directory fails with EISDIR
  ASSERT_GE(fd, 0);
  InStream in(fd, StreamMode::TEXT);
  EXPECT_EQ("", read_all(in));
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
    std::string block;
    {
      OutStream out(&block, StreamMode::TEXT);
      out.write(reinterpret_cast<const unsigned char*>(c.input.data()), c.input.size());
      EXPECT_TRUE(out.close());
    }
    EXPECT_EQ(expected, block) << c.input;
    std::string bytewise;
    {
      OutStream out(&bytewise, StreamMode::TEXT);
      for (unsigned char b : c.input) out.put(b);
      EXPECT_TRUE(out.close());
    }
    EXPECT_EQ(expected, bytewise) << c.input;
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
