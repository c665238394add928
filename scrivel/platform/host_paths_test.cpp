/*
 * Checks, against real files in a DosViewFixture, which words count as host paths and that DOS
 * paths lead back to the right entries. The relative words depend on the fixture's work folder
 * being the working directory.
 */
#include "scrivel/platform/host_paths.h"

#include <gtest/gtest.h>

#include "scrivel/platform/dos_fs.h"
#include "scrivel/platform/dos_view_testing.h"

namespace scrivel::platform {
namespace {

using testing_support::DosViewFixture;

// The words with the fixture's root cover an existing file, a new name in an existing folder, a
// trailing slash and a missing folder. "/TO" and "/Fout.txt" have no second slash, so they are
// refused as long as the host root holds no such entries.
TEST(HostPaths, WordsBeginningWithASlashAreHostPathsOnlyWhereTheHostHasThem) {
  DosViewFixture fixture;
  fixture.write("work/a.txt");
  const std::string root = fixture.host("").string();
  EXPECT_TRUE(isHostPathWord(root + "/work/a.txt"));    // exists
  EXPECT_TRUE(isHostPathWord(root + "/work/new.txt"));  // its folder exists
  EXPECT_TRUE(isHostPathWord(root + "/work/"));
  EXPECT_FALSE(isHostPathWord(root + "/missing/new.txt"));
  EXPECT_FALSE(isHostPathWord("/TO"));
  EXPECT_FALSE(isHostPathWord("/Fout.txt"));
  EXPECT_FALSE(isHostPathWord("a.txt"));
}

// A word reaches its own entry through its DOS path, and a new long name
// is made under the name typed, beside the file that holds its cut form.
TEST(HostPaths, DosPathsOfWordsReachExactlyTheirEntries) {
  DosViewFixture fixture;
  // These names differ only in case, so they would share one DOS name; the lower-case file is
  // expected as README~1.TXT.
  fixture.write("work/README.TXT", "upper");
  fixture.write("work/readme.txt", "lower");
  fixture.write("work/notes.txt", "notes");

  const HostWord lower = hostWord("readme.txt");
  ASSERT_TRUE(lower.exists);
  const std::string lowerDos = dosPathOfHostWord(lower);
  EXPECT_EQ("C:\\WORK\\README~1.TXT", lowerDos);
  EXPECT_EQ(fixture.host("work/readme.txt").string(), resolveDosName(lowerDos).hostPath());
  EXPECT_EQ("C:\\WORK\\README.TXT",
            dosPathOfHostWord(hostWord(fixture.host("work/README.TXT").string())));

  const HostWord fresh = hostWord("notes.txt.new");
  ASSERT_FALSE(fresh.exists);
  ASSERT_TRUE(fresh.parentExists);
  const std::string freshDos = dosPathOfHostWord(fresh);
  EXPECT_EQ("C:\\WORK\\NOTES~1.TXT", freshDos);
  // The short name must lead back to the long name typed, not to the existing notes.txt.
  const CreationTarget target = creationTargetOf(freshDos);
  EXPECT_EQ(0, target.error);
  EXPECT_FALSE(target.exists);
  EXPECT_EQ(fixture.host("work/notes.txt.new").string(), target.hostPath);

  // With the parent folder missing, parentExists stays false and the DOS path is empty.
  EXPECT_EQ("", dosPathOfHostWord(hostWord("missing/new.txt")));
}

}  // namespace
}  // namespace scrivel::platform
