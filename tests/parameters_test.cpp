// The command line as a user meets it: parameter errors and their messages,
// the "Parms: " echo, help requests, option forms (/TO, /BINARY, record
// lengths, /Q), the limits of the word list, and exit codes of whole runs.
// Every run maps drive C to a temporary directory and works in it; standard
// output is a pipe, so the program sees it redirected.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "scrivel_fixture.h"

namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::endsWith;
using testing_support::outputLines;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;

namespace fs = std::filesystem;

class Parameters : public ::testing::Test {
 protected:
  void SetUp() override { dir.write("in.txt", "first line\r\nsecond line\r\n"); }

  RunResult run(const std::vector<std::string>& args, const std::string& input = "") {
    RunOptions options = testing_support::driveCOptions(dir, "/usr/bin:/bin");
    options.standardInput = input;
    return testing_support::runScrivel(args, options);
  }

  /// Names and contents of every file below the directory.
  std::set<std::string> snapshot() const {
    std::set<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
      std::string name = fs::relative(entry.path(), dir.path()).string();
      if (entry.is_regular_file()) name += "=" + dir.read(name);
      entries.insert(name);
    }
    return entries;
  }

  TempDir dir;
};

/// True when the lines from `from` on are the usage help, ending the output.
bool usageHelpFollows(const std::vector<std::string>& lines, size_t from) {
  if (lines.size() < from + 40) return false;
  return endsWith(lines[from], ".  Command syntax:") && lines[from].rfind("SCRIVEL ", 0) == 0 &&
         lines[from + 1] == "  SCRIVEL { filespec | (filelist) | @listfile } " &&
         lines[lines.size() - 3] == "  /?HEX gives you help with hexadecimal and decimal codes" &&
         lines[lines.size() - 2].empty() && !lines.back().empty();
}

