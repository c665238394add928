// Runs over many files: wildcards, directories, "(filelist)" and "@listfile"
// inputs, outputs into a directory, the overwrite policy met by several
// inputs, a run stopped by an empty file, and /REPLACE runs that must never
// lose an original or convert their own results.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "scrivel_fixture.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::outputLines;
using testing_support::rightTrimmed;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;

namespace fs = std::filesystem;

// What the default settings make of an LF text: CR LF line ends and an
// end-of-file mark.
std::string dosText(const std::string& lfText) {
  std::string out;
  for (char c : lfText) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out + '\x1a';
}

// The names of the "Input file:" lines, in the order the run converted them.
std::vector<std::string> convertedInputs(const RunResult& result) {
  const std::string prefix = "Input file:  ";
  std::vector<std::string> names;
  for (const auto& line : outputLines(result.output)) {
    if (line.rfind(prefix, 0) != 0) continue;
    std::string rest = line.substr(prefix.size());
    names.push_back(rest.substr(0, rest.find("  ")));
  }
  return names;
}

// The "NOTE:  Nothing found for" lines, trailing blanks removed.
std::vector<std::string> nothingFoundNotes(const RunResult& result) {
  std::vector<std::string> notes;
  for (const auto& line : outputLines(result.output))
    if (line.rfind("NOTE:  Nothing found for", 0) == 0) notes.push_back(rightTrimmed(line));
  return notes;
}

// A drive C of its own for each test: the temporary directory is C:\.
class ManyFiles : public ::testing::Test, protected testing_support::TestDrive {
 protected:
  RunResult run(const std::vector<std::string>& args, const std::string& cwd = "",
                const std::string& keys = "") {
    RunOptions options = testing_support::driveCOptions(root(), "", cwd);
    options.standardInput = keys;
    RunResult result = testing_support::runScrivel(args, options);
    SCOPED_TRACE(result.output);
    return result;
  }

  void mkdir(const std::string& relative) { fs::create_directories(root().path() / relative); }

  // Every regular file below the drive, as relative paths.
  std::set<std::string> allFiles() const {
    std::set<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root().path()))
      if (e.is_regular_file()) files.insert(fs::relative(e.path(), root().path()).string());
    return files;
  }

  // The contents of every regular file of one directory.
  std::vector<std::string> contentsIn(const std::string& relative) const {
    std::vector<std::string> contents;
    for (const auto& e : fs::directory_iterator(root().path() / relative))
      if (e.is_regular_file())
        contents.push_back(root().read(fs::relative(e.path(), root().path())));
    return contents;
  }

  // The host file of one directory whose name is dosName in any letter case
  // (files the program creates get lower-case host names); "" when none.
  std::string findEntry(const std::string& dir, const std::string& dosName) const {
    auto upper = [](std::string t) {
      for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      return t;
    };
    for (const auto& e : fs::directory_iterator(root().path() / dir))
      if (upper(e.path().filename().string()) == upper(dosName))
        return fs::relative(e.path(), root().path()).string();
    return "";
  }
};

// ------------------------------------------------------------ plain specifications

struct PlainCase {
  const char* fileSpec;
  std::vector<std::string> converted;
};

