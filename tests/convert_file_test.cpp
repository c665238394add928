// One input file end to end, as a user meets it: the lines the run prints,
// the bytes it writes, /REPLACE with its temporary and backup files, the
// overwrite policy answered through standard input, and the exit codes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "scrivel_fixture.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using testing_support::outputLines;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;

namespace fs = std::filesystem;

// A regular expression, to be joined into patterns; it checks digits and colons, not that the hour
// or minute is in range.
const std::string kTime = "[0-9][0-9]:[0-9][0-9]:[0-9][0-9]";
// Plain text for exact comparison with indented message lines, not part of a pattern.
const std::string kIndent(11, ' ');

/// The lines of output that match the regular expression as a whole.
std::vector<std::string> linesMatching(const RunResult& result, const std::string& pattern) {
  // The pattern must cover the whole line, so leading or trailing blanks in the output have to be
  // in it too. Literal dots and backslashes must be escaped by the caller.
  std::vector<std::string> found;
  const std::regex re(pattern);
  for (const auto& line : outputLines(result.output))
    if (std::regex_match(line, re)) found.push_back(line);
  return found;
}

/// The text after "hh:mm:ss: Done " on the Done lines.
std::vector<std::string> doneLines(const RunResult& result) {
  // The blank after "Done" is required by the pattern and not part of the result, so a Done line
  // without a summary gives an empty string. Tests compare with ElementsAre, which also checks how
  // many files reached that line.
  std::vector<std::string> found;
  const std::regex re(kTime + ": Done (.*)");
  std::smatch m;
  for (const auto& line : outputLines(result.output))
    if (std::regex_match(line, m, re)) found.push_back(m[1]);
  return found;
}

// Puts a backslash before each character that has a meaning in a regular expression, so that
// expected output can be joined into a pattern literally: "a.b" becomes "a\.b". In the
// replacement, $& stands for the matched character.
std::string escapeForRegex(const std::string& text) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(text, special, R"(\$&)");
}

// Drive C is a fresh temporary directory, the working directory its root.
class ConvertFile : public ::testing::Test, protected testing_support::TestDrive {
 protected:
  // Runs the program on drive C with keys as its standard input. With the default empty keys a
  // question meets the end of input at once instead of waiting. A fileSizeLimit makes writes fail
  // partway, which is how the full-disk tests get their error.
  RunResult run(const std::vector<std::string>& args, const std::string& keys = "",
                long fileSizeLimit = -1) {
    RunOptions options = testing_support::driveCOptions(root());
    options.standardInput = keys;
    options.fileSizeLimit = fileSizeLimit;
    RunResult result = testing_support::runScrivel(args, options);
    last_ = result.output;
    return result;
  }

  std::set<std::string> files() const { return testing_support::regularFileNames(root().path()); }

  // The mask keeps the set-ID bits along with the read, write and execute bits, which the
  // permission test needs for its last mode.
  fs::perms permissionsOf(const std::string& name) const {
    return fs::status(root().path() / name).permissions() & fs::perms::mask;
  }