// Every parameter error: its lines right after the banner, then the usage
// help, exit code 255, and no file created or changed.
TEST_F(Parameters, ErrorsPrintTheirMessageThenUsageHelpAndTouchNothing) {
  dir.write("outdir/keep.txt", "x");
  dir.write("a.txt", "a\r\n");
  const std::string notEnough = "Did not specify enough parameters.  Need /REPLACE or outspec";
  const std::string rangeTail = " must be a whole number from 1 to 32767: ";
  // The defaults have trims and fixes on, so /BINARY first switches them off.
  const std::string forcing = "/BINARY requested so forcing /-FIXBS /-FIXTAB /-TRIM /-ZAPNULL";
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> message;
  };
  const std::vector<Case> cases = {
      {{}, {notEnough}},
      {{"in.txt"}, {notEnough}},
      {{"in.txt", "/TRIM", "/Q"}, {notEnough}},
      // More file words than two are names a shell has expanded: the last
      // must be the output directory.
      {{"in.txt", "out.txt", "extra.txt"},
       {"Could not verify subdirectory called: C:\\EXTRA.TXT",
        "  Output subdirectory must exist already if do multiple input files."}},
      {{"in.txt", "out.txt", "/bogus"}, {"Unexpected parameter \"/BOGUS\""}},
      {{"-dash.txt", "out.txt"}, {"Unexpected parameter \"/DASH.TXT\""}},
      {{"in.txt", "out.txt", "/"}, {"Unexpected parameter \"/\""}},
      {{"in.txt", "out.txt", "/Q0"}, {"Unexpected parameter \"/Q0\""}},
      {{"in.txt", "out.txt", "/QX"}, {"Unexpected parameter \"/QX\""}},
      {{"in.txt", "out.txt", "/Freport"}, {"Unexpected parameter \"/FREPORT\""}},
      {{"in.txt", "out.txt", "/I=OTHER.INI"}, {"Unexpected parameter \"/I\""}},
      // "=" splits /L=X.TAB: a lone /L, and X.TAB takes the output's place.
      {{"in.txt", "/L=X.TAB", "out.txt"}, {"Unexpected parameter \"OUT.TXT\""}},
      // A number is digits from the start; a sign is no digit.
      {{"in.txt", "out.txt", "/Q+5"}, {"Unexpected parameter \"/Q+5\""}},
      {{"in.txt", "out.txt", "/TO"}, {"Invalid /TO specification"}},
      {{"in.txt", "out.txt", "/TO", "UNIX"}, {"Invalid /TO specification"}},
      {{"in.txt", "out.txt", "/TO=-5"}, {"Invalid /TO specification"}},
      {{"in.txt", "out.txt", "/BINARY", "/TRIM"},
       {forcing, "Cannot specify /BINARY with any of following parameters:",
        "  /ZAPNULL, /TRIM, /RTRIM, /LTRIM, /FIXBS, /FIXTAB"}},
      {{"in.txt", "out.txt", "/BINARY", "/FIXTAB"},
       {forcing, "Cannot specify /BINARY with any of following parameters:",
        "  /ZAPNULL, /TRIM, /RTRIM, /LTRIM, /FIXBS, /FIXTAB"}},
      {{"in.txt", "out+x.txt"}, {"Invalid output file name \"OUT+X.TXT\""}},
      {{"in.txt", "a\\\\b.txt"}, {"Invalid output file name \"A\\\\B.TXT\""}},
      {{"*.txt", "outdir", "/REPLACE"}, {"Cannot specify /REPLACE as well as output subdirectory"}},
      // A directory as the input means its files: the output must be an
      // existing directory too, never one file written over and over.
      {{"outdir", "outdir", "/REPLACE"},
       {"Cannot specify /REPLACE as well as output subdirectory"}},
      {{"outdir", "out.txt"},
       {"Could not verify subdirectory called: C:\\OUT.TXT",
        "  Output subdirectory must exist already if do multiple input files."}},
      {{"outdir\\", "in.txt"},
       {"Could not verify subdirectory called: C:\\IN.TXT",
        "  Output subdirectory must exist already if do multiple input files."}},
      {{"(a.txt", "in.txt)", "nodir"},
       {"Could not verify subdirectory called: C:\\NODIR",
        "  Output subdirectory must exist already if do multiple input files."}},
      // A list without its ")" swallows the output word.
      {{"(a.txt", "in.txt", "outdir"}, {notEnough}},
      // Record lengths and intervals must fit 1 to 32767.
      {{"in.txt", "out.txt", "/0"}, {"The record length" + rangeTail + "\"/0\""}},
      {{"in.txt", "out.txt", "/0.4"}, {"The record length" + rangeTail + "\"/0.4\""}},
      {{"in.txt", "out.txt", "/32768"}, {"The record length" + rangeTail + "\"/32768\""}},
      {{"in.txt", "out.txt", "/1E9"}, {"The record length" + rangeTail + "\"/1E9\""}},
      {{"in.txt", "out.txt", "/TO", "0"}, {"The output record length" + rangeTail + "\"/TO 0\""}},
      {{"in.txt", "out.txt", "/TO=99999"},
       {"The output record length" + rangeTail + "\"/TO 99999\""}},
      {{"in.txt", "out.txt", "/Q0.4"}, {"The status interval" + rangeTail + "\"/Q0.4\""}},
      {{"in.txt", "out.txt", "/Q40000"}, {"The status interval" + rangeTail + "\"/Q40000\""}},
      {{"in.txt", "out.txt", "/EJECT", "\\300"},
       {"Invalid character code \\300 for /EJECT (codes are \\000 to \\255)"}},
      // A character without a DOS form would be dropped from the name,
      // which then names another file: here the existing in.txt.
      {{"a.txt", "\u20acin.txt", "/OVERWRITE"},
       {"Parameter \"?in.txt\" holds a character that DOS names and options cannot hold"}},
      {{"a.txt", "in\xff.txt", "/OVERWRITE"},
       {"Parameter \"in?.txt\" holds a character that DOS names and options cannot hold"}},
      {{"\u00e9t\u00e9\u20ac.txt", "/REPLACE"},
       {"Parameter \"\u00e9t\u00e9?.txt\" holds a character that DOS names and options cannot "
        "hold"}},
  };
  const auto before = snapshot();
  for (const auto& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    RunResult r = run(c.args);
    EXPECT_EQ(r.exitCode, 255);
    auto lines = outputLines(r.output);
    ASSERT_GT(lines.size(), c.message.size() + 1);
    EXPECT_EQ(lines[0].rfind("SCRIVEL (/? for help)  ", 0), 0u) << lines[0];
    EXPECT_THAT(std::vector<std::string>(lines.begin() + 1,
                                         lines.begin() + 1 + static_cast<long>(c.message.size())),
                ElementsAreArray(c.message));
    EXPECT_TRUE(usageHelpFollows(lines, 1 + c.message.size())) << r.output;
    EXPECT_EQ(snapshot(), before);
  }
}