TEST_F(ManyFiles, WildcardsAndDirectoriesMatchFilesOfOneDirectoryOnly) {
  const PlainCase cases[] = {
      {"in\\*.txt", {"C:\\IN\\A.TXT", "C:\\IN\\C.TXT"}},
      {"in\\*.*", {"C:\\IN\\A.TXT", "C:\\IN\\B.DOC", "C:\\IN\\C.TXT", "C:\\IN\\README"}},
      {"in\\*", {"C:\\IN\\README"}},
      {"in\\?.*", {"C:\\IN\\A.TXT", "C:\\IN\\B.DOC", "C:\\IN\\C.TXT"}},
      {"in", {"C:\\IN\\A.TXT", "C:\\IN\\B.DOC", "C:\\IN\\C.TXT", "C:\\IN\\README"}},
      {"in\\", {"C:\\IN\\A.TXT", "C:\\IN\\B.DOC", "C:\\IN\\C.TXT", "C:\\IN\\README"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fileSpec);
    freshDrive();
    for (const char* name : {"in/A.TXT", "in/B.DOC", "in/C.TXT", "in/README", "in/sub/D.TXT"})
      root().write(name, std::string(name) + "\n");

    RunResult result = run({c.fileSpec, "/REPLACE"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_THAT(convertedInputs(result), ElementsAreArray(c.converted));
    EXPECT_EQ(root().read("in/sub/D.TXT"), "in/sub/D.TXT\n") << "subdirectories are never searched";
    EXPECT_THAT(nothingFoundNotes(result), ElementsAre());
  }
}

TEST_F(ManyFiles, SpecificationMatchingNothingPrintsNoteWithFullPath) {
  mkdir("work");
  root().write("work/A.TXT", "a\n");
  const std::pair<const char*, const char*> cases[] = {
      {"nope.txt", "NOTE:  Nothing found for C:\\WORK\\NOPE.TXT"},
      {"*.doc", "NOTE:  Nothing found for C:\\WORK\\*.DOC"},
      {"..\\missing\\*.txt", "NOTE:  Nothing found for C:\\MISSING\\*.TXT"},
      {"*", "NOTE:  Nothing found for C:\\WORK\\*."},
  };
  for (const auto& [fileSpec, note] : cases) {
    SCOPED_TRACE(fileSpec);
    RunResult result = run({fileSpec, "/REPLACE"}, "work");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_THAT(convertedInputs(result), ElementsAre());
    EXPECT_THAT(nothingFoundNotes(result), ElementsAre(note));
  }
  EXPECT_EQ(root().read("work/A.TXT"), "a\n");
}

// ------------------------------------------------------------ outputs in a directory

TEST_F(ManyFiles, OutputsGoIntoAnExistingDirectory) {
  root().write("in/A.TXT", "alpha\n");
  root().write("in/C.TXT", "gamma\n");
  root().write("in/B.DOC", "beta\n");
  mkdir("out");

  RunResult result = run({"in\\*.txt", "out"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_THAT(convertedInputs(result), ElementsAre("C:\\IN\\A.TXT", "C:\\IN\\C.TXT"));
  EXPECT_EQ(root().read("out/A.TXT"), dosText("alpha\n"));
  EXPECT_EQ(root().read("out/C.TXT"), dosText("gamma\n"));
  EXPECT_EQ(root().read("in/A.TXT"), "alpha\n");
  EXPECT_EQ(allFiles(),
            (std::set<std::string>{"in/A.TXT", "in/B.DOC", "in/C.TXT", "out/A.TXT", "out/C.TXT"}));
}

// Each output is made under the spelling its input was found with: the DOS
// name itself (in code page 850 letters too), its lower case, or any other.
TEST_F(ManyFiles, OutputsKeepTheSpellingOfTheirInputs) {
  const std::vector<std::string> spellings = {"NOTES.TXT", "readme.txt", "Mixed.Txt",
                                              "caf\xc3\xa9.txt",
                                              "CAF\xc3\x89"
                                              "2.TXT"};
  for (size_t i = 0; i < spellings.size(); ++i)
    root().write("in/" + spellings[i], "file " + std::to_string(i) + "\n");
  mkdir("out");

  RunResult result = run({"in\\*.txt", "out"});
  EXPECT_EQ(result.exitCode, 0);
  std::set<std::string> expected;
  for (size_t i = 0; i < spellings.size(); ++i) {
    expected.insert("in/" + spellings[i]);
    expected.insert("out/" + spellings[i]);
    EXPECT_EQ(root().read("out/" + spellings[i]), dosText("file " + std::to_string(i) + "\n"));
  }
  EXPECT_EQ(allFiles(), expected);
}

TEST_F(ManyFiles, MissingOutputDirectoryIsRefusedBeforeAnyFileIsTouched) {
  root().write("in/A.TXT", "alpha\n");
  RunResult result = run({"in\\*.txt", "nowhere"});
  EXPECT_EQ(result.exitCode, 255);
  EXPECT_THAT(result.output, HasSubstr("Could not verify subdirectory called: C:\\NOWHERE"));
  EXPECT_THAT(convertedInputs(result), ElementsAre());
  EXPECT_EQ(allFiles(), std::set<std::string>{"in/A.TXT"});
}

// ------------------------------------------------------------ list forms

TEST_F(ManyFiles, FileListWithDoubledBlankNotesTheEmptyWord) {
  root().write("in/A.TXT", "alpha\n");
  root().write("in/B.DOC", "beta\n");
  mkdir("out");

  // The ";" separators become blanks, so ";;" leaves an empty word.
  RunResult result = run({"(in\\a.txt;;in\\b.doc)", "out"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_THAT(convertedInputs(result), ElementsAre("C:\\IN\\A.TXT", "C:\\IN\\B.DOC"));
  EXPECT_THAT(nothingFoundNotes(result), ElementsAre("NOTE:  Nothing found for"));
  EXPECT_EQ(root().read("out/A.TXT"), dosText("alpha\n"));
  EXPECT_EQ(root().read("out/B.DOC"), dosText("beta\n"));
}

TEST_F(ManyFiles, ListFileSkipsCommentsAndResolvesEntriesFromTheCurrentDirectory) {
  root().write("work/A.TXT", "work a\n");
  root().write("work/docs/X.DOC", "doc x\n");
  root().write("work/docs/Y.DOC", "doc y\n");
  // Decoys beside the list file: entries must not be resolved from there.
  root().write("lists/A.TXT", "decoy a\n");
  root().write("lists/docs/X.DOC", "decoy x\n");
  root().write("lists/FILES.LST",
               "; comment\r\n"
               "' another comment\r\n"
               ": and another\r\n"
               "\r\n"
               "a.txt\r\n"
               "nope.txt\r\n"
               "docs\\*.doc\r\n"
               "\x1a"
               "after.txt\r\n");  // the end-of-file mark ends the list
  mkdir("out");

  RunResult result = run({"@..\\lists\\files.lst", "..\\out"}, "work");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_THAT(convertedInputs(result),
              ElementsAre("C:\\WORK\\A.TXT", "C:\\WORK\\DOCS\\X.DOC", "C:\\WORK\\DOCS\\Y.DOC"));
  EXPECT_THAT(nothingFoundNotes(result),
              ElementsAre("NOTE:  Nothing found for C:\\WORK\\NOPE.TXT"));
  EXPECT_EQ(root().read("out/A.TXT"), dosText("work a\n"));
  EXPECT_EQ(root().read("out/X.DOC"), dosText("doc x\n"));
  EXPECT_EQ(root().read("out/Y.DOC"), dosText("doc y\n"));
  EXPECT_EQ(root().read("lists/A.TXT"), "decoy a\n");
}

TEST_F(ManyFiles, ListFileDebugShowsEveryLineAndEveryScan) {
  root().write("A.TXT", "a\n");
  root().write("L.LST", "; c\n\na.txt\n");
  RunResult result = run({"@l.lst", "/REPLACE", "/DEBUG"});
  EXPECT_EQ(result.exitCode, 0);
  std::vector<std::string> debug;
  for (const auto& line : outputLines(result.output))
    if (line.rfind("DEBUG:  Scanning", 0) == 0 || line.rfind("DEBUG: @ line:", 0) == 0)
      debug.push_back(rightTrimmed(line));
  EXPECT_THAT(debug, ElementsAre("DEBUG:  Scanning @L.LST /-S", "DEBUG: @ line: ; c",
                                 "DEBUG: @ line:", "DEBUG: @ line: a.txt",
                                 "DEBUG:  Scanning C:\\A.TXT /-S"));
}

TEST_F(ManyFiles, ListFileOfCommentsOnlyNotesTheListAsTyped) {
  root().write("C.LST", ";nothing\n\n:here\n");
  RunResult result = run({"@c.lst", "/REPLACE"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_THAT(nothingFoundNotes(result), ElementsAre("NOTE:  Nothing found for @C.LST"));
}

TEST_F(ManyFiles, MissingListFileEndsWithUsageHelp) {
  root().write("A.TXT", "a\n");
  RunResult result = run({"@missing.lst", "/REPLACE"});
  EXPECT_EQ(result.exitCode, 255);
  EXPECT_THAT(outputLines(result.output),
              Contains("Could not find @listfile referenced as @MISSING.LST"));
  EXPECT_THAT(convertedInputs(result), ElementsAre());
  EXPECT_EQ(root().read("A.TXT"), "a\n");
}

TEST_F(ManyFiles, ReportNamedLikeTheListFileIsRefusedBeforeAnyFileIsTouched) {
  // Each changed line appended to the list would come back as an entry:
  // a line "a.txt " with /-TRIM names A.TXT again, without end.
  root().write("A.TXT", "a.txt \n");
  root().write("L.LST", "a.txt\n");
  RunResult result = run({"@l.lst", "/REPLACE", "/-TRIM", "/Fl.lst"});
  EXPECT_EQ(result.exitCode, 255);
  EXPECT_THAT(outputLines(result.output),
              Contains("Report file L.LST is the @listfile referenced as @L.LST"));
  EXPECT_THAT(convertedInputs(result), ElementsAre());
  EXPECT_EQ(root().read("A.TXT"), "a.txt \n");
  EXPECT_EQ(root().read("L.LST"), "a.txt\n");
}

// ------------------------------------------------------------ overwrite policy

struct OverwriteCase {
  const char* name;
  std::vector<std::string> options;
  const char* keys;
  int exitCode;
  const char* outputFrom;  // which input the surviving output holds
};

TEST_F(ManyFiles, SameNameFromTwoDirectoriesMeetsTheOverwritePolicy) {
  const OverwriteCase cases[] = {
      {"overwrite", {"/OVERWRITE"}, "", 0, "second\n"},
      {"never", {"/-OVERWRITE"}, "", 255, "first\n"},
      {"ask, answered O", {}, "O", 0, "second\n"},
      {"ask, answered o", {}, "o", 0, "second\n"},
      {"ask, answered Q", {}, "Q", 255, "first\n"},
      {"ask, no answer (Escape)", {}, "", 255, "first\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    freshDrive();
    root().write("a/X.TXT", "first\n");
    root().write("b/X.TXT", "second\n");
    mkdir("out");

    std::vector<std::string> args = {"(a\\x.txt;b\\x.txt)", "out"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunResult result = run(args, "", c.keys);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_THAT(convertedInputs(result), ElementsAre("C:\\A\\X.TXT", "C:\\B\\X.TXT"));
    EXPECT_EQ(root().read("out/X.TXT"), dosText(c.outputFrom));
    EXPECT_EQ(root().read("a/X.TXT"), "first\n");
    EXPECT_EQ(root().read("b/X.TXT"), "second\n");
  }
}

// ------------------------------------------------------------ stopping the run

TEST_F(ManyFiles, EmptyFileStopsTheRunThroughEveryLevel) {
  const std::pair<const char*, const char*> cases[] = {
      {"plain wildcard", "in\\*.txt"},
      {"file list", "(in\\*.txt;in\\*.doc)"},
      {"list file", "@in.lst"},
  };
  for (const auto& [name, fileSpec] : cases) {
    SCOPED_TRACE(name);
    freshDrive();
    root().write("in/A.TXT", "alpha\n");
    root().write("in/B.TXT", "");
    root().write("in/C.TXT", "gamma\n");
    root().write("in/D.DOC", "delta\n");
    root().write("IN.LST", "in\\*.txt\nin\\*.doc\n");
    mkdir("out");

    RunResult result = run({fileSpec, "out"});
    EXPECT_EQ(result.exitCode, 250);
    EXPECT_THAT(result.output, HasSubstr("Skipping since file is empty"));
    EXPECT_THAT(convertedInputs(result), ElementsAre("C:\\IN\\A.TXT", "C:\\IN\\B.TXT"));
    EXPECT_EQ(root().read("out/A.TXT"), dosText("alpha\n"))
        << "files before the stop stay converted";
    EXPECT_FALSE(root().exists("out/C.TXT"));
    EXPECT_FALSE(root().exists("out/D.DOC"));
    EXPECT_THAT(nothingFoundNotes(result), ElementsAre());
  }
}

// ------------------------------------------------------------ /REPLACE across a run

TEST_F(ManyFiles, ReplaceKeepsEveryOriginalRecoverable) {
  const std::pair<const char*, bool> cases[] = {{"with an old A.BAK", true},
                                                {"without a backup yet", false}};
  for (const auto& [name, oldBackup] : cases) {
    SCOPED_TRACE(name);
    freshDrive();
    root().write("d/A.TXT", "text original\n");
    root().write("d/A.DOC", "doc original\n");
    if (oldBackup) root().write("d/A.BAK", "old backup\n");

    RunResult result = run({"d", "/REPLACE"});
    // The last file (A.TXT) meets the backup made earlier and stays as it was.
    EXPECT_EQ(result.exitCode, 1);
    const auto contents = contentsIn("d");
    EXPECT_THAT(contents, Contains("text original\n"));
    EXPECT_THAT(contents, Contains("doc original\n"));
    EXPECT_EQ(findEntry("d", "A.{X}"), "") << "no temporary file is left behind";
    // Nothing is converted twice: every file holds an original or one conversion of one.
    for (const auto& text : contents) {
      EXPECT_THAT(text, Not(HasSubstr("\r\r"))) << text;
      EXPECT_LE(std::count(text.begin(), text.end(), '\x1a'), 1) << text;
    }
  }
}

TEST_F(ManyFiles, BackupMadeByTheRunIsNotTakenAsInput) {
  root().write("in/A.TXT", "alpha\n");
  RunResult result = run({"(in\\*.txt;in\\*.bak)", "/REPLACE"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_THAT(convertedInputs(result), ElementsAre("C:\\IN\\A.TXT"));
  EXPECT_EQ(root().read("in/A.TXT"), dosText("alpha\n"));
  ASSERT_NE(findEntry("in", "A.BAK"), "");
  EXPECT_EQ(root().read(findEntry("in", "A.BAK")), "alpha\n");
}

TEST_F(ManyFiles, OutputWrittenByTheRunIsNotConvertedAgain) {
  root().write("in/A.TXT", "alpha\n");
  mkdir("out");
  RunResult result = run({"(in\\*.txt;out\\*.txt)", "out"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_THAT(convertedInputs(result), ElementsAre("C:\\IN\\A.TXT"));
  EXPECT_EQ(root().read("out/A.TXT"), dosText("alpha\n"));
}

TEST_F(ManyFiles, DirectoryInputNeedsAnOutputDirectory) {
  // A directory names all its files: the output must be a directory too,
  // so the files of the directory never pile up in one output file (which
  // would sit in the searched directory and be overwritten file by file).
  root().write("in/A.TXT", "alpha\n");
  root().write("in/ALL.OUT", "stale\n");
  root().write("in/B.TXT", "beta\n");
  RunResult result = run({"in", "in\\all.out", "/OVERWRITE"});
  EXPECT_EQ(result.exitCode, 255);
  EXPECT_THAT(result.output, HasSubstr("Could not verify subdirectory called: C:\\IN\\ALL.OUT"));
  EXPECT_THAT(convertedInputs(result), ElementsAre());
  EXPECT_EQ(root().read("in/ALL.OUT"), "stale\n");
}

}  // namespace