  /// Empty when the program can be run as user 65534 on the test folder
  /// (the test runs as root, setpriv is there, and others may reach both the
  /// program and the folder); otherwise why not.
  std::string whyNobodyCannotRun() const {
    if (::geteuid() != 0 || !fs::exists("/usr/bin/setpriv")) return "needs root and setpriv";
    // Climbs from p to the root and wants the search bit for others on each folder, since one
    // closed folder on the way blocks user 65534. The path must be absolute, or the climb would
    // not arrive at a root to stop at.
    const auto reachable = [](fs::path p) {
      for (;; p = p.parent_path()) {
        struct stat st;
        if (::stat(p.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) return false;
        if (p == p.root_path()) return true;
      }
    };
    if (!reachable(fs::absolute(SCRIVEL_BINARY).parent_path()))
      return "program not reachable by others";
    // The climb starts at the parent because the tests open the drive folder itself with chmod
    // 0777 after this check.
    if (!reachable(root().path().parent_path())) return "test folder not reachable by others";
    return "";
  }

  /// Runs scrivel as user 65534 on drive C.
  RunResult runAsNobody(const std::vector<std::string>& args) {
    // Order matters: setpriv reads its own options first, then the program to run, then that
    // program's arguments. Clearing the groups keeps root's supplementary groups from giving the
    // run access that user 65534 would not have.
    std::vector<std::string> command = {"--reuid=65534", "--regid=65534", "--clear-groups",
                                        SCRIVEL_BINARY};
    command.insert(command.end(), args.begin(), args.end());
    RunResult result = testing_support::runProgram("/usr/bin/setpriv", command,
                                                   testing_support::driveCOptions(root()));
    last_ = result.output;
    return result;
  }

  // Shows the program's output only when a check has failed. Both run and runAsNobody store it in
  // last_, so after several runs in one test it is the output of the latest.
  void TearDown() override {
    if (HasFailure())
      std::cerr << "--- program output ---\n" << last_ << "----------------------\n";
  }

  std::string last_;
};

// ------------------------------------------------------------ the typical run

TEST_F(ConvertFile, TypicalRunPrintsEachStepAndWritesTheConvertedText) {
  // Both words before the tabs are 5 characters long, so each tab becomes 3 blanks up to column 8.
  // The input is 14 + 10 = 24 bytes, the size the output line must show. The trailing blanks go,
  // and the end-of-file mark is added by default.
  root().write("memo.txt", "Name:\tAnn   \r\nTotal\t12\r\n");
  RunResult result = run({"memo.txt", "out.txt"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(root().read("out.txt"), "Name:   Ann\r\nTotal   12\r\n\x1a");

  const auto lines = outputLines(result.output);
  EXPECT_THAT(lines, Contains("Input file:  C:\\MEMO.TXT    Size: 24 bytes"));
  EXPECT_THAT(lines, Contains("Output file: C:\\OUT.TXT  /TO CRLF (DOS text)"));
  EXPECT_THAT(linesMatching(result, kTime + ": Reading C:\\\\MEMO\\.TXT\\.\\.\\.  "),
              Not(IsEmpty()));
  EXPECT_THAT(doneLines(result), ElementsAre("  (EOL input=/CRLF     output=/TO CRLF)"));
  // The note about line-end changes must be missing here, as the input has CR LF already.
  EXPECT_THAT(result.output, Not(HasSubstr("Changed counts above")));
  EXPECT_THAT(result.output, Not(HasSubstr("\x1b[")))
      << "redirected output has no escape sequences";
}

// Lines placed on the 6000-byte steps in which the input is read: a line
// end split over a step, trailing blanks on both sides of one, clean runs
// that cross steps, a tab and a byte to change right after a long clean run.
TEST_F(ConvertFile, LinesAcrossReadStepsComeOutWhole) {
  std::string input;
  std::string expected;
  // Takes the text twice, as it goes in and as it should come out, and keeps input and expected in
  // step. The input gets CR LF and the expected text LF, matching the /TO LF of the run.
  auto line = [&](const std::string& text, const std::string& out) {
    input += text + "\r\n";
    expected += out + "\n";
  };
  // The offset must lie at least 2 bytes beyond the current input, for the CR LF; otherwise the
  // unsigned subtraction wraps. For 5998 on an empty input it writes 5996 letters and a CR LF, so
  // the next line starts at byte 5998.
  auto padTo = [&](size_t offset) {  // a line that ends where offset begins
    const size_t room = offset - input.size() - 2;
    line(std::string(room, 'p'), std::string(room, 'p'));
  };
  padTo(5998);  // "a" is byte 5998, its CR the last of the first step, its LF the next one's first
  line("a", "a");
  // The next line starts at byte 11981 and holds 18 bytes, up to 11998, so its CR is byte 11999
  // and its LF opens the next step. Its trailing blanks must be dropped although the line end is
  // split.
  padTo(12000 - 19);  // the CR of the next line is the last byte of a step
  line(std::string(10, 'q') + std::string(8, ' '), std::string(10, 'q'));
  const std::string clean(5990, 'r');
  // 5990 leaves 6 when divided by 8, so the tab turns into 2 blanks. The expected text computes
  // this from the length, so the run of clean letters can be resized without breaking the line.
  line(clean + "\t" + "x", clean + std::string(8 - clean.size() % 8, ' ') + "x");
  line(clean + "\xC4", clean + "-");  // the default table changes the last byte of the run
  // At this point input holds 23988 bytes, so toStep is 6012. The line then has 6007 letters up to
  // byte 29994 and 9 blanks from 29995 to 30003: five before the step at 30000 and four after it.
  // Trimming has to reach back across the step.
  const size_t toStep = 30000 - input.size();
  line(std::string(toStep - 5, 's') + std::string(9, ' '), std::string(toStep - 5, 's'));
  line("end", "end");
  root().write("steps.txt", input);
  // /-EOF leaves out the end-of-file mark, so the output can be compared with the collected lines
  // as they are.
  RunResult result = run({"steps.txt", "out.txt", "/TO", "LF", "/-EOF"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(root().read("out.txt"), expected);
}

TEST_F(ConvertFile, WildcardInputIntoDirectoryAsUnixText) {
  root().write("A.TXT", "alpha  \r\n\r\n");
  root().write("B.TXT", "beta\r\n");
  // Lies beside the matching files to show that the pattern is applied; the count of two entries
  // in the output folder would catch it, and any temporary file left there as well.
  root().write("C.DOC", "not matched\r\n");
  // Created in lower case but named C:\OUT on the command line, so the run also has to find a host
  // folder whatever the case of its letters.
  fs::create_directory(root().path() / "out");
  RunResult result = run({"*.TXT", "C:\\OUT", "/TO", "LF"});
  EXPECT_EQ(result.exitCode, 0);
  // A new output keeps the host spelling of its input's name.
  EXPECT_EQ(root().read("out/A.TXT"), "alpha\n\n\x1a");
  EXPECT_EQ(root().read("out/B.TXT"), "beta\n\x1a");
  EXPECT_EQ(std::distance(fs::directory_iterator(root().path() / "out"), fs::directory_iterator()),
            2);
  const auto lines = outputLines(result.output);
  EXPECT_THAT(lines, Contains("Output file: C:\\OUT\\A.TXT  /TO LF (Unix text)"));
  EXPECT_THAT(lines, Contains("Output file: C:\\OUT\\B.TXT  /TO LF (Unix text)"));
  EXPECT_THAT(doneLines(result), ElementsAre("  (EOL input=/CRLF     output=/TO LF)",
                                             "  (EOL input=/CRLF     output=/TO LF)"));
  // Printed once per file, because both go from CR LF to LF.
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "          Changed counts above don't include EOL-type changes"),
            2);
}

// The Done-line summary names the input's line ends (none: no line end at all).
TEST_F(ConvertFile, DoneLineSummaryNamesInputAndOutputLineEnds) {
  struct Case {
    const char* name;
    std::string input;
    std::vector<std::string> options;
    std::string summary;
    // Whether the note about uncounted line-end changes is expected. In the table it is true just
    // where the input's line ends are named differently from the output's. The records case has no
    // line ends in its bytes, yet is reported as CR LF, and so has no note.
    bool eolNote;
  };
  const Case cases[] = {
      {"CR LF", "a\r\nb\r\n", {}, "  (EOL input=/CRLF     output=/TO CRLF)", false},
      {"CR", "a\rb\r", {}, "  (EOL input=/CR       output=/TO CRLF)", true},
      {"LF", "a\nb\n", {"/TO", "CR"}, "  (EOL input=/LF       output=/TO CR)", true},
      {"CR CR LF", "a\r\r\nb\r\r\n", {}, "  (EOL input=/CRCRLF   output=/TO CRLF)", true},
      {"mixed", "a\nb\r\n", {}, "  (EOL input=/varies   output=/TO CRLF)", true},
      {"no line end", "abc", {}, "  (EOL input=/none     output=/TO CRLF)", true},
      {"records", "abcdefgh", {"/4"}, "  (EOL input=/CRLF     output=/TO CRLF)", false},
      {"fixed output", "ab\r\n", {"/TO", "10"}, "  (EOL input=/CRLF     output=/TO 10)", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    root().write("IN.TXT", c.input);
    // The output of the previous case is still there, so without /OVERWRITE the run would stop to
    // ask.
    std::vector<std::string> args = {"in.txt", "out.txt", "/OVERWRITE"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunResult result = run(args);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_THAT(doneLines(result), ElementsAre(c.summary));
    EXPECT_EQ(result.output.find("Changed counts above don't include EOL-type changes") !=
                  std::string::npos,
              c.eolNote);
  }
}

TEST_F(ConvertFile, OutputModesAndRecordLengthsAreAnnounced) {
  // 100 bytes without a line end are accepted as one line, being far below the 24000 characters
  // after which a missing line end stops a file.
  root().write("IN.TXT", std::string(100, 'x'));
  struct Case {
    std::vector<std::string> options;
    // These are whole lines compared exactly, blanks included: a record length or /BINARY moves
    // the size along the input line, and under /BINARY the output line ends in two blanks with no
    // /TO part.
    std::string inputLine;
    std::string outputLine;
  };
  const Case cases[] = {
      {{"/TO", "CR"},
       "Input file:  C:\\IN.TXT    Size: 100 bytes",
       "Output file: C:\\OUT.TXT  /TO CR (Mac text)"},
      {{"/40"},
       "Input file:  C:\\IN.TXT  /40   Size: 100 bytes",
       "Output file: C:\\OUT.TXT  /TO CRLF (DOS text)"},
      {{"/TO", "20"},
       "Input file:  C:\\IN.TXT    Size: 100 bytes",
       "Output file: C:\\OUT.TXT  /TO 20"},
      {{"/BINARY"},
       "Input file:  C:\\IN.TXT  /BINARY   Size: 100 bytes",
       "Output file: C:\\OUT.TXT  "},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"in.txt", "out.txt", "/OVERWRITE"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunResult result = run(args);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_THAT(outputLines(result.output), Contains(c.inputLine));
    EXPECT_THAT(outputLines(result.output), Contains(c.outputLine));
  }
}

TEST_F(ConvertFile, BinaryBlocksPassThroughWithoutSummary) {
  // Two and a half blocks; the default table turns the tilde of the first into a blank.
  std::string data;
  // 15000 bytes are two blocks of 6000 and one of 3000, hence 3 blocks processed. The change at
  // byte 100 falls in the first, hence 1 changed block.
  for (int i = 0; i < 15000; ++i) data += static_cast<char>('a' + i % 26);
  std::string expected = data;
  data[100] = '~';
  expected[100] = ' ';
  root().write("IN.BIN", data);
  RunResult result = run({"in.bin", "out.bin", "/BINARY", "/Q"});
  EXPECT_EQ(result.exitCode, 0);
  // Compared inside EXPECT_TRUE so that a failure prints the short message instead of two strings
  // of 15000 bytes. The end-of-file mark is appended to binary output too.
  EXPECT_TRUE(root().read("out.bin") == expected + "\x1a") << "blocks not passed through";
  // One Done line, with nothing after it: there is no line-end summary for blocks.
  EXPECT_THAT(doneLines(result), ElementsAre(""));
  EXPECT_THAT(
      linesMatching(result,
                    ".*" + kTime + ": Blocks processed               3  Changed blocks       1"),
      Not(IsEmpty()));
}

TEST_F(ConvertFile, QuietRunPrintsOneStatusLineAfterTheReadingLine) {
  // Three lines, of which the first changes through its tab and the second is empty. The empty one
  // still counts as processed when /ZAPNULL removes it, and then shows up under Zapped.
  root().write("IN.TXT", "a\tb\r\n\r\nc\r\n");
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"/Q"}, ": Lines processed                3  Changed lines        1"},
      {{"/Q", "/ZAPNULL"}, ": Lines processed                3  Changed       1  Zapped       1"},
  };
  for (const auto& [options, status] : cases) {
    std::vector<std::string> args = {"in.txt", "out.txt", "/OVERWRITE"};
    args.insert(args.end(), options.begin(), options.end());
    RunResult result = run(args);
    EXPECT_EQ(result.exitCode, 0);
    // Under /Q the counts follow the Reading text on the same line, with a second time between
    // them, so one pattern has to cover both. The status is escaped to be matched as plain text.
    EXPECT_THAT(linesMatching(result, kTime + ": Reading C:\\\\IN\\.TXT\\.\\.\\.  " + kTime +
                                          escapeForRegex(status)),
                Not(IsEmpty()));
    // Redirected, the Done line is a line of its own after the counts.
    EXPECT_THAT(doneLines(result), ElementsAre("  (EOL input=/CRLF     output=/TO CRLF)"));
  }
}

TEST_F(ConvertFile, EndOfFileMarkOnlyWhenAsked) {
  // Without an option the mark, byte 0x1A, is written; /-EOF leaves it out. The second run needs
  // /OVERWRITE since the first has made the output.
  root().write("IN.TXT", "x\r\n");
  EXPECT_EQ(run({"in.txt", "out.txt"}).exitCode, 0);
  EXPECT_EQ(root().read("out.txt"), "x\r\n\x1a");
  EXPECT_EQ(run({"in.txt", "out.txt", "/OVERWRITE", "/-EOF"}).exitCode, 0);
  EXPECT_EQ(root().read("out.txt"), "x\r\n");
}

TEST_F(ConvertFile, ReportFileCollectsAHeaderAndTheChangedLinesOfEveryFile) {
  root().write("A.TXT", "clean\r\nwith\ttab\r\n");
  root().write("B.TXT", "clean too\r\n");
  fs::create_directory(root().path() / "out");
  ASSERT_EQ(run({"*.txt", "out", "/Fchanges.log"}).exitCode, 0);
  // The second run names the same report, which must be added to and not started afresh; that is
  // why A.TXT appears twice in the expected text.
  ASSERT_EQ(run({"a.txt", "one.txt", "/Fchanges.log"}).exitCode, 0);

  const std::string report = root().read("changes.log");
  const std::string rule = "\r\n" + std::string(50, '-') + "\r\n";
  const std::string date = "[0-9][0-9]-[0-9][0-9]-[0-9]{4}";
  // The pattern describes the whole report: a rule, date, time and name for each converted file,
  // then its changed lines as they were read, tab included. B.TXT has no changed line but still
  // gets its header.
  const std::regex re(rule + date + " " + kTime + " C:\\\\A\\.TXT\r\nwith\ttab\r\n" +  //
                      rule + date + " " + kTime + " C:\\\\B\\.TXT\r\n" +               //
                      rule + date + " " + kTime + " C:\\\\A\\.TXT\r\nwith\ttab\r\n");
  EXPECT_TRUE(std::regex_match(report, re)) << report;
}

// ------------------------------------------------------------ refusals and stops

TEST_F(ConvertFile, EmptyInputStopsTheRun) {
  root().write("IN.TXT", "");
  RunResult result = run({"in.txt", "out.txt"});
  EXPECT_EQ(result.exitCode, 250);
  EXPECT_THAT(outputLines(result.output), Contains("Skipping since file is empty"));
  // An empty input is turned away without an output file being left behind.
  EXPECT_FALSE(root().exists("out.txt"));
}

TEST_F(ConvertFile, OutputThatIsTheInputItselfIsRefused) {
  const std::string original = "keep\tme\r\n";
  struct Case {
    const char* name;
    const char* output;
    // Makes the output name lead to the input in another way; null where the name alone already
    // does so.
    void (*link)(const fs::path& dir);
  };
  const Case cases[] = {
      {"same name", "IN.TXT", nullptr},
      {"same name in other letters", "c:\\in.txt", nullptr},
      {"hard link", "HARD.TXT",
       [](const fs::path& d) { fs::create_hard_link(d / "IN.TXT", d / "HARD.TXT"); }},
      {"symbolic link", "SOFT.TXT",
       [](const fs::path& d) { fs::create_symlink("IN.TXT", d / "SOFT.TXT"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the links of the previous case. Removing a link leaves IN.TXT in place, and removing
    // a name that does not exist is no error.
    for (const char* n : {"HARD.TXT", "SOFT.TXT"}) fs::remove(root().path() / n);
    root().write("IN.TXT", original);
    if (c.link) c.link(root().path());
    // /OVERWRITE rules out the overwrite policy as the reason for the refusal, which must come
    // from input and output being one file, even under different names. The message is the one for
    // a temporary file.
    RunResult result = run({"in.txt", c.output, "/OVERWRITE"});
    EXPECT_EQ(result.exitCode, 250);
    EXPECT_THAT(outputLines(result.output),
                Contains("Hmmmm....  Temporary file already exists.  Skipping."));
    EXPECT_EQ(root().read("IN.TXT"), original);
  }
}

TEST_F(ConvertFile, ReportFileThatIsOneOfTheFilesIsRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* report;
  };
  const Case cases[] = {
      {"the input", {"a.txt", "o.txt"}, "A.TXT"},
      {"the output", {"a.txt", "o.txt", "/OVERWRITE"}, "O.TXT"},
      {"the backup under /REPLACE", {"a.txt", "/REPLACE"}, "A.BAK"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new drive per case, because the check of the file set at the end must not see anything
    // from the case before.
    freshDrive();
    root().write("A.TXT", "a\tb\r\n");
    // The output and backup exist in all three cases, so the checks below can show that no case
    // wrote, renamed or deleted either of them, whichever file the report names.
    root().write("O.TXT", "old output\r\n");
    root().write("A.BAK", "old backup\r\n");
    std::vector<std::string> args = c.args;
    // The report name is joined directly to /F, in one argument.
    args.push_back(std::string("/F") + c.report);
    RunResult result = run(args);
    EXPECT_EQ(result.exitCode, 250);
    EXPECT_THAT(outputLines(result.output),
                Contains("Report file " + std::string(c.report) +
                         " is this file's input, output or backup.  Skipping."));
    EXPECT_EQ(root().read("A.TXT"), "a\tb\r\n");
    EXPECT_EQ(root().read("O.TXT"), "old output\r\n");
    EXPECT_EQ(root().read("A.BAK"), "old backup\r\n");
    EXPECT_EQ(files(), (std::set<std::string>{"A.TXT", "O.TXT", "A.BAK"}));
  }
}

TEST_F(ConvertFile, ReportMetAgainByAPatternIsSkippedAndTheOtherFilesAreConverted) {
  // The report of an earlier run lies among the inputs and sorts first.
  const std::string oldReport = "\r\n--\r\nan earlier run\r\n";
  // This one file is both an input matched by the pattern and the report to add to. Converting it
  // would change the report while it is in use, so it is skipped, and the exit code 0 comes from
  // B.TXT after it.
  root().write("A.TXT", oldReport);
  root().write("B.TXT", "x\ty\r\n");
  RunResult result = run({"*.txt", "/REPLACE", "/FA.TXT"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_THAT(outputLines(result.output),
              Contains("Report file A.TXT is this file's input, output or backup.  Skipping."));
  EXPECT_EQ(root().read("B.TXT"), std::string("x       y\r\n\x1a"));
  EXPECT_EQ(root().read("b.bak"), "x\ty\r\n");
  const std::string report = root().read("A.TXT");
  // The earlier text must still lead the report; the entry for B.TXT goes behind it, with the line
  // as it was before conversion.
  EXPECT_EQ(report.substr(0, oldReport.size()), oldReport);
  EXPECT_TRUE(testing_support::endsWith(report, "C:\\B.TXT\r\nx\ty\r\n")) << report;
  EXPECT_EQ(files(), (std::set<std::string>{"A.TXT", "B.TXT", "b.bak"}));
}

// One input and an existing directory: the output goes into the directory
// under the input's name, as with several inputs.
TEST_F(ConvertFile, OneInputIntoADirectoryIsWrittenThereUnderItsName) {
  root().write("IN.TXT", "text\r\n");
  fs::create_directory(root().path() / "out");
  RunResult result = run({"in.txt", "out"});
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_THAT(outputLines(result.output),
              Contains("Output file: C:\\OUT\\IN.TXT  /TO CRLF (DOS text)"));
  EXPECT_EQ(root().read("out/IN.TXT"), "text\r\n\x1a");
  // The input shares its name with the output but lies in another folder, so it must stay as it
  // was.
  EXPECT_EQ(root().read("IN.TXT"), "text\r\n");
}

TEST_F(ConvertFile, TextWithoutLineEndIsSkippedWith249) {
  // 30000 bytes exceed the 24000 characters within which a line end must appear. The file is given
  // up with code 249, yet its Done line is still printed, without a summary.
  root().write("IN.TXT", std::string(30000, 'x'));
  RunResult result = run({"in.txt", "out.txt"});
  EXPECT_EQ(result.exitCode, 249);
  EXPECT_THAT(outputLines(result.output),
              Contains("  (Warning...  No EOL within first 24000 characters.  Skipping...)"));
  EXPECT_THAT(doneLines(result), ElementsAre(""));
}

// A file cut short (here: no line end within 24000 bytes) leaves the old
// output as it was, and no partial one where there was none.
TEST_F(ConvertFile, CutShortFileLeavesTheOldOutputAsItWas) {
  root().write("IN.TXT", std::string(30000, 'x'));
  root().write("OUT.TXT", "old output\r\n");
  RunResult result = run({"in.txt", "out.txt", "/OVERWRITE"});
  EXPECT_EQ(result.exitCode, 249);
  EXPECT_EQ(root().read("OUT.TXT"), "old output\r\n");
  EXPECT_THAT(
      outputLines(result.output),
      Contains(kIndent + "Output file C:\\OUT.TXT left as it was.  Deleting temporary file."));
  // The exact set shows that the temporary file is gone as well as that the old output survived.
  EXPECT_EQ(files(), (std::set<std::string>{"IN.TXT", "OUT.TXT"}));

  // The same input again, now with no earlier output: the failed run must not leave a new one
  // either.
  fs::remove(root().path() / "OUT.TXT");
  result = run({"in.txt", "out.txt"});
  EXPECT_EQ(result.exitCode, 249);
  EXPECT_EQ(files(), std::set<std::string>{"IN.TXT"});
}

// A table whose entries chain: "a" doubles thirty times (into 2^30 bytes),
// as does every lower-case letter after it; "x" first becomes "XY".
std::string chainingTable() {
  std::string table = "[SCRIVEL]\r\nx = XY\r\n";
  // Thirty entries from "a" up to the character before DEL: "a = bb", "b = cc" and so on, each
  // doubling what the one before made. The entry "x = XY" stands ahead of them, so an x in the
  // text turns into capitals, which the chain does not touch.
  for (char c = 'a'; c < 'a' + 30; ++c)
    table += std::string(1, c) + " = " + std::string(2, static_cast<char>(c + 1)) + "\r\n";
  return table;
}

TEST_F(ConvertFile, LineThatTheLookupsGrowPastOneMebibyteStopsTheFileWith249) {
  root().write("CHAIN.LKP", chainingTable());
  // The text is in capitals apart from x and a single "a", because any other lower-case letter
  // would start the chain by itself. The line in the middle is the one that grows too long.
  root().write("IN.TXT", "x\r\nTHIS LINE HOLDS AN a\r\nx\r\n");
  RunResult result = run({"in.txt", "out.txt", "/LCHAIN.LKP"});
  EXPECT_EQ(result.exitCode, 249);
  EXPECT_THAT(outputLines(result.output),
              Contains("  (Warning...  Lookup table makes a line of C:\\IN.TXT longer than 1048576 "
                       "characters.  Skipping...)"));
  EXPECT_THAT(doneLines(result), ElementsAre(""));
  // A small output shows that the grown line was not written out.
  EXPECT_LT(root().read("OUT.TXT").size(), 1000u);
}

TEST_F(ConvertFile, ReplaceLeavesAFileWithARunawayLineAsItWasAndGoesOn) {
  root().write("CHAIN.LKP", chainingTable());
  // The first line converts normally and only the second runs away, so a good start must not lead
  // to a partly converted file replacing the input.
  const std::string runaway = "FIRST x\r\nAN a\r\n";
  root().write("A.TXT", "FINE x\n");
  root().write("B.TXT", runaway);
  // A list, for the order: the exit code is the one recorded last.
  RunResult result = run({"(a.txt;b.txt)", "/REPLACE", "/LCHAIN.LKP"});
  EXPECT_EQ(result.exitCode, 249);
  EXPECT_EQ(root().read("A.TXT"), "FINE XY\r\n\x1a");
  EXPECT_EQ(root().read("B.TXT"), runaway);
  // A.TXT was finished before the failure and has its backup; B.TXT has neither a backup nor a
  // temporary file beside it.
  EXPECT_EQ(files(), (std::set<std::string>{"A.TXT", "a.bak", "B.TXT", "CHAIN.LKP"}));
  EXPECT_THAT(outputLines(result.output),
              Contains("  (Warning...  Lookup table makes a line of C:\\B.TXT longer than 1048576 "
                       "characters.  Skipping...)"));
  EXPECT_THAT(outputLines(result.output),
              Contains(kIndent + "Input left as it was.  Deleting temporary file."));
}

// ------------------------------------------------------------ overwrite policy

TEST_F(ConvertFile, ExistingOutputMeetsTheOverwritePolicy) {
  const std::string q = "Overwrite or Quit (O,Q)? ";
  struct Case {
    const char* name;
    std::vector<std::string> options;
    // What the run reads from standard input, one character per answer; a character that is no
    // answer makes the question come again.
    std::string keys;
    int exitCode;
    bool overwritten;
    std::vector<std::string> prompts;  ///< the question lines, in order
  };
  // Redirected, a question answered by O or A stays as a line of its own
  // (on a screen its rows are cleared); other answers are printed after it.
  const Case cases[] = {
      {"/OVERWRITE", {"/OVERWRITE"}, "", 0, true, {}},
      {"/-OVERWRITE", {"/-OVERWRITE"}, "O", 255, false, {}},
      {"answer O", {}, "O", 0, true, {q}},
      {"answer o", {}, "o", 0, true, {q}},
      {"answer Q", {}, "Q", 255, false, {q + "Q"}},
      {"answer n", {}, "n", 255, false, {q + "N"}},
      {"another key, then O", {}, "xO", 0, true, {q + "X", q}},
      {"A asks again, then Q", {}, "AQ", 255, false, {q, q + "Q"}},
      {"end of input", {}, "", 255, false, {q + "Q"}},
      {"extended key shows as a blank", {}, std::string("\0O", 2), 0, true, {q + " ", q}},
  };
  // Both files are written anew for each case, so OUT.TXT exists and holds the old text whenever
  // the policy is met.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    root().write("IN.TXT", "new\r\n");
    root().write("OUT.TXT", "old\r\n");
    std::vector<std::string> args = {"in.txt", "out.txt"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunResult result = run(args, c.keys);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(root().read("OUT.TXT"), c.overwritten ? "new\r\n\x1a" : "old\r\n");
    const auto lines = outputLines(result.output);
    // Each question repeats the line that names the file.
    std::vector<std::string> prompts;
    for (const auto& line : lines) {
      // rfind with position 0 tests whether the line starts with the question, so any answer
      // echoed behind it is kept for the comparison.
      if (line.rfind(q, 0) == 0) prompts.push_back(line);
      if (line == "Output file C:\\OUT.TXT already exists.") prompts.push_back("(exists)");
    }
    std::vector<std::string> expected;
    // Builds the list in the same form as the one collected above, with a marker for the file line
    // before each question. For the keys "xO" that is marker, question with X, marker, plain
    // question.
    for (const auto& p : c.prompts) {
      expected.push_back("(exists)");
      expected.push_back(p);
    }
    EXPECT_EQ(prompts, expected);
    // The advice to use /OVERWRITE belongs to a refusal by option. It must not appear when the
    // user was asked and declined, so it is expected once for /-OVERWRITE and not at all
    // otherwise.
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "Output file already exists.  Specify /OVERWRITE next time"),
              c.options == std::vector<std::string>{"/-OVERWRITE"} ? 1 : 0);
  }
}

TEST_F(ConvertFile, MissingOutputIsWrittenWithoutAsking) {
  root().write("IN.TXT", "x\r\n");
  // /-OVERWRITE refuses an existing output, not the writing itself, so a new name goes through
  // without a question.
  RunResult result = run({"in.txt", "out.txt", "/-OVERWRITE"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(root().read("out.txt"), "x\r\n\x1a");
  EXPECT_THAT(result.output, Not(HasSubstr("already exists")));
}

// ------------------------------------------------------------ /REPLACE

TEST_F(ConvertFile, ReplaceSwapsInChangedFilesAndKeepsTheOldAsBackup) {
  struct Case {
    const char* name;
    std::string file;  ///< host name of the input
    std::string original;
    bool oldBackup;
    // 0 when the input was replaced, 1 when it was left as it was because nothing in it changed.
    int exitCode;
    std::string after;     ///< the input afterwards
    std::string backup;    ///< host name of the backup, "" = none
    std::string dir = "";  ///< host folder of the input, "" = the root
  };
  const Case cases[] = {
      {"changed line", "A.TXT", "one\ttab\r\n", false, 0, "one     tab\r\n\x1a", "a.bak"},
      {"LF file to CR LF", "A.TXT", "unix\n", false, 0, "unix\r\n\x1a", "a.bak"},
      {"LF file with an end-of-file mark", "A.TXT", "unix\n\x1a", false, 0, "unix\r\n\x1a",
       "a.bak"},
      {"no changes", "A.TXT", "clean\r\n", false, 1, "clean\r\n", ""},
      {"old backup replaced", "A.TXT", "unix\n", true, 0, "unix\r\n\x1a", "a.bak"},
      {"name without a dot", "READ", "unix\n", false, 0, "unix\r\n\x1a", "read.bak"},
      {"dot in the folder name only", "READ", "unix\n", false, 0, "unix\r\n\x1a", "read.bak",
       "DIR.X"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    freshDrive();
    const std::string prefix = c.dir.empty() ? "" : c.dir + "/";
    root().write(prefix + c.file, c.original);
    if (c.oldBackup) root().write("A.BAK", "stale backup\r\n");
    // The name is given as a DOS path with a backslash, while the test's own reads and writes use
    // the host path in prefix.
    RunResult result = run({c.dir.empty() ? c.file : c.dir + "\\" + c.file, "/REPLACE"});
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(root().read(prefix + c.file), c.after);
    const std::string dosDir = "C:\\" + (c.dir.empty() ? "" : c.dir + "\\");
    // The names as messages show them, in capitals with drive and folder. For READ the backup is
    // READ.BAK, and in the DIR.X case the dot of the folder must not be mistaken for the start of
    // an extension.
    const std::string dosName = dosDir + std::string(c.file == "READ" ? "READ" : "A.TXT");
    const std::string dosBackup = dosDir + (c.file == "READ" ? "READ.BAK" : "A.BAK");
    const auto lines = outputLines(result.output);
    // With nothing changed no backup is made and the temporary file is deleted, so the input is
    // the sole file left.
    if (c.backup.empty()) {
      EXPECT_EQ(files(), std::set<std::string>{c.file});
      EXPECT_THAT(
          lines,
          Contains(kIndent + "No bad characters/translation found.  Deleting temporary file."));
    } else if (!c.dir.empty()) {
      EXPECT_EQ(root().read(prefix + c.backup), c.original);
      EXPECT_THAT(lines, Contains(kIndent + "Renaming " + dosName + " as " + dosBackup));
    } else {
      // A backup that already exists keeps its host spelling A.BAK, where a new one is named
      // a.bak. Its stale content must have given way to the original text, and the Killing line is
      // printed just in that case.
      EXPECT_EQ(files(), (std::set<std::string>{c.file, c.oldBackup ? "A.BAK" : c.backup}));
      EXPECT_EQ(root().read(c.oldBackup ? "A.BAK" : c.backup), c.original);
      EXPECT_THAT(lines, Contains(kIndent + "Renaming " + dosName + " as " + dosBackup));
      EXPECT_THAT(lines, Contains(kIndent + "Renaming temporary file as " + dosName));
      EXPECT_EQ(std::count(lines.begin(), lines.end(), kIndent + "Killing " + dosBackup),
                c.oldBackup ? 1 : 0);
    }
  }
}

TEST_F(ConvertFile, ReplacedFileKeepsTheInputsPermissions) {
  // Read-only, a mode the creation mask would cut, and set-ID bits, which
  // a new file never gets from its creation alone.
  for (const auto mode : {fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                          fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                          fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all,
                          fs::perms::set_uid | fs::perms::set_gid | fs::perms::owner_all |
                              fs::perms::group_read | fs::perms::group_exec}) {
    root().write("A.TXT", "unix\n");
    // Set after the write, since some of these modes would keep an ordinary user from writing the
    // file.
    fs::permissions(root().path() / "A.TXT", mode);
    // Without this the backup of the previous mode would be there, and the run would have to
    // replace it as well.
    fs::remove(root().path() / "a.bak");
    RunResult result = run({"a.txt", "/REPLACE"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(root().read("A.TXT"), "unix\r\n\x1a");
    EXPECT_EQ(root().read("a.bak"), "unix\n");
    // The converted file is a new one renamed into place, so its mode has to be carried over from
    // the input; creation alone would not give it.
    EXPECT_EQ(permissionsOf("A.TXT"), mode);
    // Gives the owner write access back, so the next round can write A.TXT even when the test does
    // not run as root.
    fs::permissions(root().path() / "A.TXT", fs::perms::owner_all, fs::perm_options::add);
  }
}

TEST_F(ConvertFile, FileOfAnotherUserReplacedByRootKeepsItsOwnerAndGroup) {
  // Giving a file to another user takes root's rights.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  root().write("A.TXT", "unix\n");
  const fs::path path = root().path() / "A.TXT";
  ASSERT_EQ(0, ::chown(path.c_str(), 65534, 65534));
  RunResult result = run({"a.txt", "/REPLACE"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(root().read("A.TXT"), "unix\r\n\x1a");
  // The replacement is created by root and would belong to root unless owner and group were set to
  // those of the input.
  struct stat info {};
  ASSERT_EQ(0, ::stat(path.c_str(), &info));
  EXPECT_EQ(65534u, info.st_uid);
  EXPECT_EQ(65534u, info.st_gid);
}

TEST_F(ConvertFile, FullDiskUnderReplaceLeavesTheInputUntouched) {
  std::string original;
  // The 4000 lines come to 82890 bytes, and the output is longer still through its wider tabs and
  // line ends, so the limit of 20000 bytes is hit well before the end.
  for (int i = 0; i < 4000; ++i) original += "line\twith a tab " + std::to_string(i) + "\n";
  root().write("A.TXT", original);
  // An old backup is present to show that it is not removed before the new text has been written
  // completely.
  root().write("A.BAK", "old backup\r\n");
  RunResult result = run({"a.txt", "/REPLACE"}, "", 20000);
  EXPECT_EQ(result.exitCode, 255);
  EXPECT_EQ(root().read("A.TXT"), original);
  EXPECT_EQ(root().read("A.BAK"), "old backup\r\n");
  EXPECT_EQ(files(), (std::set<std::string>{"A.TXT", "A.BAK"})) << "no temporary file is left";
  // The error names the file the user asked for, not the temporary one in which the write failed.
  EXPECT_THAT(outputLines(result.output), Contains("Error writing C:\\A.TXT: File too large"));
}

TEST_F(ConvertFile, FullDiskKeepsTheOldOutputAndLeavesNoPartialOne) {
  std::string original;
  for (int i = 0; i < 4000; ++i) original += "line\twith a tab " + std::to_string(i) + "\n";
  root().write("A.TXT", original);
  root().write("OUT.TXT", "old output\r\n");
  // /OVERWRITE permits replacing OUT.TXT, but that must wait until the new text is complete: the
  // write fails at 20000 bytes and the old output has to be there unchanged.
  RunResult result = run({"a.txt", "out.txt", "/OVERWRITE"}, "", 20000);
  EXPECT_EQ(result.exitCode, 255);
  EXPECT_EQ(root().read("A.TXT"), original);
  EXPECT_EQ(files(), (std::set<std::string>{"A.TXT", "OUT.TXT"}))
      << "a cut-off output is not left to pass for a converted file";
  EXPECT_EQ(root().read("OUT.TXT"), "old output\r\n");
  EXPECT_THAT(outputLines(result.output), Contains("Error writing C:\\OUT.TXT: File too large"));
}

// Under /REPLACE a file of another user that the caller may not write is
// read-only to it: in a folder open to all it must not be swapped for a file
// of the caller's. Runs as user 65534 when the test runs as root.
TEST_F(ConvertFile, ReplaceLeavesAnotherUsersFileAlone) {
  const std::string why = whyNobodyCannotRun();
  // Skipped with the reason instead of failing, as the test depends on root rights, setpriv and
  // open folders above the drive.
  if (!why.empty()) GTEST_SKIP() << why;
  ::chmod(root().str().c_str(), 0777);
  // Written by root and then set to mode 0644, so user 65534 can read it but not write it. The
  // open folder would allow that user to rename it all the same, which is why the program itself
  // has to refuse.
  root().write("IN.TXT", "a\tb  \r\n");
  ::chmod((root().path() / "IN.TXT").c_str(), 0644);
  RunResult result = runAsNobody({"in.txt", "/REPLACE"});
  EXPECT_EQ(result.exitCode, 255);
  EXPECT_THAT(result.output,
              HasSubstr("Error renaming C:\\IN.TXT as C:\\IN.BAK: Permission denied"));
  EXPECT_EQ(root().read("IN.TXT"), "a\tb  \r\n");
  struct stat st;
  ASSERT_EQ(::stat((root().path() / "IN.TXT").c_str(), &st), 0);
  // Equal content would not be enough: a copy made by user 65534 could hold the same bytes, so the
  // owner is checked too.
  EXPECT_EQ(st.st_uid, 0u);
  std::set<std::string> names;
  // Lists every entry of the folder by its name, so a backup or a temporary file left behind would
  // show.
  for (const auto& e : fs::directory_iterator(root().path()))
    names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"IN.TXT"}));
}

// Under /REPLACE the written bytes decide: every change replaces the file
// (also one that no line counts as changed), and a file that would come
// out as it went in, the appended end-of-file mark apart, stays.
TEST_F(ConvertFile, ReplaceDecidesByTheBytesWritten) {
  struct Case {
    const char* what;
    std::string content;
    std::vector<std::string> options;
    bool replaced;
    std::string result;  // the file's content afterwards
  };
  // With /80 the 100 digits make records of 80 and 20; the second is filled with 60 blanks to 80,
  // giving 160 bytes before the mark.
  const std::string digits(100, '0');
  // The two clean cases differ just in the mark at the end, and both must keep their bytes: the
  // missing mark is not a reason to replace a file. Taking a mark away through /-EOF is a change
  // and does replace it.
  const std::vector<Case> cases = {
      {"blank lines removed", "a\n\n\nb\n", {"/ZAPNULL", "/TO", "LF"}, true, "a\nb\n\x1a"},
      {"last record padded",
       digits,
       {"/80", "/TO", "80"},
       true,
       digits + std::string(60, ' ') + "\x1a"},
      {"line end added to the last line", "a\rb", {"/TO", "CR"}, true, "a\rb\r\x1a"},
      {"trailing blanks trimmed", "a  \r\nb\r\n", {}, true, "a\r\nb\r\n\x1a"},
      {"mark removed by /-EOF", "a\r\n\x1a", {"/-EOF"}, true, "a\r\n"},
      {"clean text without a mark", "a\r\nb\r\n", {}, false, "a\r\nb\r\n"},
      {"clean text with its mark", "a\r\nb\r\n\x1a", {}, false, "a\r\nb\r\n\x1a"},
      {"a lone CR kept as CR", "\r", {"/TO", "CR"}, false, "\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears input and backup of the previous case, so that the file set checked below belongs to
    // this one.
    for (const std::string& name : files()) fs::remove(root().path() / name);
    root().write("Z.TXT", c.content);
    std::vector<std::string> args{"z.txt", "/REPLACE"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunResult result = run(args);
    EXPECT_EQ(root().read("Z.TXT"), c.result);
    if (c.replaced) {
      EXPECT_EQ(result.exitCode, 0);
      EXPECT_EQ(root().read("z.bak"), c.content);
      EXPECT_EQ(files(), (std::set<std::string>{"Z.TXT", "z.bak"}));
    } else {
      EXPECT_EQ(result.exitCode, 1);
      EXPECT_EQ(files(), std::set<std::string>{"Z.TXT"});
      EXPECT_THAT(
          outputLines(result.output),
          Contains(kIndent + "No bad characters/translation found.  Deleting temporary file."));
    }
  }
}

// A file whose backup name is its own name (IN.BAK, or a backup of an
// earlier run that a pattern meets) would be deleted by the "Killing" step.
TEST_F(ConvertFile, ReplaceKeepsAFileThatWouldBeItsOwnBackup) {
  // The tab and trailing blanks would normally be converted, so the file stays because of its name
  // and not because there is nothing to change.
  root().write("IN.BAK", "old\ttext  \r\n");
  RunResult single = run({"in.bak", "/REPLACE"});
  EXPECT_EQ(single.exitCode, 1);
  EXPECT_EQ(root().read("IN.BAK"), "old\ttext  \r\n");
  EXPECT_EQ(files(), std::set<std::string>{"IN.BAK"});
  EXPECT_THAT(
      outputLines(single.output),
      Contains(kIndent + "Backup name C:\\IN.BAK is the input itself.  Input left as it was."));
  // The Killing step deletes the old backup before the input is renamed; here that would be the
  // input itself.
  EXPECT_THAT(single.output, Not(HasSubstr("Killing")));

  // Through a pattern the other files are still converted.
  root().write("B.TXT", "b\ttext\n");
  // The pattern meets IN.BAK again together with B.TXT. The first must be passed over as before
  // without keeping the second from being converted and backed up.
  RunResult pattern = run({"*.*", "/REPLACE"});
  EXPECT_EQ(root().read("IN.BAK"), "old\ttext  \r\n");
  EXPECT_EQ(root().read("B.TXT"), "b       text\r\n\x1a");
  EXPECT_EQ(root().read("b.bak"), "b\ttext\n");
  EXPECT_THAT(
      outputLines(pattern.output),
      Contains(kIndent + "Backup name C:\\IN.BAK is the input itself.  Input left as it was."));
}

// A file of another user that the caller may write is still not taken
// over: the new file would be the caller's. Runs as user 65534 when root.
TEST_F(ConvertFile, ReplaceRefusesAnotherUsersWritableFile) {
  const std::string why = whyNobodyCannotRun();
  if (!why.empty()) GTEST_SKIP() << why;
  ::chmod(root().str().c_str(), 0777);
  // With mode 0666 user 65534 may write the file, so the refusal rests on ownership alone. It is a
  // file left as it was, code 1 with its own message, and not the rename error with code 255 that
  // a read-only file gives.
  root().write("IN.TXT", "a\tb  \r\n");
  ::chmod((root().path() / "IN.TXT").c_str(), 0666);
  RunResult result = runAsNobody({"in.txt", "/REPLACE"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_THAT(outputLines(result.output),
              Contains(kIndent + "C:\\IN.TXT belongs to another user.  Input left as it was."));
  EXPECT_EQ(root().read("IN.TXT"), "a\tb  \r\n");
  struct stat st;
  ASSERT_EQ(::stat((root().path() / "IN.TXT").c_str(), &st), 0);
  // Still root's file, so it was not exchanged for one made by the run.
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(files(), std::set<std::string>{"IN.TXT"});
}

TEST_F(ConvertFile, ReplaceLeavesTheInputAloneWhenTheConversionIsCutShort) {
  // No line end within 24000 characters, so the conversion stops with 249. Under /REPLACE that
  // must end before any renaming: no backup appears and the temporary file is deleted.
  const std::string original(30000, 'x');
  root().write("A.TXT", original);
  RunResult result = run({"a.txt", "/REPLACE"});
  EXPECT_EQ(result.exitCode, 249);
  EXPECT_EQ(root().read("A.TXT"), original);
  EXPECT_EQ(files(), std::set<std::string>{"A.TXT"});
  EXPECT_THAT(outputLines(result.output),
              Contains(kIndent + "Input left as it was.  Deleting temporary file."));
}

TEST_F(ConvertFile, ReplaceNeverDeletesABackupMadeEarlierInTheRun) {
  root().write("A.TXT", "text\toriginal\n");
  root().write("A.DOC", "doc\toriginal\n");
  // Both names lead to the backup A.BAK. The first file makes it; for the second the usual step of
  // deleting an old backup would destroy the only copy of the first one's original text, so A.DOC
  // is left unconverted.
  RunResult result = run({"(a.txt a.doc)", "/REPLACE"});
  EXPECT_EQ(result.exitCode, 1) << "the last file was left as it was";
  EXPECT_EQ(root().read("a.bak"), "text\toriginal\n");
  EXPECT_EQ(root().read("A.DOC"), "doc\toriginal\n");
  EXPECT_EQ(root().read("A.TXT"), "text    original\r\n\x1a");
  EXPECT_EQ(files(), (std::set<std::string>{"A.TXT", "A.DOC", "a.bak"}));
  EXPECT_THAT(
      outputLines(result.output),
      Contains(kIndent +
               "Keeping backup C:\\A.BAK made earlier in this run.  Input left as it was."));
  EXPECT_THAT(result.output, Not(HasSubstr("Killing")));
}

TEST_F(ConvertFile, ReplaceSkipsANameAlreadyHandledAndATemporaryFileAsInput) {
  root().write("a/X.TXT", "first\n");
  root().write("b/X.TXT", "second\n");
  // The two inputs share the base name X.TXT in different folders. The second is skipped for that
  // reason, and the exit code stays the 0 of the first.
  RunResult result = run({"(a\\x.txt b\\x.txt)", "/REPLACE"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(root().read("a/X.TXT"), "first\r\n\x1a");
  EXPECT_EQ(root().read("b/X.TXT"), "second\n") << "a base name handled once is skipped";

  // A left-over file with the name of a temporary file, given as input: it is refused with 250 and
  // keeps its content.
  root().write("T.{X}", "left over\n");
  result = run({"t.{x}", "/REPLACE"});
  EXPECT_EQ(result.exitCode, 250);
  EXPECT_THAT(outputLines(result.output),
              Contains("Hmmmm....  Temporary file already exists.  Skipping."));
  EXPECT_EQ(root().read("T.{X}"), "left over\n");
}

TEST_F(ConvertFile, ReplaceLastCodeWins) {
  // Here the changed file comes first and the clean one last, so the code is the 1 of the clean
  // file.
  root().write("A.TXT", "unix\n");
  root().write("B.TXT", "clean\r\n");
  EXPECT_EQ(run({"(a.txt b.txt)", "/REPLACE"}).exitCode, 1);
  // The same pair the other way round gives 0. New names are used because A.TXT has been converted
  // by the first run and would count as clean now.
  root().write("C.TXT", "clean\r\n");
  root().write("D.TXT", "unix\n");
  EXPECT_EQ(run({"(c.txt d.txt)", "/REPLACE"}).exitCode, 0);
}

}  // namespace