// The echo of the effective flags and the report line come before the
// lookup table is loaded; a missing lookup file then ends the run with the
// usage help, so these runs write nothing either.
TEST_F(Parameters, EchoLineShowsTheEffectiveFlags) {
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> lines;  // printed after the banner
  };
  const std::string noReport = "No report on changed characters (/-F) will be created";
  const std::string forcing = "/BINARY requested so forcing /-FIXBS /-FIXTAB /-TRIM /-ZAPNULL";
  const std::vector<Case> cases = {
      {{}, {"Parms: /TEXT /-ZAPNULL /TRIMR /FIXBS /FIXTAB ", noReport}},
      {{"/TRIM", "/ZAPNULL"}, {"Parms: /TEXT /ZAPNULL /TRIM /FIXBS /FIXTAB ", noReport}},
      // A leading "-" stands for "/": -trim is /TRIM, --fixbs is /-FIXBS.
      {{"/LTRIM", "--fixbs", "/-FIXTAB"},
       {"Parms: /TEXT /-ZAPNULL /TRIML /-FIXBS /-FIXTAB ", noReport}},
      {{"--trim"}, {"Parms: /TEXT /-ZAPNULL /-TRIM /FIXBS /FIXTAB ", noReport}},
      {{"/-TRIM", "-trim"}, {"Parms: /TEXT /-ZAPNULL /TRIM /FIXBS /FIXTAB ", noReport}},
      {{"/TRIM", "/-LTRIM"}, {"Parms: /TEXT /-ZAPNULL /-TRIM /FIXBS /FIXTAB ", noReport}},
      {{"/TRIM", "/RTRIM", "/ZAPNULL", "/-ZAPNULL"},
       {"Parms: /TEXT /-ZAPNULL /TRIMR /FIXBS /FIXTAB ", noReport}},
      {{"/BINARY"}, {forcing, "Parms: /BINARY", noReport}},
      {{"/-TRIM", "/-FIXBS", "/-FIXTAB", "/BINARY"}, {"Parms: /BINARY", noReport}},
      {{"/BINARY", "/TEXT"},
       {forcing, "Parms: /TEXT /-ZAPNULL /-TRIM /-FIXBS /-FIXTAB ", noReport}},
      {{"/Frep.txt"},
       {"Parms: /TEXT /-ZAPNULL /TRIMR /FIXBS /FIXTAB ",
        "Report on changed characters (/Ffilename) will be written to REP.TXT"}},
      {{"/Frep.txt", "/-F"}, {"Parms: /TEXT /-ZAPNULL /TRIMR /FIXBS /FIXTAB ", noReport}},
  };
  const auto before = snapshot();
  for (const auto& c : cases) {
    std::vector<std::string> args = {"in.txt", "out.txt", "/LNOFILE.TAB"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    SCOPED_TRACE(joined);
    RunResult r = run(args);
    EXPECT_EQ(r.exitCode, 255);
    auto lines = outputLines(r.output);
    ASSERT_GT(lines.size(), c.lines.size() + 2);
    EXPECT_THAT(std::vector<std::string>(lines.begin() + 1,
                                         lines.begin() + 1 + static_cast<long>(c.lines.size())),
                ElementsAreArray(c.lines));
    EXPECT_EQ(lines[1 + c.lines.size()], "Could not find alternative lookup file: NOFILE.TAB");
    EXPECT_TRUE(usageHelpFollows(lines, 2 + c.lines.size())) << r.output;
    EXPECT_EQ(snapshot(), before);
  }
}

