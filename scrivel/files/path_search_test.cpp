/*
 * Checks how the end of an executable's image is found, how logo blocks are read from behind it or
 * from a plain logo file, and how environment values reach the program. The helpers build blocks
 * byte by byte and append them to a copy of the running test program, so the ELF cases work on a
 * real header. The environment tests change process-wide state, so their fixture puts the
 * variables and the drive view back after each one.
 */
#include "scrivel/files/path_search.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>

#include "scrivel/platform/dos_fs.h"

namespace scrivel {
namespace {

// Puts the lowest byte first, so 100 in two bytes becomes 0x64 0x00. A size above 4 would shift
// the 32-bit value by its full width or more, which is undefined.
std::string littleEndian(uint32_t value, int size) {
  std::string bytes;
  for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xff);
  return bytes;
}

/// A logo block with `glyphCount` glyphs (codes 200, 201, ...; row r of
/// glyph g holds g * 16 + r) and the given text; `length` 0 = its own size.
std::string makeBlock(int glyphCount, const std::string& text, uint32_t length = 0) {
  std::string body;
  // Text length and glyph count take one byte each, so a text over 255 characters would store a
  // wrapped length.
  body += static_cast<char>(text.size());
  body += static_cast<char>(glyphCount);
  for (int g = 0; g < glyphCount; ++g) {
    body += static_cast<char>(200 + g);
    for (int r = 0; r < 16; ++r) body += static_cast<char>(g * 16 + r);
  }
  body += text;
  // The length counts its own 4 bytes as well as the body. An explicit length is written
  // unchecked, which lets a test build a block that contradicts its contents.
  if (length == 0) length = static_cast<uint32_t>(4 + body.size());
  return littleEndian(length, 4) + body;
}

/// The bytes of the running test program: a real ELF executable.
std::string ownExecutable() {
  std::ifstream in("/proc/self/exe", std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST(ImageEnd, ElfExecutableEndsAtItsLastByte) {
  const std::string exe = ownExecutable();
  // An unreadable executable would give an empty string; stopping here keeps that from showing up
  // as a wrong image end.
  ASSERT_GT(exe.size(), 64u);
  EXPECT_EQ(static_cast<int64_t>(exe.size()), imageEnd(exe));
  // Appended bytes are not part of the image.
  EXPECT_EQ(static_cast<int64_t>(exe.size()), imageEnd(exe + makeBlock(1, "x")));
}

// The page count includes the partly filled last page: 3 pages with 100 bytes in the last give
// 1124, and 3 pages with a 0 there give 1536.
TEST(ImageEnd, MzHeaderCountsPagesAndLastPageBytes) {
  // Pages of 512 bytes; a last page count of 0 means a full last page.
  EXPECT_EQ(2 * 512 + 100, imageEnd("MZ" + littleEndian(100, 2) + littleEndian(3, 2)));
  EXPECT_EQ(3 * 512, imageEnd("MZ" + littleEndian(0, 2) + littleEndian(3, 2)));
}

TEST(ImageEnd, UnknownOrCutShortHeaders) {
  EXPECT_EQ(-1, imageEnd(""));
  EXPECT_EQ(-1, imageEnd("plain text, not a program"));
  EXPECT_EQ(-1, imageEnd("MZ\x01"));
  // 40 bytes keep the ELF signature but are fewer than either header size, 52 bytes for 32-bit and
  // 64 for 64-bit files.
  EXPECT_EQ(-1, imageEnd(ownExecutable().substr(0, 40)));
}

TEST(LogoBlock, ReadsBlocksAppendedToTheExecutable) {
  const std::string exe = ownExecutable();
  const std::string file =
      exe + makeBlock(3, std::string(" \xdd\xde\xe0 ")) + makeBlock(1, "second");
  LogoBlock block;
  ASSERT_TRUE(readLogoBlock(file, true, 1, block));
  EXPECT_EQ(std::string(" \xdd\xde\xe0 "), block.text);
  ASSERT_EQ(3u, block.glyphs.size());
  EXPECT_EQ(200, block.glyphs[0].code);
  EXPECT_EQ(202, block.glyphs[2].code);
  // The third glyph runs from 2 * 16 + 0 = 32 to 2 * 16 + 15 = 47, so a bitmap read one byte off
  // would show at both ends.
  EXPECT_EQ(32, block.glyphs[2].bitmap[0]);
  EXPECT_EQ(47, block.glyphs[2].bitmap[15]);

  // The block still holds three glyphs from the first read; a count of 1 proves they are replaced,
  // not added to.
  ASSERT_TRUE(readLogoBlock(file, true, 2, block));
  EXPECT_EQ("second", block.text);
  EXPECT_EQ(1u, block.glyphs.size());
}

TEST(LogoBlock, ShippedBlockIsSixtyTwoBytes) {
  // 4 length bytes, 2 count bytes, 3 glyphs of 17 bytes and 5 characters make 62.
  EXPECT_EQ(62u, makeBlock(3, std::string(" \xdd\xde\xe0 ")).size());
}

TEST(LogoBlock, ReadsALogoFileFromItsStart) {
  LogoBlock block;
  // The first block takes 4 + 2 + 34 + 2 = 42 bytes, so block 2 is found at offset 42 from the
  // start of the string.
  ASSERT_TRUE(readLogoBlock(makeBlock(2, "ab") + makeBlock(0, "cd"), false, 2, block));
  EXPECT_EQ("cd", block.text);
  EXPECT_TRUE(block.glyphs.empty());
}

TEST(LogoBlock, NoLogoWhenTheBlockIsMissingOrMalformed) {
  const std::string exe = ownExecutable();
  // Two glyphs with "abc" need 4 + 2 + 34 + 3 = 43 bytes, so a length of 20 is too short and a cut
  // after 30 bytes loses the end. In the zero length case, a step by that length would stay on the
  // same block.
  const struct {
    const char* what;
    std::string file;
    bool afterImage;
    int number;
  } cases[] = {
      {"executable without a block", exe, true, 1},
      {"block number past the last", exe + makeBlock(1, "a") + makeBlock(1, "b"), true, 3},
      {"block number 0", exe + makeBlock(1, "a"), true, 0},
      {"more than 5 glyphs", exe + makeBlock(6, "a"), true, 1},
      {"length shorter than the contents", exe + makeBlock(2, "abc", 20), true, 1},
      {"zero length does not chain", exe + std::string(4, '\0') + makeBlock(1, "a").substr(4), true,
       2},
      {"block cut short", (exe + makeBlock(2, "abc")).substr(0, exe.size() + 30), true, 1},
      {"not an executable", "text" + makeBlock(1, "a"), true, 1},
      {"empty logo file", "", false, 1},
  };
  for (const auto& c : cases) {
    LogoBlock block;
    // Old text in the block shows that a failed read empties it and does not just leave it alone.
    block.text = "stale";
    EXPECT_FALSE(readLogoBlock(c.file, c.afterImage, c.number, block)) << c.what;
    EXPECT_TRUE(block.text.empty() && block.glyphs.empty()) << c.what;
  }
}

TEST(LoadLogo, ThisConsoleShowsNoLogo) {
  std::string text = "old logo";
  // Colours are on here, so the empty text does not come from the rule for running without
  // colours.
  loadLogo("EMBLEM.ADD", 1, true, text);
  EXPECT_EQ("", text);
}

// Remembers variables before a test changes them and restores them afterwards. A test must call
// keep before its first setenv or unsetenv of a name, or the changed value is what gets restored.
class EnvironmentValue : public ::testing::Test {
 protected:
  void SetUp() override { keep("PATH"); }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value.second)
        ::setenv(name.c_str(), value.first.c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
    platform::useHostDosView();
  }
  void keep(const std::string& name) {
    const char* v = ::getenv(name.c_str());
    // The flag tells an unset variable from one set to an empty string, as the two are restored
    // differently. The value is copied because a later setenv may invalidate the pointer from
    // getenv.
    saved_.emplace_back(name, std::make_pair(v ? std::string(v) : std::string(), v != nullptr));
  }
  std::vector<std::pair<std::string, std::pair<std::string, bool>>> saved_;
};

TEST_F(EnvironmentValue, PathComesInDosForm) {
  // A trailing slash is dropped from a directory, as in C:\OPT\TOOLS, but a drive's own root keeps
  // its backslash, as in D:\.
  const struct {
    const char* drives;  // nullptr: unset
    const char* path;
    const char* dosPath;
  } cases[] = {
      {nullptr, "/usr/bin:/opt/Tools/", "C:\\USR\\BIN;C:\\OPT\\TOOLS"},
      {nullptr, "/", "C:\\"},
      {"C=/srv/c;D=/mnt/data", "/srv/c/dos:/mnt/data/tools/:/mnt/data", "C:\\DOS;D:\\TOOLS;D:\\"},
      // Outside every drive, or only sharing a name prefix with a drive: unreachable.
      {"C=/srv/c", "/elsewhere:/srv/cc/bin:/srv/c/bin", "C:\\BIN"},
      // The longest drive wins; relative entries stay relative; empty ones go.
      {"C=/;E=/home/me/old", "/home/me/old/x::bin/sub", "E:\\X;BIN\\SUB"},
      {nullptr, "", ""},
  };
  for (const auto& c : cases) {
    platform::useDosView(c.drives ? c.drives : "", "/");
    EXPECT_EQ(c.dosPath, dosFormOfPathList(c.path)) << c.path;
  }
}

TEST_F(EnvironmentValue, OtherVariablesAsTheyStandInCodePage850) {
  keep("SCRIVEL_TEST_VALUE");
  ::setenv("SCRIVEL_TEST_VALUE", "/usr/x:Caf\xc3\xa9", 1);
  // The two UTF-8 bytes of the accented letter become the single byte 0x82, while the slashes and
  // the colon stay, since the DOS form is for PATH alone.
  EXPECT_EQ("/usr/x:Caf\x82", environmentValue("SCRIVEL_TEST_VALUE"));
  ::unsetenv("SCRIVEL_TEST_VALUE");
  EXPECT_EQ("", environmentValue("SCRIVEL_TEST_VALUE"));
  EXPECT_EQ("", environmentValue(""));
}

}  // namespace
}  // namespace scrivel
