// File words as a Unix shell hands them over: the names a pattern expands
// to, whatever they hold ("%HOME%.txt", "(draft).txt", "@home.txt",
// "-dash.txt"), and "--" before file words. Each test runs bash in a
// temporary folder that is drive C, with unquoted wildcards as people type.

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

const std::string kLf = "one\ttab\ntwo\n";
const std::string kCrLf = "one     tab\r\ntwo\r\n\x1a";

/// Names that each read as something else where a DOS word stands: a
/// reference, a file list, a list file, an option.
const std::vector<std::string> kOddNames = {"%HOME%.txt", "(draft).txt", "@home.txt", "-dash.txt"};

class FileWords : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(drive_.path() / "home");
    fs::create_directories(drive_.path() / "out");
    for (const std::string& name : kOddNames) drive_.write("in/" + name, kLf);
    drive_.write("in/plain.txt", kLf);
  }

  /// Runs a bash command line in the folder "in"; "$S" is scrivel, HOME
  /// the drive's folder "home", so that %HOME% has a value.
  RunResult shell(const std::string& command) {
    RunOptions options = testing_support::driveCOptions(drive_, "/usr/bin:/bin", "in");
    options.env["S"] = SCRIVEL_BINARY;
    options.env["HOME"] = (drive_.path() / "home").string();
    options.env["LIST"] = "plain.txt";
    options.env["NO_COLOR"] = std::nullopt;
    RunResult result = testing_support::runProgram("/bin/bash", {"-c", command}, options);
    last_ += "$ " + command + "\n" + result.output + result.errors;
    return result;
  }

  std::set<std::string> files(const std::string& folder) const {
    return testing_support::regularFileNames(drive_.path() / folder);
  }

  void clearOut() {
    fs::remove_all(drive_.path() / "out");
    fs::create_directories(drive_.path() / "out");
  }

  void TearDown() override {
    if (HasFailure())
      std::cerr << "--- program output ---\n" << last_ << "----------------------\n";
  }

  TempDir drive_;
  std::string last_;
};

TEST_F(FileWords, APatternOverOddNamesConvertsEachFile) {
  const std::set<std::string> all = {"%HOME%.txt", "(draft).txt", "@home.txt", "-dash.txt",
                                     "plain.txt"};
  // Into a folder, the options before or after the names, references on or
  // off, the names relative or absolute.
  for (const std::string command :
       {"\"$S\" *.txt ../out", "\"$S\" *.txt ../out /-ENV", "\"$S\" /TO CRLF *.txt ../out",
        "\"$S\" \"$PWD\"/*.txt \"$PWD\"/../out /Q"}) {
    SCOPED_TRACE(command);
    clearOut();
    RunResult r = shell(command);
    EXPECT_EQ(0, r.exitCode);
    EXPECT_EQ(all, files("out"));
    for (const std::string& name : all) EXPECT_EQ(kCrLf, drive_.read("out/" + name)) << name;
    EXPECT_EQ(all, files("in"));  // the inputs are left as they were
    EXPECT_THAT(r.output, Not(HasSubstr("Nothing found")));
  }

  // An output folder whose name reads as a reference.
  fs::create_directories(drive_.path() / "in" / "%HOME%");
  RunResult r = shell("\"$S\" *.txt %HOME%");
  EXPECT_EQ(0, r.exitCode);
  EXPECT_EQ(all, files("in/%HOME%"));
  fs::remove_all(drive_.path() / "in" / "%HOME%");

  // In place: every file replaced, each with a backup of its own.
  r = shell("\"$S\" *.txt /REPLACE /TO LF /-EOF");
  EXPECT_EQ(0, r.exitCode);
  for (const std::string& name : all) EXPECT_EQ("one     tab\ntwo\n", drive_.read("in/" + name));
  EXPECT_EQ(10U, files("in").size());
  EXPECT_EQ(kLf, drive_.read("in/(draft).bak"));
  EXPECT_EQ(kLf, drive_.read("in/-dash.bak"));
  EXPECT_FALSE(fs::exists(drive_.path() / "home.txt"));  // %HOME% was never read
}