// Only slots 1 to 29 are interpreted; the 30th word is read only as the value
// of an option in slot 29.
TEST_F(Parameters, WordsBeyondTheTwentyNinthAreNotInterpreted) {
  auto lineOf = [](size_t bogusAt) {
    std::vector<std::string> args = {"in.txt", "out.txt", "/LNOFILE.TAB"};
    while (args.size() + 1 < bogusAt) args.push_back("/TEXT");
    args.push_back("/BOGUS");
    return args;
  };
  RunResult at29 = run(lineOf(29));
  EXPECT_THAT(at29.output, HasSubstr("Unexpected parameter \"/BOGUS\""));
  RunResult at30 = run(lineOf(30));
  EXPECT_THAT(at30.output, Not(HasSubstr("Unexpected parameter")));
  EXPECT_THAT(at30.output, HasSubstr("Could not find alternative lookup file: NOFILE.TAB"));

  // /TO in slot 29 takes slot 30 as its value.
  std::vector<std::string> toAt29 = {"in.txt", "out.txt", "/LNOFILE.TAB"};
  while (toAt29.size() < 28) toAt29.push_back("/TEXT");
  toAt29.push_back("/TO");
  toAt29.push_back("LF");
  RunResult valueIn30 = run(toAt29);
  EXPECT_THAT(valueIn30.output, Not(HasSubstr("Invalid /TO specification")));
  EXPECT_THAT(valueIn30.output, HasSubstr("Could not find alternative lookup file"));
}

// The usage help redirected: every line in order, no prompt, no escape
// sequence, exit code 255; words around a help request do not matter.
TEST_F(Parameters, HelpRequestsPrintTheWholeUsageHelp) {
  RunResult reference = run({"/?"});
  EXPECT_EQ(reference.exitCode, 255);
  auto lines = outputLines(reference.output);
  EXPECT_TRUE(usageHelpFollows(lines, 1)) << reference.output;
  EXPECT_EQ(lines.size(), 1u + 1 + 19 + 17 + 14 + 2);
  // The help is paged for an 80-column screen: no line wraps there, our own
  // header and contact line included.
  for (const auto& line : lines) EXPECT_LE(line.size(), 79u) << line;
  EXPECT_THAT(reference.output, Not(HasSubstr("\x1b")));
  EXPECT_THAT(reference.output, Not(HasSubstr("-- more --")));
  // The page breaks leave no trace when redirected.
  EXPECT_THAT(reference.output,
              HasSubstr("  /n says input lines are of a fixed length\n"
                        "  /TO CRLF says output lines end with CR/LF (DOS text file)\n"));
  EXPECT_THAT(reference.output,
              HasSubstr("    the file; text files end with an EOF by default\n"
                        "  /Frptfile lets you specify the name of the file to use for writing\n"));

  const std::vector<std::vector<std::string>> sameHelp = {
      {"/HELP"},
      {"help"},
      {"/MONO", "/?"},
      {"in.txt", "/bogus", "/?"},
      {"in.txt", "out.txt", "/help"},
      {"/TO", "CR", "HELP", "/BOGUS"},
  };
  for (const auto& args : sameHelp) {
    SCOPED_TRACE(args.back());
    RunResult r = run(args);
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(r.output, reference.output);
  }
  // Words before HELP are interpreted first.
  RunResult bogusFirst = run({"/BOGUS", "HELP"});
  EXPECT_EQ(bogusFirst.exitCode, 255);
  EXPECT_THAT(bogusFirst.output, HasSubstr("Unexpected parameter \"/BOGUS\""));
}

