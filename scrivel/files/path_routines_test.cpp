/*
 * Checks how typed names become full 8.3 paths, against a temporary tree that stands in for drives
 * C and D. The fixture builds that tree anew for each test, because the directories present decide
 * whether a name becomes a search of a folder, a file name or status 2. Relative names on C start
 * in C:\WORK, the current directory. Two tables compare both path and status; the later tests
 * cover the default extension, one variable used for input and output, and the current drive.
 */
#include "scrivel/files/path_routines.h"

#include <gtest/gtest.h>

#include "scrivel/files/file_services.h"
#include "scrivel/platform/dos_view_testing.h"
#include "scrivel/text/string_helpers.h"

namespace scrivel {
namespace {

using testing_support::DosViewFixture;

// One call without a default extension. With status -1, fullSpec is whatever part of the path was
// built before the fault, so it need not be empty.
struct SpecCase {
  const char* fileSpec;
  const char* fullSpec;
  int status;
};

// Drive C is a temporary directory whose WORK directory is current; it holds
// the directories docs, "Long Directory Name", long.directory, very_long_a
// and very_long_b, and two long file names that share their first eight
// characters. Drive D holds the directory x.
class ExtfspecTest : public ::testing::Test {
 protected:
  ExtfspecTest() : drives_("D=ddrive") {
    drives_.makeDirectory("work/docs");
    // Reached as D:\X through the fixture's drive mapping. Q has no mapping, which gives the cases
    // with status 1.
    drives_.makeDirectory("ddrive/x");
    drives_.write("work/a.txt");
    drives_.makeDirectory("work/Long Directory Name");
    drives_.makeDirectory("work/long.directory");
    drives_.write("work/long.directory/a.txt");
    // Both names cut to VERY_LON, so only one can own that form; the cases expect VERY_L~1 for the
    // other.
    for (const char* name : {"very_long_a", "very_long_b"}) {
      drives_.makeDirectory(std::string("work/") + name);
      drives_.write(std::string("work/") + name + "/x.txt");
    }
    drives_.write("work/report_2023_final.txt");
    // Written after the final report, yet expected to own REPORT_2.TXT: the cut form does not
    // follow the order of creation.
    drives_.write("work/report_2023_draft.txt");
  }
  DosViewFixture drives_;
};

TEST_F(ExtfspecTest, SoundSpecifications) {
  // Status 1 skips the directory tests when a last component remains: for Q:\x\y\z.txt,
  // takeDirectories stops after X and Y\Z.TXT is added as the rest. A name without a dot gets one
  // even with an empty extension, hence NODOCS.
  const SpecCase cases[] = {
      {"a.txt", "C:\\WORK\\A.TXT", 0},
      {"..\\*.txt", "C:\\*.TXT", 0},
      {"d:/x/longfilename.text", "D:\\X\\LONGFILE.TEX", 0},
      {"d:/nox/longfilename.text", "D:\\NOX\\LONGFILE.TEX", 2},
      {".", "C:\\WORK\\*.*", 0},
      {"..", "C:\\*.*", 0},
      {"c:\\", "C:\\*.*", 0},
      {"c:", "C:\\WORK\\*.*", 0},
      {"d:", "D:\\*.*", 0},
      {"docs", "C:\\WORK\\DOCS\\*.*", 0},
      {"DOCS\\", "C:\\WORK\\DOCS\\*.*", 0},
      {"nodocs", "C:\\WORK\\NODOCS.", 0},
      {"nodocs\\", "C:\\WORK\\NODOCS\\*.*", 2},
      {"x/y\\z.c", "C:\\WORK\\X\\Y\\Z.C", 2},
      {"X\\Y\\Z.C", "C:\\WORK\\X\\Y\\Z.C", 2},
      {"ABCDEFGHIJ.KLMN", "C:\\WORK\\ABCDEFGH.KLM", 0},
      {"readme.", "C:\\WORK\\README.", 0},
      {"*.TXT", "C:\\WORK\\*.TXT", 0},
      {"docs\\*.*", "C:\\WORK\\DOCS\\*.*", 0},
      {"\\work\\.\\docs\\..\\a.txt", "C:\\WORK\\A.TXT", 0},
      {"c:\\work\\docs\\..\\..\\", "C:\\*.*", 0},
      {"q:x.txt", "Q:\\X.TXT", 1},
      {"Q:\\x\\y\\z.txt", "Q:\\X\\Y\\Z.TXT", 1},
      {"q:\\", "Q:\\*.*", 1},
      {"a.b.c\\x", "C:\\WORK\\A.B.C\\X.", 2},
      {"caf\x82.txt", "C:\\WORK\\CAF\x90.TXT", 0},
      {"c:a.txt", "C:\\WORK\\A.TXT", 0},
      {"d:x", "D:\\X\\*.*", 0},
      // A long host directory name typed in full is cut, and so reached.
      {"longdirectoryname", "C:\\WORK\\LONGDIRE\\*.*", 0},
      {"Long.Directory\\a.txt", "C:\\WORK\\LONG.DIR\\A.TXT", 0},
      // Two long names with the same first characters: each typed in full
      // reaches its own entry; the cut form belongs to the first.
      {"very_long_a\\x.txt", "C:\\WORK\\VERY_LON\\X.TXT", 0},
      {"very_long_b\\x.txt", "C:\\WORK\\VERY_L~1\\X.TXT", 0},
      {"very_lon\\x.txt", "C:\\WORK\\VERY_LON\\X.TXT", 0},
      {"report_2023_draft.txt", "C:\\WORK\\REPORT_2.TXT", 0},
      {"report_2023_final.txt", "C:\\WORK\\REPORT~1.TXT", 0},
      {"Report_2023_Final.TXT", "C:\\WORK\\REPORT~1.TXT", 0},
      {"report_2023_other.txt", "C:\\WORK\\REPORT_2.TXT", 0},
      {"very_long_b\\..\\very_long_b", "C:\\WORK\\VERY_L~1\\*.*", 0},
      // A directory missing behind an unselectable drive turns status 1 into 2.
      {"q:\\x\\", "Q:\\X\\*.*", 2},
  };
  for (const SpecCase& c : cases) {
    // Values EXTFSPEC never returns here, so an output left unset on an early return fails the
    // comparison.
    std::string fullSpec = "junk";
    int status = 99;
    EXTFSPEC(c.fileSpec, "", fullSpec, status);
    EXPECT_EQ(c.fullSpec, fullSpec) << c.fileSpec;
    EXPECT_EQ(c.status, status) << c.fileSpec;
  }
}

TEST_F(ExtfspecTest, MalformedSpecifications) {
  const SpecCase cases[] = {
      {"", "", -1},
      {"a+b.txt", "", -1},
      {"a\"b", "", -1},
      {"a;b", "", -1},
      {"tab\there", "", -1},
      {"x[1]", "", -1},
      {"ab:c", ":\\", -1},
      {"c:a:b", "C:\\", -1},
      {"c:\\\\x", "C:\\", -1},
      {"\\\\server\\share", "C:\\", -1},
      {"docs\\\\a", "C:\\WORK\\DOCS\\", -1},
      {"..\\..", "C:\\", -1},
      {"c:\\work\\docs\\..\\..\\..\\x", "C:\\", -1},
      {"a.b.c", "C:\\WORK\\A.B.C", -1},
  };
  for (const SpecCase& c : cases) {
    std::string fullSpec = "junk";
    int status = 99;
    EXTFSPEC(c.fileSpec, "", fullSpec, status);
    EXPECT_EQ(c.fullSpec, fullSpec) << c.fileSpec;
    EXPECT_EQ(c.status, status) << c.fileSpec;
  }
}

TEST_F(ExtfspecTest, DefaultExtension) {
  // The extension loses a leading dot and is cut to three characters, so "document" gives DOC. A
  // typed dot, even a final one, keeps the default away, and so does an existing directory.
  const struct {
    const char* fileSpec;
    const char* extension;
    const char* fullSpec;
  } cases[] = {
      {"readme", ".txt", "C:\\WORK\\README.TXT"}, {"readme", "document", "C:\\WORK\\README.DOC"},
      {"readme.", "txt", "C:\\WORK\\README."},    {"readme.me", "txt", "C:\\WORK\\README.ME"},
      {"docs", "txt", "C:\\WORK\\DOCS\\*.*"},
  };
  for (const auto& c : cases) {
    std::string fullSpec;
    int status = 99;
    EXTFSPEC(c.fileSpec, c.extension, fullSpec, status);
    EXPECT_EQ(c.fullSpec, fullSpec) << c.fileSpec;
    EXPECT_EQ(0, status) << c.fileSpec;
  }
}

TEST_F(ExtfspecTest, SameVariableInAndOut) {
  std::string fileSpec = "a.txt";
  int status = 99;
  EXTFSPEC(fileSpec, "", fileSpec, status);
  EXPECT_EQ("C:\\WORK\\A.TXT", fileSpec);
  EXPECT_EQ(0, status);
  EXPECT_EQ("C:\\WORK\\DOCS\\*.*", fullPathOf("docs"));
  // The forbidden character leaves an empty path, the only sign of failure as fullPathOf drops the
  // status.
  EXPECT_EQ("", fullPathOf("a|b"));
}

TEST_F(ExtfspecTest, UnselectableDriveLeavesCurrentDrive) {
  std::string fullSpec;
  int status = 0;
  EXTFSPEC("q:a", "", fullSpec, status);
  // Selecting D succeeds, unlike Q, so this call would leave D current if takeDrive did not select
  // the former drive again.
  EXTFSPEC("d:a", "", fullSpec, status);
  EXPECT_EQ("C", currentDrive());
}

}  // namespace
}  // namespace scrivel
