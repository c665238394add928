// Host files whose names are longer or odder than 8.3, as a user meets them:
// the cut DOS name reaches them, but a run never deletes, empties or
// overwrites one of them in place of the file it means. Deep host paths
// work with their names whole.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "scrivel_fixture.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;

namespace fs = std::filesystem;

class LongNames : public ::testing::Test {
 protected:
  RunResult run(const std::vector<std::string>& args, const std::string& keys = "") {
    RunOptions options = testing_support::driveCOptions(drive_);
    options.standardInput = keys;
    RunResult result = testing_support::runScrivel(args, options);
    last_ += result.output;
    return result;
  }

  std::set<std::string> files(const std::string& folder = "") const {
    return testing_support::regularFileNames(drive_.path() / folder);
  }

  void TearDown() override {
    if (HasFailure())
      std::cerr << "--- program output ---\n" << last_ << "----------------------\n";
  }

  TempDir drive_;
  std::string last_;
};

TEST_F(LongNames, OutputNeverLandsInAnotherFileOfTheSameCutName) {
  drive_.write("a.txt", "x\n");
  drive_.write("very_long_output_other.txt", "precious\n");
  // The cut name VERY_LON.TXT, typed: it is the other file's DOS name.
  for (const std::string& keys : {std::string(), std::string("O")}) {
    std::vector<std::string> args = {"a.txt", "very_lon.txt"};
    if (keys.empty()) args.push_back("/OVERWRITE");
    const RunResult result = run(args, keys);
    EXPECT_EQ(255, result.exitCode) << keys;
    EXPECT_THAT(result.output,
                HasSubstr("Output file C:\\VERY_LON.TXT is the short name of another "
                          "file, very_long_output_other.txt.  Not overwritten."));
    EXPECT_EQ("precious\n", drive_.read("very_long_output_other.txt"));
    EXPECT_EQ((std::set<std::string>{"a.txt", "very_long_output_other.txt"}), files());
  }
  // A new long name typed in full is a file of its own under that name.
  RunResult result = run({"a.txt", "very_long_output_name.txt", "/OVERWRITE"});
  EXPECT_EQ(0, result.exitCode);
  EXPECT_EQ("x\r\n\x1a", drive_.read("very_long_output_name.txt"));
  EXPECT_EQ("precious\n", drive_.read("very_long_output_other.txt"));
  fs::remove(drive_.path() / "very_long_output_name.txt");
  // Typed in full, the other file is the output the user means.
  result = run({"a.txt", "very_long_output_other.txt", "/OVERWRITE"});
  EXPECT_EQ(0, result.exitCode);
  EXPECT_EQ("x\r\n\x1a", drive_.read("very_long_output_other.txt"));
  EXPECT_EQ((std::set<std::string>{"a.txt", "very_long_output_other.txt"}), files());
}

TEST_F(LongNames, BatchOutputsIntoAFolder) {
  drive_.write("in/notes_for_meeting_1.txt", "one\t\n");
  drive_.write("in/notes_for_meeting_2.txt", "two\t\n");
  drive_.write("in/a.txt", "a\n");
  fs::create_directory(drive_.path() / "out");
  // A first run makes the outputs under the inputs' host names; a rerun
  // overwrites those, its own earlier outputs.
  for (const char* content : {"one\t\n", "one again\t\n"}) {
    drive_.write("in/notes_for_meeting_1.txt", content);
    const RunResult result = run({"in\\*.*", "out", "/OVERWRITE"});
    EXPECT_EQ(0, result.exitCode);
    EXPECT_EQ(
        (std::set<std::string>{"a.txt", "notes_for_meeting_1.txt", "notes_for_meeting_2.txt"}),
        files("out"));
    EXPECT_EQ(std::string(content).substr(0, std::string(content).size() - 2) + "\r\n\x1a",
              drive_.read("out/notes_for_meeting_1.txt"));
    EXPECT_EQ("two\r\n\x1a", drive_.read("out/notes_for_meeting_2.txt"));
  }

  // Another folder holds only a file whose names cut to the inputs' forms:
  // a.txt.orig is A.TXT there, notes_for_meeting_2.txt is NOTES_FO.TXT.
  drive_.write("keep/a.txt.orig", "orig\n");
  drive_.write("keep/notes_for_meeting_2.txt", "precious\n");
  RunResult result = run({"in\\*.*", "keep", "/OVERWRITE"});
  EXPECT_EQ(255, result.exitCode);
  EXPECT_THAT(result.output,
              HasSubstr("Output file C:\\KEEP\\A.TXT is the short name of another file, "
                        "a.txt.orig.  Not overwritten."));
  result = run({"in\\notes*.txt", "keep", "/OVERWRITE"});
  EXPECT_EQ(255, result.exitCode);
  EXPECT_THAT(result.output, HasSubstr("Output file C:\\KEEP\\NOTES_FO.TXT is the short name of "
                                       "another file, notes_for_meeting_2.txt.  Not overwritten."));
  EXPECT_EQ((std::set<std::string>{"a.txt.orig", "notes_for_meeting_2.txt"}), files("keep"));
  EXPECT_EQ("orig\n", drive_.read("keep/a.txt.orig"));
  EXPECT_EQ("precious\n", drive_.read("keep/notes_for_meeting_2.txt"));
}