// The code table redirected: the printed lines arrive, the rows written
// straight to the screen do not.
TEST_F(Parameters, CodeTableRedirectedPrintsOnlyItsLines) {
  for (const std::string request : {"/?HEX", "/?&h"}) {
    SCOPED_TRACE(request);
    RunResult r = run({"in.txt", "out.txt", request});
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_THAT(r.output, Not(HasSubstr("\x1b")));
    EXPECT_THAT(r.output, HasSubstr("this program either by &H3D or \\061.\n\n"));
    const std::string top =
        "┌─────────────┬─────────────┬─────────────┬─────────────┬─────────────┐\n";
    const std::string heading =
        "│ dec  hex ch │ dec  hex ch │ dec  hex ch │ dec  hex ch │ dec  hex ch │\n";
    const std::string rule =
        "├─────────────┼─────────────┼─────────────┼─────────────┼─────────────┤\n";
    size_t parts = 0;
    for (size_t at = r.output.find(top + heading + rule); at != std::string::npos;
         at = r.output.find(top + heading + rule, at + 1))
      ++parts;
    EXPECT_EQ(parts, 3u);
    // The rows are lines of text too, control codes shown as their glyphs.
    EXPECT_THAT(r.output, HasSubstr(rule + "│ \\000 &H00   │ \\020 &H14 ¶ │ \\040 &H28 ( │"));
    EXPECT_THAT(r.output, HasSubstr("│ \\007 &H07 • │"));
    EXPECT_THAT(r.output, HasSubstr("│ \\010 &H0A ◙ │"));
    EXPECT_THAT(
        r.output,
        HasSubstr("│ \\219 &HDB █ │ \\239 &HEF ´ │             │             │             │\n"));
    EXPECT_THAT(r.output, Not(HasSubstr("&H100")));
    EXPECT_TRUE(endsWith(r.output,
                         "Note:  Special codes:\n\n"
                         "  Tab                  \\009  &H09\n"
                         "  Line feed            \\010  &H0A\n"
                         "  Carriage return      \\013  &H0D\n"
                         "  Page eject           \\012  &H0C\n"
                         "  End of file          \\026  &H1A\n"
                         "  Escape               \\027  &H1B\n"
                         "  Null                 \\000  &H00\n"
                         "  Space                \\032  &H20\n"
                         "  Invisible space      \\255  &HFF\n"))
        << r.output;
    EXPECT_FALSE(dir.exists("out.txt"));
  }
}

// A normal run: banner, echo, report line, one empty line, then the file.
TEST_F(Parameters, TypicalRunStartsWithBannerAndEcho) {
  RunResult r = run({"in.txt", "out.txt", "/-L"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  auto lines = outputLines(r.output);
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0].rfind("SCRIVEL (/? for help)  ", 0), 0u);
  EXPECT_TRUE(endsWith(lines[0], "  Revised 11/27/98"));
  EXPECT_EQ(lines[1], "Parms: /TEXT /-ZAPNULL /TRIMR /FIXBS /FIXTAB ");
  EXPECT_EQ(lines[2], "No report on changed characters (/-F) will be created");
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4].rfind("Input file:  ", 0), 0u) << lines[4];
  EXPECT_EQ(dir.read("out.txt"), "first line\r\nsecond line\r\n\x1a");
}

