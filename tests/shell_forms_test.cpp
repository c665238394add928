// scrivel typed into a Unix shell: absolute and ~ paths, names with blanks,
// wildcards the shell expands, host names that differ only in letter case,
// long names, "-" for standard input and output, --help, --version. Each
// test runs bash in a temporary folder that is drive C, as a user would.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "scrivel_fixture.h"

namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;
using ::testing::StartsWith;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;

namespace fs = std::filesystem;

class ShellForms : public ::testing::Test {
 protected:
  /// Runs a bash command line in the drive's root; "$S" is scrivel, HOME the
  /// drive's folder "home".
  RunResult shell(const std::string& command, const std::string& folder = "") {
    RunOptions options = testing_support::driveCOptions(drive_, "/usr/bin:/bin", folder);
    options.env["S"] = SCRIVEL_BINARY;
    options.env["HOME"] = (drive_.path() / "home").string();
    options.env["NO_COLOR"] = std::nullopt;
    RunResult result = testing_support::runProgram("/bin/bash", {"-c", command}, options);
    last_ += "$ " + command + "\n" + result.output + result.errors;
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

const std::string kLf = "one\ttab\ntwo\n";
const std::string kCrLf = "one     tab\r\ntwo\r\n\x1a";

TEST_F(ShellForms, AbsoluteAndHomePathsReachTheirFiles) {
  drive_.write("data/in.txt", kLf);
  fs::create_directories(drive_.path() / "home");
  drive_.write("home/notes.txt", kLf);
  const std::string root = drive_.str();

  RunResult r = shell("\"$S\" " + root + "/data/in.txt " + root + "/data/out.txt /-L");
  EXPECT_EQ(0, r.exitCode);
  EXPECT_THAT(r.output, HasSubstr("Input file:  C:\\DATA\\IN.TXT "));
  EXPECT_THAT(r.output, HasSubstr("Output file: C:\\DATA\\OUT.TXT "));
  EXPECT_EQ(kCrLf, drive_.read("data/out.txt"));

  // ~ is the shell's; a new long name in the home folder keeps its spelling,
  // and the report goes where /F names it.
  r = shell("\"$S\" ~/notes.txt ~/Notes_Converted.text /F$HOME/report.log /-L");
  EXPECT_EQ(0, r.exitCode);
  EXPECT_EQ(kCrLf, drive_.read("home/Notes_Converted.text"));
  EXPECT_THAT(drive_.read("home/report.log"), HasSubstr("C:\\HOME\\NOTES.TXT"));
  EXPECT_EQ((std::set<std::string>{"notes.txt", "Notes_Converted.text", "report.log"}),
            files("home"));

  // A lookup table named by its host path after /L.
  drive_.write("tables/tilde.lkp", "[SCRIVEL]\n~ = -\n");
  drive_.write("data/tilde.txt", "a~b\n");
  r = shell("\"$S\" " + root + "/data/tilde.txt " + root + "/data/tilde.out /L" + root +
            "/tables/tilde.lkp");
  EXPECT_EQ(0, r.exitCode);
  EXPECT_THAT(r.output, HasSubstr("Using C:\\TABLES\\TILDE.LKP..."));
  EXPECT_EQ("a-b\r\n\x1a", drive_.read("data/tilde.out"));

  // In place, by absolute path.
  r = shell("\"$S\" " + root + "/home/notes.txt /REPLACE /-L");
  EXPECT_EQ(0, r.exitCode);
  EXPECT_EQ(kCrLf, drive_.read("home/notes.txt"));
  EXPECT_EQ(kLf, drive_.read("home/notes.bak"));

  // A host path into a folder that does not exist is no host path: the
  // word stays an option the program does not know, and nothing is made.
  r = shell("\"$S\" " + root + "/data/in.txt " + root + "/nowhere/x/out.txt");
  EXPECT_EQ(255, r.exitCode);
  EXPECT_THAT(r.output, HasSubstr("Unexpected parameter"));
  EXPECT_FALSE(fs::exists(drive_.path() / "nowhere"));
}

TEST_F(ShellForms, NamesWithBlanksAreOneName) {
  drive_.write("my notes.txt", kLf);
  fs::create_directory(drive_.path() / "out dir");
  RunResult r = shell("\"$S\" \"my notes.txt\" 'out dir/my notes converted.txt' /-L");
  EXPECT_EQ(0, r.exitCode);
  EXPECT_EQ(kCrLf, drive_.read("out dir/my notes converted.txt"));
  EXPECT_EQ((std::set<std::string>{"my notes converted.txt"}), files("out dir"));
  EXPECT_EQ(kLf, drive_.read("my notes.txt"));

  r = shell("\"$S\" my\\ notes.txt /REPLACE /-L");
  EXPECT_EQ(0, r.exitCode);
  EXPECT_EQ(kCrLf, drive_.read("my notes.txt"));
  EXPECT_EQ(kLf, drive_.read("my notes.bak"));
}

// Each spelling typed reaches the file of exactly that name, never the
// upper-case one that DOS would match first.
TEST_F(ShellForms, EachLetterCaseReachesItsOwnFile) {
  const std::vector<std::string> names = {"README.TXT", "Readme.txt", "readme.txt"};
  for (const std::string& name : names) drive_.write(name, name + "\n");
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const RunResult r = shell("\"$S\" " + name + " /REPLACE /-L");
    EXPECT_EQ(0, r.exitCode);
    EXPECT_EQ(name + "\r\n\x1a", drive_.read(name));
    for (const std::string& other : names) {
      if (std::find(names.begin(), names.end(), other) >
          std::find(names.begin(), names.end(), name)) {
        EXPECT_EQ(other + "\n", drive_.read(other)) << other;
      }
    }
  }
  // Three backups, each holding the original of its own file.
  std::set<std::string> backups;
  for (const std::string& file : files())
    if (file.find(".bak") != std::string::npos) backups.insert(drive_.read(file));
  EXPECT_EQ((std::set<std::string>{"README.TXT\n", "Readme.txt\n", "readme.txt\n"}), backups);

  // As an output, a name typed in its letter case is written, not the others.
  drive_.write("in.txt", kLf);
  const RunResult r = shell("\"$S\" in.txt readme.txt /OVERWRITE /-L");
  EXPECT_EQ(0, r.exitCode);
  EXPECT_EQ(kCrLf, drive_.read("readme.txt"));
  EXPECT_EQ("README.TXT\r\n\x1a", drive_.read("README.TXT"));
  EXPECT_EQ("Readme.txt\r\n\x1a", drive_.read("Readme.txt"));
}

TEST_F(ShellForms, NewLongOutputNamesAreMadeAsTyped) {
  drive_.write("notes.txt", kLf);
  RunResult r = shell("\"$S\" notes.txt notes.txt.new /-L");
  EXPECT_EQ(0, r.exitCode);
  EXPECT_THAT(r.output, Not(HasSubstr("Temporary file already exists")));
  EXPECT_EQ(kCrLf, drive_.read("notes.txt.new"));
  EXPECT_EQ(kLf, drive_.read("notes.txt"));

  r = shell("\"$S\" notes.txt out_long_name.text /-L");
  EXPECT_EQ(0, r.exitCode);
  EXPECT_EQ(kCrLf, drive_.read("out_long_name.text"));
  EXPECT_EQ((std::set<std::string>{"notes.txt", "notes.txt.new", "out_long_name.text"}), files());

  // Written again, the same long name is the file made before.
  drive_.write("notes.txt", "again\n");
  r = shell("\"$S\" notes.txt out_long_name.text /OVERWRITE /-L");
  EXPECT_EQ(0, r.exitCode);
  EXPECT_EQ("again\r\n\x1a", drive_.read("out_long_name.text"));
  EXPECT_EQ(3u, files().size());
}

// Unquoted patterns: the shell hands over one word per match.
TEST_F(ShellForms, ExpandedWildcardsConvertEveryMatch) {
  for (int matches : {1, 2, 5}) {
    for (bool replace : {false, true}) {
      if (replace && matches == 1) continue;
      SCOPED_TRACE(std::to_string(matches) + (replace ? " /REPLACE" : " into out"));
      fs::remove_all(drive_.path() / "w");
      std::vector<std::string> names;
      for (int i = 1; i <= matches; ++i) {
        names.push_back("file" + std::to_string(i) + ".txt");
        drive_.write("w/" + names.back(), "text " + std::to_string(i) + "\n");
      }
      drive_.write("w/keep.doc", "not matched\n");
      fs::create_directories(drive_.path() / "w/out");
      const RunResult r =
          shell(replace ? "\"$S\" *.txt /REPLACE /-L" : "\"$S\" *.txt out /-L", "w");
      EXPECT_EQ(0, r.exitCode);
      for (int i = 1; i <= matches; ++i) {
        const std::string converted = "text " + std::to_string(i) + "\r\n\x1a";
        const std::string& name = names[static_cast<size_t>(i - 1)];
        if (replace) {
          EXPECT_EQ(converted, drive_.read("w/" + name)) << name;
          EXPECT_EQ("text " + std::to_string(i) + "\n",
                    drive_.read("w/file" + std::to_string(i) + ".bak"));
        } else {
          EXPECT_EQ(converted, drive_.read("w/out/" + name)) << name;
          EXPECT_EQ("text " + std::to_string(i) + "\n", drive_.read("w/" + name));
        }
      }
      EXPECT_EQ("not matched\n", drive_.read("w/keep.doc"));
      if (!replace) {
        EXPECT_EQ(static_cast<size_t>(matches), files("w/out").size());
      }
    }
  }
}

// An output folder typed with a closing slash, relative or above the
// current one, takes the outputs as the same folder typed without it.
TEST_F(ShellForms, OutputFoldersWithAClosingSlashTakeTheOutputs) {
  for (const char* out : {"out/", "./out/", "../w/out/", "out//"}) {
    for (int matches : {1, 2, 4}) {
      SCOPED_TRACE(std::string(out) + " " + std::to_string(matches));
      fs::remove_all(drive_.path() / "w");
      for (int i = 1; i <= matches; ++i) drive_.write("w/f" + std::to_string(i) + ".txt", kLf);
      fs::create_directories(drive_.path() / "w/out");
      const RunResult r = shell(std::string("\"$S\" *.txt ") + out + " /Q", "w");
      EXPECT_EQ(0, r.exitCode);
      EXPECT_EQ(static_cast<size_t>(matches), files("w/out").size());
      for (int i = 1; i <= matches; ++i) {
        EXPECT_EQ(kCrLf, drive_.read("w/out/f" + std::to_string(i) + ".txt"));
        EXPECT_EQ(kLf, drive_.read("w/f" + std::to_string(i) + ".txt"));
      }
    }
  }
}

// Files of one name in several folders are each a file of their own.
TEST_F(ShellForms, ExpandedPathsWithOneNameInManyFoldersAreAllReplaced) {
  for (const char* folder : {"a", "b", "c"}) drive_.write(std::string(folder) + "/notes.txt", kLf);
  const RunResult r = shell("\"$S\" */notes.txt /REPLACE /-L");
  EXPECT_EQ(0, r.exitCode);
  for (const char* folder : {"a", "b", "c"}) {
    EXPECT_EQ(kCrLf, drive_.read(std::string(folder) + "/notes.txt")) << folder;
    EXPECT_EQ(kLf, drive_.read(std::string(folder) + "/notes.bak")) << folder;
  }
}

TEST_F(ShellForms, ExpandedWildcardsWithAWrongLastWordTouchNothing) {
  drive_.write("a.txt", kLf);
  drive_.write("b.txt", kLf);
  fs::create_directory(drive_.path() / "out");
  const struct {
    std::string command;
    std::string message;
  } cases[] = {
      // The last word must be an existing directory.
      {"\"$S\" *.txt 100%", "Could not verify subdirectory called: C:\\100%"},
      {"\"$S\" *.txt missing", "Could not verify subdirectory called: C:\\MISSING"},
      {"\"$S\" *.txt out /REPLACE", "Cannot specify /REPLACE as well as output subdirectory"},
      {"\"$S\" a.txt b.txt - /TO LF",
       "- (standard input or output) stands for the one input file or the output only"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const RunResult r = shell(c.command);
    EXPECT_EQ(255, r.exitCode);
    EXPECT_THAT(testing_support::outputLines(r.output), ::testing::Contains(c.message));
    EXPECT_THAT(r.output, HasSubstr("Command syntax:"));
    EXPECT_EQ((std::set<std::string>{"a.txt", "b.txt"}), files());
    EXPECT_TRUE(fs::is_empty(drive_.path() / "out"));
  }
}

// Long names that share their first eight characters share one cut DOS
// name; each keeps a backup of its own, named from its host name.
TEST_F(ShellForms, ReplaceOverManyLongNamesKeepsEveryOriginal) {
  const int count = 200;
  auto name = [](int i) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "meeting_notes_%03d", i);
    return std::string(buffer);
  };
  for (int i = 0; i < count; ++i)
    drive_.write("n/" + name(i) + ".txt", "note " + std::to_string(i) + "\n");
  for (const std::string& pattern : {std::string("*.txt"), std::string("'*.txt'")}) {
    SCOPED_TRACE(pattern);
    const RunResult r = shell("\"$S\" " + pattern + " /REPLACE /-L /Q", "n");
    EXPECT_EQ(0, r.exitCode);
    EXPECT_THAT(r.output, Not(HasSubstr("Keeping backup")));
    EXPECT_EQ(static_cast<size_t>(2 * count), files("n").size());
    int wrong = 0;
    for (int i = 0; i < count; ++i) {
      const std::string original = "note " + std::to_string(i) + "\n";
      if (drive_.read("n/" + name(i) + ".txt") != "note " + std::to_string(i) + "\r\n\x1a") ++wrong;
      // Every run's backup holds the original it replaced.
      if (drive_.read("n/" + name(i) + ".bak") != original) ++wrong;
    }
    EXPECT_EQ(0, wrong);
    for (int i = 0; i < count; ++i)
      drive_.write("n/" + name(i) + ".txt", "note " + std::to_string(i) + "\n");
  }
}

