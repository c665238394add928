#include "scrivel/platform/dos_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "scrivel/platform/dos_fs.h"
#include "scrivel/platform/dos_view_testing.h"
#include "scrivel/platform/host_files.h"

namespace scrivel::platform {
namespace {

using testing_support::DosViewFixture;

std::vector<std::string> linesOf(const std::string& dosName) {
  std::vector<std::string> lines;
  openForInput(1, dosName);
  std::string line;
  while (readLine(1, line)) lines.push_back(line);
  closeFile(1);
  return lines;
}

TEST(DosFile, ReadLineEndsAtCrLfCrOrLf) {
  DosViewFixture drive;
  const struct {
    std::string content;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\nc", {"a", "b", "c"}},
      {"a\n\r\nb\r\r", {"a", "", "b", ""}},
      {"\n", {""}},
      {"last without end", {"last without end"}},
      {std::string("nul\0byte\n", 9), {std::string("nul\0byte", 8)}},
      // The first byte 26 ends the text, wherever it stands.
      {"a\r\nb\r\n\x1a", {"a", "b"}},
      {"a\r\nb\x1a\r\nhidden\r\n", {"a", "b"}},
      {"\x1a"
       "after\n",
       {}},
      {"a\n\n\x1a\x1a"
       "b\n",
       {"a", ""}},
      {"a\r\x1a\n", {"a"}},
  };
  for (const auto& c : cases) {
    drive.write("work/t.txt", c.content);
    resetDosView();
    EXPECT_EQ(c.lines, linesOf("T.TXT")) << c.content;
  }
}

TEST(DosFile, LongLinesAndCrLfAcrossBlocks) {
  DosViewFixture drive;
  // Line ends placed around every power of two up to beyond the buffer.
  std::string content;
  std::vector<std::string> expected;
  for (size_t length : {100000ul, 262143ul, 1ul, 300000ul}) {
    expected.push_back(std::string(length, 'x'));
    content += expected.back() + "\r\n";
  }
  for (size_t shift = 0; shift < 4; ++shift) {
    drive.write("work/t.txt", std::string(shift, 'y') + content);
    resetDosView();
    std::vector<std::string> lines = linesOf("T.TXT");
    ASSERT_EQ(expected.size(), lines.size());
    EXPECT_EQ(std::string(shift, 'y') + expected[0], lines[0]);
    for (size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(expected[i], lines[i]) << shift;
  }
}

TEST(DosFile, EndOfFileMarkAcrossBlocksAndForBytes) {
  DosViewFixture drive;
  // The mark as the first byte of the second buffer block, after a line
  // that began in the first one.
  const std::string longLine(262142, 'x');
  drive.write("work/t.txt", "a\n" + longLine + "\x1a" + "tail\n");
  resetDosView();
  EXPECT_EQ((std::vector<std::string>{"a", longLine}), linesOf("T.TXT"));
  // Binary reads see every byte; a line read after the mark stays at the end.
  openForInput(7, "T.TXT");
  EXPECT_EQ(2 + longLine.size() + 6, readBytes(7, 1 << 20).size());
  closeFile(7);
  drive.write("work/m.txt",
              "one\x1a"
              "two\n");
  resetDosView();
  openForInput(40, "M.TXT");
  std::string line;
  EXPECT_TRUE(readLine(40, line));
  EXPECT_EQ("one", line);
  EXPECT_FALSE(readLine(40, line));
  EXPECT_FALSE(readLine(40, line));
  EXPECT_EQ("", line);
  closeFile(40);
  EXPECT_FALSE(fileIsOpen(40));
}

TEST(DosFile, ReadBytesInPieces) {
  DosViewFixture drive;
  std::string content;
  for (int i = 0; i < 700000; ++i) content += static_cast<char>(i * 7);
  drive.write("work/big.bin", content);
  openForInput(1, "BIG.BIN");
  EXPECT_EQ(700000, fileLength(1));
  EXPECT_EQ(drive.host("work/big.bin").string(), hostPathOfFile(1));
  std::string back;
  for (;;) {
    const std::string piece = readBytes(1, 6000);
    back += piece;
    if (piece.size() < 6000) break;
  }
  closeFile(1);
  EXPECT_EQ(content, back);
  EXPECT_EQ("", hostPathOfFile(1));
}

// The comparison made while an output is written from an input, against
// the comparison of the finished files, for outputs that run behind the
// input, ahead of it, and differ at the first, the last or no byte, in
// pieces that cross the read buffer's edges.
TEST(DosFile, ComparisonWhileWritingAgreesWithTheFiles) {
  DosViewFixture drive;
  std::string big;
  for (int i = 0; i < 600000; ++i) big += static_cast<char>('a' + i % 23);
  std::string bigLastChanged = big;
  bigLastChanged.back() = 'Z';
  const struct {
    std::string input;
    std::string output;
    bool ignoreMark;
  } cases[] = {
      {"same\r\n", "same\r\n", false},
      {"same\r\n", "same\n", false},
      {"abc", "abd", false},
      {"abc", "ab", false},
      {"ab", "abc", false},
      {"xbc", "abc", false},
      {"text\x1a", "text", true},
      {"text", "text\x1a", true},
      {"text\x1a", "text", false},
      {"text\x1a", "text\x1a", true},
      {"text\x1a\x1a", "text", true},
      {"\x1a", "", true},
      {big, big, false},
      {big, bigLastChanged, false},
      {big + "\x1a", big, true},
      {big, big.substr(0, big.size() - 1), false},
  };
  for (const auto& c : cases) {
    drive.write("work/in.txt", c.input);
    resetDosView();
    openForInput(1, "IN.TXT");
    openForOutput(2, "OUT.TXT");
    compareWhileWriting(1, 2);
    // The output written in uneven pieces as the input is read: sometimes
    // before the bytes it matches are read, sometimes long after.
    size_t written = 0;
    std::string piece;
    do {
      piece = readBytes(1, 7001);
      const size_t upTo = std::min(c.output.size(), written + piece.size() + 3);
      writeBytes(2, c.output.substr(written, upTo - written));
      written = upTo;
    } while (!piece.empty());
    writeBytes(2, c.output.substr(written));
    closeFile(1);
    closeFile(2);
    const ContentMatch expected = sameFileContent(drive.host("work/in.txt").string(),
                                                  drive.host("work/out.txt").string(), c.ignoreMark)
                                      ? ContentMatch::kSame
                                      : ContentMatch::kDifferent;
    EXPECT_EQ(expected, comparedContent(c.ignoreMark))
        << c.input.size() << " " << c.output.size() << " " << c.input.substr(0, 12);
  }
  // An input not read to its end cannot be told apart from the files.
  drive.write("work/in.txt", big);
  resetDosView();
  openForInput(1, "IN.TXT");
  openForOutput(2, "OUT.TXT");
  compareWhileWriting(1, 2);
  writeBytes(2, readBytes(1, 1000));
  closeFile(1);
  closeFile(2);
  EXPECT_EQ(ContentMatch::kUnknown, comparedContent(false));
  // The watch ended: nothing is compared without a new one.
  EXPECT_EQ(ContentMatch::kUnknown, comparedContent(false));
}

TEST(DosFile, WritesManySmallRecordsAndLargeBlocks) {
  DosViewFixture drive;
  openForOutput(2, "OUT.TXT");
  std::string expected;
  for (int i = 0; i < 100000; ++i) {
    const std::string record = std::to_string(i) + "\r\n";
    writeBytes(2, record);
    expected += record;
  }
  const std::string block(600000, 'b');
  writeBytes(2, block);
  expected += block;
  EXPECT_EQ(static_cast<int64_t>(expected.size()), fileLength(2));
  closeFile(2);
  EXPECT_EQ(expected, drive.read("work/out.txt"));
}

TEST(DosFile, OutputEmptiesAndAppendKeeps) {
  DosViewFixture drive;
  drive.write("work/Keep.Txt", "old\r\n");
  openForAppend(3, "KEEP.TXT");
  writeBytes(3, "more\r\n");
  closeFile(3);
  EXPECT_EQ("old\r\nmore\r\n", drive.read("work/Keep.Txt"));
  openForOutput(2, "keep.txt");
  writeBytes(2, "new");
  closeAllFiles();
  EXPECT_EQ("new", drive.read("work/Keep.Txt"));
  openForAppend(3, "REPORT.LOG");
  writeBytes(3, "r");
  closeFile(3);
  EXPECT_EQ("r", drive.read("work/report.log"));
  // Created by the layer: reachable at once.
  EXPECT_EQ(std::vector<std::string>{"r"}, linesOf("REPORT.LOG"));
}

// Writes more than the file-size limit allows; returns only when the write
// error went unnoticed.
void writeUnderFileSizeLimit() {
  ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit {};
  limit.rlim_cur = limit.rlim_max = 1000;
  ::setrlimit(RLIMIT_FSIZE, &limit);
  openForOutput(2, "FULL.TXT");
  writeBytes(2, std::string(5000, 'x'));
  closeFile(2);
  std::_Exit(0);
}

TEST(DosFile, LongHostNameTypedInFullIsWritten) {
  DosViewFixture drive;
  drive.write("work/very_long_output_other.txt", "old");
  resetDosView();
  ASSERT_EQ("VERY_LON.TXT", dosNameOfTypedHostName("C:\\WORK\\", "VERY_LONG_OUTPUT_OTHER.TXT"));
  openForOutput(2, "VERY_LON.TXT");
  writeBytes(2, "new");
  closeFile(2);
  EXPECT_EQ("new", drive.read("work/very_long_output_other.txt"));
}

TEST(DosFileDeathTest, UnanticipatedErrorsEndTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  DosViewFixture drive;
  ::mkfifo(drive.host("work/pipe.txt").c_str(), 0600);
  drive.makeDirectory("work/dir.txt");
  resetDosView();
  EXPECT_EXIT(openForInput(1, "MISSING.TXT"), ::testing::ExitedWithCode(255), "");
  EXPECT_EXIT(openForInput(1, "PIPE.TXT"), ::testing::ExitedWithCode(255), "");
  EXPECT_EXIT(openForInput(1, "DIR.TXT"), ::testing::ExitedWithCode(255), "");
  EXPECT_EXIT(openForOutput(2, "PIPE.TXT"), ::testing::ExitedWithCode(255), "");
  EXPECT_EXIT(openForOutput(3, "NODIR\\REPORT.TXT"), ::testing::ExitedWithCode(255), "");
  // A name with nothing before its dot is no file's name: nothing is made.
  EXPECT_EXIT(openForOutput(2, "C:\\WORK\\.TXT"), ::testing::ExitedWithCode(255), "");
  EXPECT_FALSE(drive.exists("work/txt"));
  // A name that is only the cut form of another file's long host name: that
  // file is neither emptied nor appended to, nor taken for a new file.
  drive.write("work/very_long_output_other.txt", "precious");
  drive.write("work/a.txt.orig", "precious");
  resetDosView();
  EXPECT_EXIT(openForOutput(2, "C:\\WORK\\VERY_LON.TXT"), ::testing::ExitedWithCode(255), "");
  EXPECT_EXIT(openForAppend(3, "A.TXT"), ::testing::ExitedWithCode(255), "");
  EXPECT_EQ("precious", drive.read("work/very_long_output_other.txt"));
  EXPECT_EQ("precious", drive.read("work/a.txt.orig"));
  // A read-only file is neither emptied nor appended to, whoever runs this.
  drive.write("work/locked.txt", "precious");
  std::filesystem::permissions(drive.host("work/locked.txt"), std::filesystem::perms::owner_read);
  resetDosView();
  EXPECT_EXIT(openForOutput(2, "LOCKED.TXT"), ::testing::ExitedWithCode(255), "");
  EXPECT_EXIT(openForAppend(3, "LOCKED.TXT"), ::testing::ExitedWithCode(255), "");
  EXPECT_EQ("precious", drive.read("work/locked.txt"));
  // A full disk (here a file-size limit) is a write error, not a short file.
  EXPECT_EXIT(writeUnderFileSizeLimit(), ::testing::ExitedWithCode(255), "");
}

}  // namespace
}  // namespace scrivel::platform