// Under /REPLACE the backup name of report.txt is REPORT.BAK, the DOS name
// of report.bak.old too: the Killing step must not delete that file.
TEST_F(LongNames, ReplaceNeverKillsAFileThatOnlyHoldsTheBackupName) {
  const struct {
    const char* input;
    const char* other;
    const char* backupName;
  } cases[] = {
      {"report.txt", "report.bak.old", "C:\\REPORT.BAK"},
      {"notes.txt", "notes.bak~", "C:\\NOTES.BAK"},
  };
  for (const auto& c : cases) {
    drive_.write(c.input, "text\t\n");
    drive_.write(c.other, "unrelated precious\n");
    const RunResult result = run({c.input, "/REPLACE"});
    // The file is left as it was, as one without changes (exit code 1).
    EXPECT_EQ(1, result.exitCode) << c.input;
    EXPECT_THAT(result.output, HasSubstr(std::string("Backup name ") + c.backupName +
                                         " is the short name of another file, " + c.other +
                                         ".  Input left as it was."))
        << c.input;
    EXPECT_EQ("unrelated precious\n", drive_.read(c.other)) << c.input;
    EXPECT_EQ("text\t\n", drive_.read(c.input)) << c.input;
    EXPECT_EQ((std::set<std::string>{c.input, c.other}), files()) << c.input;
    fs::remove(drive_.path() / c.input);
    fs::remove(drive_.path() / c.other);
  }
  // A long-named input has a backup named from its host name, which meets
  // no file whose name only cuts to LONGFILE.BAK.
  drive_.write("longfilename.text", "text\t\n");
  drive_.write("longfile_backup_plan.bak", "unrelated precious\n");
  const RunResult result = run({"longfilename.text", "/REPLACE"});
  EXPECT_EQ(0, result.exitCode);
  EXPECT_EQ("unrelated precious\n", drive_.read("longfile_backup_plan.bak"));
  EXPECT_EQ("text\t\n", drive_.read("longfilename.bak"));
  EXPECT_EQ(
      (std::set<std::string>{"longfilename.text", "longfilename.bak", "longfile_backup_plan.bak"}),
      files());
}

// A long-named input replaced in place keeps its host name and gets a
// backup named from it; a second run kills that backup (it is the
// program's own) and makes a new one.
TEST_F(LongNames, ReplaceOfALongNamedInputKeepsItsHostName) {
  drive_.write("longfilename.text", "first\t\n");
  RunResult result = run({"longfilename.text", "/REPLACE"});
  EXPECT_EQ(0, result.exitCode);
  EXPECT_EQ((std::set<std::string>{"longfilename.text", "longfilename.bak"}), files());
  EXPECT_EQ("first\r\n\x1a", drive_.read("longfilename.text"));
  EXPECT_EQ("first\t\n", drive_.read("longfilename.bak"));

  drive_.write("longfilename.text", "second\t\n");
  result = run({"longfile.tex", "/REPLACE"});
  EXPECT_EQ(0, result.exitCode);
  EXPECT_THAT(result.output, HasSubstr("Killing C:\\LONGFILE.BAK"));
  EXPECT_EQ((std::set<std::string>{"longfilename.text", "longfilename.bak"}), files());
  EXPECT_EQ("second\r\n\x1a", drive_.read("longfilename.text"));
  EXPECT_EQ("second\t\n", drive_.read("longfilename.bak"));
}

// C:\DIR1XXX.A\DIR2XXX\...\DIR8XXX\ABCDEFGH.TXT has 81 characters; its first 79
// name the neighbour ABCDEFGH.T.
TEST_F(LongNames, DeepPathsAreTakenWhole) {
  std::string host = "dir1xxx.a";
  std::string dos = "C:\\DIR1XXX.A";
  for (int i = 2; i <= 8; ++i) {
    host += "/dir" + std::to_string(i) + "xxx";
    dos += "\\DIR" + std::to_string(i) + "XXX";
  }
  drive_.write(host + "/abcdefgh.txt", "TXT file\t\n");
  drive_.write(host + "/abcdefgh.t", "T file\t\n");
  const std::string name = dos + "\\ABCDEFGH.TXT";
  ASSERT_EQ(81u, name.size());

  RunResult result = run({name, "out.txt"});
  EXPECT_EQ(0, result.exitCode);
  EXPECT_THAT(result.output, HasSubstr("Input file:  " + name + " "));
  EXPECT_EQ("TXT file\r\n\x1a", drive_.read("out.txt"));

  result = run({name, "/REPLACE"});
  EXPECT_EQ(0, result.exitCode);
  EXPECT_THAT(result.output, HasSubstr("Renaming temporary file as " + name));
  EXPECT_EQ((std::set<std::string>{"abcdefgh.txt", "abcdefgh.bak", "abcdefgh.t"}), files(host));
  EXPECT_EQ("TXT file\r\n\x1a", drive_.read(host + "/abcdefgh.txt"));
  EXPECT_EQ("T file\t\n", drive_.read(host + "/abcdefgh.t"));
  EXPECT_THAT(result.output, Not(HasSubstr("Error")));
}

}  // namespace