TEST_F(ShellForms, DashIsStandardInputAndOutput) {
  // Only the converted text reaches standard output; messages go to error.
  RunResult r = shell("printf 'a\\r\\n' | \"$S\" - - /TO LF /-EOF");
  EXPECT_EQ(0, r.exitCode);
  EXPECT_EQ("a\n", r.output);
  EXPECT_THAT(r.errors, AllOf(HasSubstr("Input file:  -"), HasSubstr("Output file: -")));

  drive_.write("in.txt", kLf);
  r = shell("\"$S\" in.txt - /-L | cat > piped.out");
  EXPECT_EQ(0, r.exitCode);
  EXPECT_EQ(kCrLf, drive_.read("piped.out"));
  fs::remove(drive_.path() / "piped.out");

  r = shell("\"$S\" in.txt /dev/stdout /-L 2>/dev/null | cat > piped.out");
  EXPECT_EQ(0, r.exitCode);
  EXPECT_EQ(kCrLf, drive_.read("piped.out"));
  fs::remove(drive_.path() / "piped.out");

  r = shell("cat in.txt | \"$S\" - out.txt /-L");
  EXPECT_EQ(0, r.exitCode);
  EXPECT_THAT(r.output, HasSubstr("Input file:  -  "));
  EXPECT_EQ(kCrLf, drive_.read("out.txt"));

  // The output exists: nobody at a terminal answers, so the run ends (the
  // keys do not come from the data).
  r = shell("cat in.txt | \"$S\" - out.txt /-L");
  EXPECT_EQ(255, r.exitCode);
  EXPECT_THAT(r.output, HasSubstr("Overwrite or Quit (O,Q)?"));
  EXPECT_EQ(kCrLf, drive_.read("out.txt"));

  // Nothing on standard input is an empty file.
  r = shell("\"$S\" - - < /dev/null");
  EXPECT_EQ(250, r.exitCode);
  EXPECT_EQ("", r.output);
  EXPECT_THAT(r.errors, HasSubstr("Skipping since file is empty"));

  for (const std::string& command :
       {std::string("\"$S\" - /REPLACE"), std::string("\"$S\" in.txt - /REPLACE")}) {
    r = shell("printf 'x\\n' | " + command);
    EXPECT_EQ(255, r.exitCode) << command;
    EXPECT_THAT(r.output + r.errors,
                HasSubstr("Cannot specify /REPLACE with - (standard input or output)"));
  }
  EXPECT_EQ(kLf, drive_.read("in.txt"));
  EXPECT_EQ((std::set<std::string>{"in.txt", "out.txt"}), files());
}

TEST_F(ShellForms, HelpAndVersion) {
  for (const std::string& option : {std::string("--help"), std::string("-h")}) {
    const RunResult r = shell("\"$S\" " + option);
    EXPECT_EQ(0, r.exitCode) << option;
    EXPECT_THAT(r.output, HasSubstr("SCRIVEL by the SCRIVEL project.  Command syntax:"));
    EXPECT_THAT(r.output, HasSubstr("  /?HEX gives you help with hexadecimal and decimal codes"));
    EXPECT_THAT(r.output, Not(HasSubstr("Unexpected parameter")));
  }
  RunResult r = shell("\"$S\" --version");
  EXPECT_EQ(0, r.exitCode);
  EXPECT_THAT(r.output, MatchesRegex("scrivel [0-9]+(\\.[0-9]+)*\n"));
  r = shell("\"$S\" /?");
  EXPECT_EQ(255, r.exitCode);
  EXPECT_THAT(r.output, HasSubstr("Command syntax:"));
}

}  // namespace
