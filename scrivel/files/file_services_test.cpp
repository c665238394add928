/*
 * Drives the DOS-name file services against a real host tree and checks both the DOS error numbers
 * and what is left on the host. Most tests share a fixture whose current directory is C:\WORK,
 * with a second drive D for moves and drive changes. Files are made and checked by host path
 * through drive_, and reached by DOS name through the services under test. The last two tests need
 * no such tree: they look at the program's arguments and its own path.
 */
#include "scrivel/files/file_services.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "scrivel/platform/dos_view_testing.h"
#include "scrivel/platform/file_work.h"

namespace scrivel {
namespace {

using testing_support::DosViewFixture;

// Each test gets a fresh tree: a plain file, a file without write permission (read-only in DOS
// terms), a directory, and a FIFO that bears a text file's name but must never count as a file.
class FileServicesTest : public ::testing::Test {
 protected:
  FileServicesTest() : drive_("D=ddrive") {
    drive_.write("work/a.txt", "a");
    drive_.write("work/locked.txt", "l");
    ::chmod(drive_.host("work/locked.txt").c_str(), 0444);
    drive_.makeDirectory("work/docs");
    ::mkfifo(drive_.host("work/pipe.txt").c_str(), 0600);
  }
  // A search opens its next files ahead on a thread, which the program's
  // end ends in a run.
  ~FileServicesTest() override { platform::endFileWork(); }
  DosViewFixture drive_;
};

TEST_F(FileServicesTest, FileExists) {
  const struct {
    std::string name;
    bool exists;
  } cases[] = {
      {"a.txt", true},
      {"C:\\WORK\\A.TXT", true},
      {"locked.txt", true},
      {"docs", false},
      {"pipe.txt", false},
      {"missing.txt", false},
      {"", false},
      // Names are taken whole: this one of 81 characters, cut to 79, would
      // end in A.T.
      {"C:\\WORK\\.\\.\\.\\.\\.\\.\\.\\.\\.\\.\\.\\.\\.\\.\\.\\.\\.\\.\\.\\.\\.\\.\\.\\.\\.\\.\\."
       "\\.\\.\\.\\..\\WORK\\A.TXT",
       true},
      // The name ends at its first zero byte, as the work area's terminator.
      {std::string("a.txt\0x", 7), true},
      {std::string("a\0.txt", 6), false},
      {std::string("\0a.txt", 6), false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.exists, fileExists(c.name)) << c.name;
  // Index 7 is the long path above; a row put in before it would make this line measure another
  // name. Cut to 79, the path would lose its last two characters.
  EXPECT_EQ(81u, cases[7].name.size());
}

TEST_F(FileServicesTest, DeleteAndRenameResults) {
  // No service returns -1, so a call that forgot to set error would show.
  int error = -1;
  deleteFile("", error);
  EXPECT_EQ(2, error);
  deleteFile("locked.txt", error);
  EXPECT_EQ(5, error);
  deleteFile("missing.txt", error);
  EXPECT_EQ(2, error);
  renameFile("a.txt", "", error);
  EXPECT_EQ(2, error);
  renameFile("a.txt", "locked.txt", error);
  EXPECT_EQ(5, error);
  // The refused renames must leave the source as it was; the successful move below still needs it.
  EXPECT_EQ("a", drive_.read("work/a.txt"));
  // A rename never copies, so another drive is refused with 17, while another directory of the
  // same drive works.
  renameFile("a.txt", "d:\\a.txt", error);
  EXPECT_EQ(17, error);
  renameFile("a.txt", "docs\\b.txt", error);
  EXPECT_EQ(0, error);
  EXPECT_EQ("a", drive_.read("work/docs/b.txt"));
  deleteFile("docs\\b.txt", error);
  EXPECT_EQ(0, error);
  EXPECT_FALSE(drive_.exists("work/docs/b.txt"));
}

// Host paths are deeper than a DOS work area: a name of more than 79
// characters reaches its own file, and neither one whose name is its first
// 79 characters nor none at all.
TEST_F(FileServicesTest, LongPathsReachTheirOwnFiles) {
  std::string host = "work/d1.a";
  std::string dos = "C:\\WORK\\D1.A";
  // The DOS path starts at 12 characters and gains 8 in each of 7 rounds, which makes 68. With
  // "\ABCDEFGH.TXT" it is 81 long, and its first 79 characters end in ABCDEFGH.T.
  for (int i = 2; i <= 8; ++i) {
    host += "/dir" + std::to_string(i) + "xxx";
    dos += "\\DIR" + std::to_string(i) + "XXX";
  }
  drive_.makeDirectory(host);
  drive_.write(host + "/abcdefgh.txt", "txt");
  // The decoy: a name cut to 79 characters would reach this file, so its content is checked after
  // the rename and its presence after the delete.
  drive_.write(host + "/abcdefgh.t", "t");
  const std::string name = dos + "\\ABCDEFGH.TXT";
  ASSERT_GT(name.size(), 79u);
  ASSERT_EQ(name.substr(0, 79), dos + "\\ABCDEFGH.T");

  EXPECT_TRUE(fileExists(name));
  EXPECT_EQ(kAttrArchive, getAttributes(name));
  int error = -1;
  renameFile(name, dos + "\\ABCDEFGH.BAK", error);
  EXPECT_EQ(0, error);
  EXPECT_EQ("txt", drive_.read(host + "/abcdefgh.bak"));
  EXPECT_EQ("t", drive_.read(host + "/abcdefgh.t"));
  deleteFile(dos + "\\ABCDEFGH.BAK", error);
  EXPECT_EQ(0, error);
  EXPECT_FALSE(fileExists(name));
  EXPECT_TRUE(drive_.exists(host + "/abcdefgh.t"));
  FindRecord record;
  // The .TXT file was renamed and then deleted, so the decoy is the only match left.
  findFirst(record, dos + "\\ABCDEFGH.*", kAttrArchive, error);
  EXPECT_EQ(0, error);
  EXPECT_EQ("ABCDEFGH.T", foundName(record));
}

// Testing whether a name is a directory reports no host spelling: the file
// that holds the cut form of a typed output name stays another file.
TEST_F(FileServicesTest, DirectoryTestLeavesLongNamedFilesAlone) {
  // Cut to eight characters and an extension, this host name becomes VERY_LON.TXT.
  drive_.write("work/very_long_output_other.txt", "precious");
  platform::resetDosView();
  EXPECT_FALSE(directoryExists("C:\\WORK\\VERY_LON.TXT"));
  EXPECT_TRUE(fileExists("VERY_LON.TXT"));
  int error = -1;
  // The short name does reach the file, yet deleting through it is refused with 5, because nobody
  // named the long file itself. The directory test before must not change that.
  deleteFile("VERY_LON.TXT", error);
  EXPECT_EQ(5, error);
  EXPECT_EQ("precious", drive_.read("work/very_long_output_other.txt"));
}

TEST_F(FileServicesTest, Attributes) {
  EXPECT_EQ(kAttrArchive, getAttributes("a.txt"));
  EXPECT_EQ(kAttrArchive | kAttrReadOnly, getAttributes("locked.txt"));
  EXPECT_EQ(kAttrDirectory, getAttributes("docs"));
  // Zero stands for failure here, so a missing file looks like one with no attribute bits set.
  EXPECT_EQ(0, getAttributes("missing.txt"));
  EXPECT_EQ(0, getAttributes(""));
  // Clearing the bits lifts the read-only state, so the delete that gives 5 on this file elsewhere
  // now succeeds; setting the bit on a.txt has the opposite effect.
  setAttributes("locked.txt", 0);
  int error = -1;
  deleteFile("locked.txt", error);
  EXPECT_EQ(0, error);
  setAttributes("a.txt", kAttrReadOnly);
  deleteFile("a.txt", error);
  EXPECT_EQ(5, error);
  setAttributes("", kAttrReadOnly);  // nothing happens
}

TEST_F(FileServicesTest, SearchSkipsVanishedEntries) {
  drive_.write("work/b.txt");
  drive_.write("work/c.txt");
  platform::resetDosView();
  FindRecord record;
  int error = -1;
  findFirst(record, "*.TXT", 0x27, error);
  ASSERT_EQ(0, error);
  EXPECT_EQ("A.TXT", foundName(record));
  EXPECT_EQ(kAttrArchive, record.foundAttributes);
  // findFirst has already stored the list of names, B.TXT among them. findNext asks for each
  // entry's attributes again and passes over one that is gone.
  std::filesystem::remove(drive_.host("work/b.txt"));
  std::vector<std::string> found;
  for (;;) {
    findNext(record, error);
    if (error != 0) break;
    found.push_back(foundName(record));
  }
  EXPECT_EQ(18, error);
  // PIPE.TXT fits the pattern too, but a FIFO is not reported.
  EXPECT_EQ((std::vector<std::string>{"C.TXT", "LOCKED.TXT"}), found);
  EXPECT_EQ("C:\\WORK\\", record.directory);

  // findFirst clears the record, so one that has run to its end can be used again.
  findFirst(record, "*.XYZ", 0x27, error);
  EXPECT_EQ(2, error);
  findFirst(record, "", 0x27, error);
  EXPECT_EQ(2, error);
  findFirst(record, "NODIR\\*.*", 0x27, error);
  // A missing directory gives 3, unlike a search that merely matches nothing, which gives 2.
  EXPECT_EQ(3, error);
}

TEST_F(FileServicesTest, DirectoryExists) {
  // A name with a leading dot is hidden in the DOS view and is reached as CONFIG, so the directory
  // test has to ask for hidden entries as well.
  drive_.makeDirectory("work/.config");
  // A wildcard is never a directory: D* is refused although DOCS would match it.
  const struct {
    const char* path;
    bool exists;
  } cases[] = {
      {"\\", true},
      {"C:", true},
      {"c:\\", true},
      {"D:", true},
      {"Q:", false},
      {"Q:\\", false},
      {"", false},
      {"C:\\WORK", true},
      {"C:\\WORK\\DOCS", true},
      {"docs", true},
      {"C:\\WORK\\A.TXT", false},
      {"C:\\WORK\\D*", false},
      {"C:\\WORK\\NONE", false},
      {"C:\\WORK\\CONFIG", true},
  };
  for (const auto& c : cases) EXPECT_EQ(c.exists, directoryExists(c.path)) << c.path;
}

TEST_F(FileServicesTest, DrivesAndDirectories) {
  EXPECT_EQ("C", currentDrive());
  EXPECT_EQ("\\WORK", currentDirectory(""));
  EXPECT_EQ("\\WORK", currentDirectory("c"));
  EXPECT_EQ("\\", currentDirectory("D"));
  // Empty means no such drive; a drive at its root gives "\" instead.
  EXPECT_EQ("", currentDirectory("Q"));
  // Choosing an unmapped drive, or an empty name, leaves the current drive alone.
  selectDrive("q");
  EXPECT_EQ("C", currentDrive());
  selectDrive("d");
  EXPECT_EQ("D", currentDrive());
  selectDrive("");
  EXPECT_EQ("D", currentDrive());
  selectDrive("C");
}

TEST_F(FileServicesTest, HostFiles) {
  ::link(drive_.host("work/a.txt").c_str(), drive_.host("work/docs/same.txt").c_str());
  platform::resetDosView();
  // The hard link gives one host file two names, and the comparison is of the file, not of its
  // path.
  EXPECT_TRUE(sameHostFile("a.txt", "C:\\WORK\\DOCS\\SAME.TXT"));
  EXPECT_FALSE(sameHostFile("a.txt", "locked.txt"));
  EXPECT_FALSE(sameHostFile("a.txt", "missing.txt"));

  EXPECT_EQ(drive_.host("work/a.txt").string(), hostPathOf("A.TXT"));
  // The file does not exist yet: the answer is where it would be created, in lower case. Without
  // its directory there is no such place, and the result is empty.
  EXPECT_EQ(drive_.host("work/docs/new.txt").string(), hostPathOf("DOCS\\NEW.TXT"));
  EXPECT_EQ("", hostPathOf("NODIR\\NEW.TXT"));
}

TEST(ProgramArguments, CommandTail) {
  char program[] = "scrivel";
  char first[] = "*.txt";
  char second[] = "/TO";
  char accented[] = "caf\xC3\xA9";
  char* none[] = {program, nullptr};
  EXPECT_EQ("", commandTailOf(1, none));
  char* some[] = {program, first, second, accented, nullptr};
  // The program's name is left out, each argument brings its own leading blank, and the two UTF-8
  // bytes C3 A9 become the single code page 850 byte 82.
  EXPECT_EQ(" *.txt /TO caf\x82", commandTailOf(4, some));
}

TEST(ProgramArguments, OwnProgramPath) {
  // With the default drive map every host path lies on drive C.
  platform::useDosView("", "/");
  const std::string path = ownProgramPath();
  platform::useHostDosView();
  EXPECT_EQ("C:\\", path.substr(0, 3));
  // The last part is the running program's file name, upper-cased and cut to eight characters, so
  // the test program's name has to begin with files_te.
  EXPECT_EQ("\\FILES_TE", path.substr(path.rfind('\\')));
}

}  // namespace
}  // namespace scrivel