TEST_F(FileWords, TwoWordsAndNamesOfNoEntryKeepTheirDosReading) {
  // "@home.txt" alone reads the list file home.txt, "(draft).txt" starts a
  // file list, "%LIST%" is a reference: only among the many names of a
  // pattern, and only as the name of an existing entry, is a word its file.
  drive_.write("in/home.txt", "plain.txt\r\n");
  RunResult r = shell("\"$S\" @home.txt ../out");
  EXPECT_EQ(0, r.exitCode);
  EXPECT_EQ((std::set<std::string>{"plain.txt"}), files("out"));

  clearOut();
  r = shell("\"$S\" '(draft).txt' ../out/draft.txt");
  EXPECT_EQ(255, r.exitCode);
  EXPECT_THAT(r.output, HasSubstr("Did not specify enough parameters"));

  r = shell("\"$S\" %LIST% ../out/list.txt");
  EXPECT_EQ(0, r.exitCode);
  EXPECT_EQ(kCrLf, drive_.read("out/list.txt"));

  // Three words, the reference naming no entry: read as it always was.
  clearOut();
  r = shell("\"$S\" -dash.txt plain.txt %LIST%");
  EXPECT_EQ(255, r.exitCode);
  EXPECT_THAT(r.output, HasSubstr("Unexpected parameter \"PLAIN.TXT\""));
  EXPECT_EQ((std::set<std::string>{}), files("out"));
}

TEST_F(FileWords, DoubleDashEndsTheOptions) {
  // A name that begins with "-" after "--", as input and as a new output.
  RunResult r = shell("\"$S\" /Q -- -dash.txt ../out/-new.txt");
  EXPECT_EQ(0, r.exitCode);
  EXPECT_EQ(kCrLf, drive_.read("out/-new.txt"));

  r = shell("\"$S\" -- -dash.txt out.txt");
  EXPECT_EQ(0, r.exitCode);
  EXPECT_EQ(kCrLf, drive_.read("in/out.txt"));
  fs::remove(drive_.path() / "in" / "out.txt");

  // Even words that are options are names there: -h is a new file, not
  // the help.
  r = shell("\"$S\" /-L -- plain.txt -h");
  EXPECT_EQ(0, r.exitCode);
  EXPECT_EQ(kCrLf, drive_.read("in/-h"));
  fs::remove(drive_.path() / "in" / "-h");

  // With a pattern after it; "-" is still standard input.
  clearOut();
  r = shell("\"$S\" /TO LF /-EOF -- *.txt ../out");
  EXPECT_EQ(0, r.exitCode);
  EXPECT_EQ(5U, files("out").size());
  EXPECT_EQ("one     tab\ntwo\n", drive_.read("out/-dash.txt"));
  r = shell("printf 'a\\n' | \"$S\" /-EOF -- - -");
  EXPECT_EQ(0, r.exitCode);
  EXPECT_EQ("a\r\n", r.output);

  // A name that is exactly an option stays that option among the names of
  // a pattern; after "--" it is a name too.
  drive_.write("in/-q", kLf);
  clearOut();
  r = shell("\"$S\" -* plain.txt ../out");
  EXPECT_EQ(0, r.exitCode);
  EXPECT_EQ((std::set<std::string>{"-dash.txt", "plain.txt"}), files("out"));
  clearOut();
  r = shell("\"$S\" -- -* plain.txt ../out");
  EXPECT_EQ(0, r.exitCode);
  EXPECT_EQ((std::set<std::string>{"-dash.txt", "-q", "plain.txt"}), files("out"));

  // Without "--" the word is an option, as it always was.
  r = shell("\"$S\" -dash.txt ../out/x.txt");
  EXPECT_EQ(255, r.exitCode);
  EXPECT_THAT(r.output, HasSubstr("Unexpected parameter \"/DASH.TXT\""));

  // A name after "--" in a folder that does not exist is one clear line.
  r = shell("\"$S\" -- plain.txt -none/x.txt");
  EXPECT_EQ(255, r.exitCode);
  EXPECT_THAT(r.output, HasSubstr("Cannot find the folder of \"-none/x.txt\""));
  EXPECT_FALSE(fs::exists(drive_.path() / "in" / "-none"));
}

}  // namespace