// /TO forms, the end-of-file mark, and record lengths (rounded halves to
// even), seen in the output bytes and the mode the file lines announce.
TEST_F(Parameters, OutputFormsFollowTheOptions) {
  dir.write("in.txt", "ab\r\ncd  \r\n");
  struct Case {
    std::vector<std::string> options;
    std::string output;
    std::string outputMode;  // end of the "Output file:" line
  };
  const std::vector<Case> cases = {
      {{"/TO", "LF"}, "ab\ncd\n\x1a", "/TO LF (Unix text)"},
      {{"/TO=cr"}, "ab\rcd\r\x1a", "/TO CR (Mac text)"},
      {{"/TO", "CR", "/TO", "crlf"}, "ab\r\ncd\r\n\x1a", "/TO CRLF (DOS text)"},
      {{"-to=lf", "/-EOF"}, "ab\ncd\n", "/TO LF (Unix text)"},
      {{"/-EOF", "/EOF"}, "ab\r\ncd\r\n\x1a", "/TO CRLF (DOS text)"},
      {{"/TO", "4"}, "ab  cd  \x1a", "/TO 4"},
      {{"/TO=4.5"}, "ab  cd  \x1a", "/TO 4"},
      {{"/TO=3.5X"}, "ab  cd  \x1a", "/TO 4"},
      {{"/TO=2E0"}, "abcd\x1a", "/TO 2"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"in.txt", "out.txt", "/-L", "/OVERWRITE"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    SCOPED_TRACE(c.outputMode + " " + c.options.back());
    RunResult r = run(args);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(dir.read("out.txt"), c.output);
    EXPECT_THAT(r.output, HasSubstr("Output file: C:\\OUT.TXT  " + c.outputMode + "\n"));
  }
}

// /BINARY passes blocks untouched; record lengths given before or after it
// win over its 6000-byte blocks.
TEST_F(Parameters, BinaryWithAndWithoutRecordLengths) {
  // Printable bytes only: the default table blanks control codes even in
  // binary mode. Blanks at both ends of records show that nothing is trimmed.
  const std::string data = "ab   cd  efg";
  dir.write("in.bin", data);
  struct Case {
    std::vector<std::string> options;
    std::string inputMode;  // end of the "Input file:" line, before "Size:"
    std::string output;
    std::string echo = "Parms: /BINARY\n";
  };
  const std::vector<Case> cases = {
      {{"/BINARY"}, "/BINARY ", data + "\x1a"},
      {{"/BINARY", "/-EOF"}, "/BINARY ", data},
      // /TEXT after /BINARY shows text in the echo, but the record lengths
      // stay at 6000-byte blocks.
      {{"/BINARY", "/TEXT"},
       "/BINARY ",
       data + "\x1a",
       "Parms: /TEXT /-ZAPNULL /-TRIM /-FIXBS /-FIXTAB \n"},
      // Fixed records keep the default CR LF after each record.
      {{"/5", "/BINARY"}, "/5 ", "ab   \r\ncd  e\r\nfg   \r\n\x1a"},
      {{"/BINARY", "/5"}, "/5 ", "ab   \r\ncd  e\r\nfg   \r\n\x1a"},
      {{"/BINARY", "/4.5"}, "/4 ", "ab  \r\n cd \r\n efg\r\n\x1a"},
      {{"/BINARY", "/4", "/TO", "6"}, "/4 ", "ab     cd    efg  \x1a"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"in.bin", "out.bin", "/-L", "/OVERWRITE"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    SCOPED_TRACE(c.inputMode + c.options.back());
    RunResult r = run(args);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_THAT(r.output, HasSubstr(c.echo));
    EXPECT_THAT(r.output, HasSubstr("Input file:  C:\\IN.BIN  " + c.inputMode + "  Size: "));
    EXPECT_EQ(dir.read("out.bin"), c.output);
  }
}

// /Q prints one summary line per file instead of periodic status lines; the
// last of /Q and /Qn wins. (Periodic lines only rewrite the screen, so a
// redirected run without /Q shows none.)
TEST_F(Parameters, QuietAndStatusIntervalLastOneWins) {
  struct Case {
    std::vector<std::string> options;
    bool summary;
  };
  const std::vector<Case> cases = {
      {{}, false},      {{"/Q"}, true}, {{"/Q", "/Q10"}, false}, {{"/Q10", "/Q"}, true},
      {{"-q1"}, false},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"in.txt", "out.txt", "/-L", "/OVERWRITE"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    SCOPED_TRACE(args.back());
    RunResult r = run(args);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output.find("Lines processed") != std::string::npos, c.summary) << r.output;
  }
}

// Option edge cases that shape the file words.
TEST_F(Parameters, FileWordsAroundOptions) {
  // "=" splits /EJECT's value off, and the two file words still follow.
  dir.write("in.txt",
            "a\x0c"
            "b\r\n");
  RunResult eject = run({"/EJECT=&H0D0A", "in.txt", "out.txt", "/-L"});
  EXPECT_EQ(eject.exitCode, 0) << eject.output;
  std::string ejected = dir.read("out.txt");
  EXPECT_EQ(ejected.find('\x0c'), std::string::npos);
  EXPECT_THAT(ejected, HasSubstr("a\r\nb"));

  // The value of /EJECT is taken as typed: letter case and a leading "-"
  // stay.
  RunResult typed = run({"in.txt", "out.txt", "/-L", "/OVERWRITE", "/EJECT", "-Xy"});
  EXPECT_EQ(typed.exitCode, 0) << typed.output;
  EXPECT_THAT(dir.read("out.txt"), HasSubstr("a-Xyb"));

  // -replace is /REPLACE; an output word beside it plays no part.
  dir.write("lf.txt", "one\ntwo\n");
  RunResult replaced = run({"lf.txt", "unused.txt", "-replace", "/-L"});
  EXPECT_EQ(replaced.exitCode, 0) << replaced.output;
  EXPECT_EQ(dir.read("lf.txt"), "one\r\ntwo\r\n\x1a");
  EXPECT_EQ(dir.read("lf.bak"), "one\ntwo\n");
  EXPECT_FALSE(dir.exists("unused.txt"));

  // A file list split over words and ";" goes into an existing directory.
  dir.write("a.txt", "A\n");
  dir.write("b.txt", "B\n");
  dir.write("c.txt", "C\n");
  fs::create_directory(dir.path() / "outdir");
  RunResult list = run({"(a.txt;b.txt", "c.txt)", "outdir", "/-L"});
  EXPECT_EQ(list.exitCode, 0) << list.output;
  EXPECT_EQ(dir.read("outdir/a.txt"), "A\r\n\x1a");
  EXPECT_EQ(dir.read("outdir/b.txt"), "B\r\n\x1a");
  EXPECT_EQ(dir.read("outdir/c.txt"), "C\r\n\x1a");

  // A directory as the input, with or without its "\", converts each of
  // its files into the output directory under its own name; subdirectories
  // are not entered.
  dir.write("src/one.txt", "1\n");
  dir.write("src/two.dat", "2\n");
  dir.write("src/deeper/three.txt", "3\n");
  for (const std::string input : {"src", "src\\"}) {
    SCOPED_TRACE(input);
    fs::remove_all(dir.path() / "into");
    fs::create_directory(dir.path() / "into");
    RunResult intoDir = run({input, "into", "/-L"});
    EXPECT_EQ(intoDir.exitCode, 0) << intoDir.output;
    EXPECT_EQ(dir.read("into/one.txt"), "1\r\n\x1a");
    EXPECT_EQ(dir.read("into/two.dat"), "2\r\n\x1a");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "into"), fs::directory_iterator()),
              2);
    EXPECT_EQ(dir.read("src/one.txt"), "1\n");
  }

  // /REPLACE over a directory replaces each of its files in place.
  RunResult inPlace = run({"src", "/REPLACE", "/-L"});
  EXPECT_EQ(inPlace.exitCode, 0) << inPlace.output;
  EXPECT_EQ(dir.read("src/one.txt"), "1\r\n\x1a");
  EXPECT_EQ(dir.read("src/two.dat"), "2\r\n\x1a");
  EXPECT_EQ(dir.read("src/one.bak"), "1\n");
  EXPECT_EQ(dir.read("src/two.bak"), "2\n");
  EXPECT_EQ(dir.read("src/deeper/three.txt"), "3\n");
}

