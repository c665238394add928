#include "scrivel/files/resolved_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "scrivel/files/created_files.h"
#include "scrivel/platform/dos_view_testing.h"

namespace scrivel {
namespace {

using testing_support::DosViewFixture;

// Drive C is the temporary directory; drive E maps its WORK folder again,
// so one host file has two DOS names. E:\ is current.
class ResolvedFileTest : public ::testing::Test {
 protected:
  ResolvedFileTest() {
    drive_.write("work/a.txt", "a");
    drive_.write("work/b.txt", "b");
    drive_.makeDirectory("work/docs");
    ::link(drive_.host("work/a.txt").c_str(), drive_.host("work/docs/same.txt").c_str());
    ::symlink(drive_.host("work/b.txt").c_str(), drive_.host("work/tob.txt").c_str());
    ::mkfifo(drive_.host("work/pipe.txt").c_str(), 0600);
    const std::string root = drive_.host("").string();
    platform::useDosView("C=" + root + ";E=" + root + "work", root + "work");
  }
  DosViewFixture drive_;
};

TEST_F(ResolvedFileTest, SameFileByNameOrByTheHostFileReached) {
  const struct {
    const char* first;
    const char* second;
    bool same;
  } cases[] = {
      {"a.txt", "E:\\A.TXT", true},  // one canonical name
      {"a.txt", "docs\\..\\A.TXT", true},
      {"a.txt", "C:\\WORK\\A.TXT", true},  // another drive onto the same folder
      {"a.txt", "DOCS\\SAME.TXT", true},   // a hard link
      {"b.txt", "tob.txt", true},          // a symbolic link to it
      {"a.txt", "b.txt", false},
      {"missing.txt", "E:\\MISSING.TXT", true},         // by name, though not there
      {"missing.txt", "C:\\WORK\\MISSING.TXT", false},  // nothing there to be the same
      {"missing.txt", "other.txt", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.same, sameFile(resolveFile(c.first), resolveFile(c.second)))
        << c.first << " / " << c.second;
  }
}

TEST_F(ResolvedFileTest, WhatTheHostSaid) {
  const ResolvedFile a = resolveFile("a.txt");
  EXPECT_EQ("a.txt", a.name);
  EXPECT_EQ("E:\\A.TXT", a.fullName);
  EXPECT_TRUE(a.target.exists);
  EXPECT_EQ(drive_.host("work/a.txt").string(), a.target.hostPath);
  EXPECT_TRUE(a.id.known);
  EXPECT_TRUE(fileExists(a));

  const ResolvedFile missing = resolveFile("new.txt");
  EXPECT_FALSE(missing.target.exists);
  EXPECT_EQ(0, missing.target.error);  // a file could be made there
  EXPECT_FALSE(missing.id.known);
  EXPECT_FALSE(fileExists(missing));

  EXPECT_FALSE(fileExists(resolveFile("docs")));
  EXPECT_FALSE(fileExists(resolveFile("pipe.txt")));
  EXPECT_NE(0, resolveFile("nodir\\x.txt").target.error);
}

TEST_F(ResolvedFileTest, CreatedFilesAreKnownUnderEveryNameThatReachesThem) {
  CreatedFiles created;
  const ResolvedFile a = resolveFile("a.txt");
  EXPECT_FALSE(created.madeThisRun(a));
  created.note(a.fullName, a.target.hostPath);
  EXPECT_TRUE(created.madeThisRun(resolveFile("E:\\A.TXT")));
  EXPECT_TRUE(created.madeThisRun(resolveFile("C:\\WORK\\A.TXT")));
  EXPECT_TRUE(created.madeThisRun("C:\\WORK\\A.TXT"));
  EXPECT_FALSE(created.madeThisRun(resolveFile("b.txt")));
  EXPECT_FALSE(created.madeThisRun(ResolvedFile{}));
}

// A file noted by its name alone is known under every name that reaches
// it too; one in a folder that does not exist (no host path) by that name.
TEST_F(ResolvedFileTest, CreatedFilesNotedByNameAreKnownUnderEveryNameThatReachesThem) {
  CreatedFiles created;
  created.note("C:\\WORK\\B.TXT");
  created.note("C:\\NODIR\\X.TXT");
  EXPECT_TRUE(created.madeThisRun(resolveFile("E:\\B.TXT")));
  EXPECT_TRUE(created.madeThisRun("b.txt"));
  EXPECT_TRUE(created.madeThisRun("C:\\NODIR\\X.TXT"));
  EXPECT_TRUE(created.madeThisRun(resolveFile("C:\\NODIR\\X.TXT")));
  EXPECT_FALSE(created.madeThisRun("C:\\NODIR\\Y.TXT"));
  EXPECT_FALSE(created.madeThisRun(resolveFile("a.txt")));
}

}  // namespace
}  // namespace scrivel