// /REPLACE without a file word names no input: the run finds nothing,
// says so, changes nothing and ends normally.
TEST_F(Parameters, ReplaceWithoutInputFindsNothing) {
  const auto before = snapshot();
  RunResult r = run({"/REPLACE", "/-L"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  auto lines = outputLines(r.output);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "NOTE:  Nothing found for ");
  EXPECT_THAT(r.output, Not(HasSubstr("Input file:")));
  EXPECT_EQ(snapshot(), before);
}

// The exit code of a run is the last one recorded; an abandoned run ends
// with 250 whatever came before.
TEST_F(Parameters, ExitCodeIsTheLastOneRecorded) {
  const std::string clean = "clean\r\n\x1a";
  const std::string lfText = "lf\n";
  const std::string noLineEnd(30000, 'x');
  struct Case {
    std::string first, second;
    std::vector<std::string> options;
    int exitCode;
  };
  const std::vector<Case> cases = {
      {lfText, clean, {"/REPLACE"}, 1},  // replaced, then unchanged
      {clean, lfText, {"/REPLACE"}, 0},  // unchanged, then replaced
      {noLineEnd, lfText, {"/REPLACE"}, 0}, {lfText, noLineEnd, {"/REPLACE"}, 249},
      {noLineEnd, lfText, {"outdir"}, 249},  // a plain conversion records nothing
      {lfText, "", {"/REPLACE"}, 250},       // an empty file stops the run
  };
  fs::create_directory(dir.path() / "outdir");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options[0] + " " + std::to_string(c.exitCode));
    dir.write("one.txt", c.first);
    dir.write("two.txt", c.second);
    for (const char* leftover : {"one.bak", "two.bak", "outdir/one.txt", "outdir/two.txt"})
      fs::remove(dir.path() / leftover);
    std::vector<std::string> args = {"(one.txt;two.txt)", "/-L"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunResult r = run(args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
  }
}

}  // namespace
