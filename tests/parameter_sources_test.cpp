// Where parameters come from, as a user meets it: SCRIVEL.INI (found in the
// current directory or along PATH, chosen with /I or QZ, switched off with
// /-I), the SCRIVEL variable with its commas, %NAME% references and the
// command line, joined so that the command line wins.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "scrivel_fixture.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;

/// A drive C of its own: root/WORK is the current directory, root/BIN and
/// root/EMPTY are on PATH, nothing of the host's environment leaks in.
class ParameterSources : public ::testing::Test {
 protected:
  void SetUp() override {
    root_.write("work/IN.TXT", "a line  \n\n\tA\n");
    root_.write("bin/README", "");
    root_.write("empty/README", "");
    root_.write("tmpout/README", "");
    env_ =
        testing_support::driveCOptions(root_, root_.str() + "/empty:" + root_.str() + "/bin").env;
    for (const char* name : {"TEMP", "LOOP"}) env_[name] = std::nullopt;
  }

  RunResult run(const std::vector<std::string>& args,
                const std::map<std::string, std::optional<std::string>>& extra = {}) {
    RunOptions options;
    options.workingDirectory = root_.str() + "/work";
    options.env = env_;
    for (const auto& [name, value] : extra) options.env[name] = value;
    return testing_support::runScrivel(args, options);
  }

  /// The text after "/DEBUG: " in the output, or "(none)".
  static std::string debugEcho(const RunResult& result) {
    for (const auto& line : testing_support::outputLines(result.output))
      if (line.rfind("/DEBUG: ", 0) == 0) return line.substr(8);
    return "(none)";
  }

  TempDir root_;
  std::map<std::string, std::optional<std::string>> env_;
};

TEST_F(ParameterSources, InitFileThenEnvironmentThenCommandLine) {
  root_.write("work/SCRIVEL.INI", "/TRIM\n");
  RunResult plain = run({"IN.TXT", "OUT.TXT", "/DEBUG"}, {{"SCRIVEL", "/ZAPNULL"}});
  EXPECT_EQ("/TRIM /ZAPNULL IN.TXT OUT.TXT /DEBUG", debugEcho(plain));
  EXPECT_THAT(plain.output, HasSubstr("Parms: /TEXT /ZAPNULL /TRIM "));
  EXPECT_EQ(0, plain.exitCode) << plain.output;
  EXPECT_EQ("a line\r\nA\r\n\x1a", root_.read("work/out.txt"));

  // The command line overrides both; the environment overrides the init file.
  RunResult overridden = run({"IN.TXT", "OUT2.TXT", "/-TRIM"}, {{"SCRIVEL", "/-ZAPNULL /LTRIM"}});
  EXPECT_THAT(overridden.output, HasSubstr("Parms: /TEXT /-ZAPNULL /-TRIM "));
  EXPECT_EQ(0, overridden.exitCode) << overridden.output;
}

TEST_F(ParameterSources, InitFileSectionsCommentsAndCuts) {
  root_.write("work/SCRIVEL.INI",
              "; a comment\n"
              "'/BINARY\n"
              ":/BINARY\n"
              "/ZAPNULL  ; two blanks and a semicolon start a comment\n"
              "/-FIXTAB   /* so does a slash and a star\n"
              "/FIXBS /FIXTAB    ; blanks before the comment go with it\n"
              "[OTHER]\n"
              "/LTRIM\n"
              "[Scrivel]\n"
              "   /TO=LF   \n"
              "/EOF;not a comment\n"
              "BINARY\n");
  RunResult result = run({"IN.TXT", "OUT.TXT", "/DEBUG", "/-EOF"});
  EXPECT_EQ(
      "/ZAPNULL /-FIXTAB /FIXBS /FIXTAB /TO=LF /EOF;not a comment IN.TXT OUT.TXT /DEBUG /-EOF",
      debugEcho(result));
}

TEST_F(ParameterSources, InitFileLookupStatementsTakeEffect) {
  root_.write("work/SCRIVEL.INI",
              "/-FIXTAB\n"
              "[SCRIVEL]\n"
              "a = b\n"
              "[OTHER]\n"
              "l = x\n");
  RunResult result = run({"IN.TXT", "OUT.TXT"});
  ASSERT_EQ(0, result.exitCode) << result.output;
  EXPECT_THAT(result.output, HasSubstr(" 1 lookups"));
  EXPECT_EQ("b line\r\n\r\n\tA\r\n\x1a", root_.read("work/out.txt"));
}

TEST_F(ParameterSources, ShippedSampleInitFile) {
  std::filesystem::copy_file(std::string(SOURCE_DIR) + "/samples/SCRIVEL.INI",
                             root_.path() / "work" / "SCRIVEL.INI");
  // Box drawing, accented letters, a blank line, a page eject, a bell, a
  // no-break blank and a soft hyphen.
  root_.write("work/BOX.TXT",
              "\xda\xc4\xc4\xbf\r\n\xb3\x84\x94\x81\xe1\xb3\r\n\r\n"
              "\xc0\xcd\xcd\xd9\x0c\x07 x\xff\xf0y\r\n");
  RunResult result = run({"BOX.TXT", "OUT.TXT", "/DEBUG"});
  ASSERT_EQ(0, result.exitCode) << result.output;
  // The [HEXESC] section's /BINARY is not read.
  EXPECT_EQ("/TO=LF /ZAPNULL /EJECT=NONE BOX.TXT OUT.TXT /DEBUG", debugEcho(result));
  EXPECT_THAT(result.output, HasSubstr(" 32 lookups"));
  EXPECT_EQ("+--+\n|aeoeuess|\n+==+* x y\n\x1a", root_.read("work/out.txt"));
}

TEST_F(ParameterSources, CommasOfTheVariableSeparateWordsOutsideQuotes) {
  RunResult result = run({"IN.TXT", "OUT.TXT", "/DEBUG"}, {{"SCRIVEL", "/TO,CR,/Q"}});
  EXPECT_EQ("/TO=CR=/Q IN.TXT OUT.TXT /DEBUG", debugEcho(result));
  ASSERT_EQ(0, result.exitCode) << result.output;
  EXPECT_EQ("a line\r\r        A\r\x1a", root_.read("work/out.txt"));

  RunResult quoted = run({"IN.TXT", "OUT.TXT", "/DEBUG"}, {{"SCRIVEL", "/EJECT,\"x,y\",/TRIM"}});
  EXPECT_EQ("/EJECT=\"x,y\"=/TRIM IN.TXT OUT.TXT /DEBUG", debugEcho(quoted));
}

TEST_F(ParameterSources, ChoosingTheInitFile) {
  root_.write("work/SCRIVEL.INI", "/ZAPNULL\n");
  root_.write("bin/OTHER.INI", "[SCRIVEL]\n/LTRIM\n");
  root_.write("inis/Q.INI", "/FIXTAB\n");
  root_.write("inis/my-settings.ini", "/TRIM\n");
  const std::string files = "IN.TXT OUT.TXT /DEBUG";
  const struct {
    std::vector<std::string> args;
    std::optional<std::string> qz;
    std::string echo;
  } cases[] = {
      // The default name, found in the current directory.
      {{}, std::nullopt, "/ZAPNULL " + files},
      // A name without a directory is searched along PATH (the second entry).
      {{"/IOTHER.INI"}, std::nullopt, "/LTRIM " + files + " /IOTHER.INI"},
      {{"/iother.ini"}, "C:\\INIS\\Q.INI", "/LTRIM " + files + " /iother.ini"},
      // A path is taken as it stands.
      {{"/IC:\\INIS\\Q.INI"}, std::nullopt, "/FIXTAB " + files + " /IC:\\INIS\\Q.INI"},
      {{}, "C:\\INIS\\Q.INI", "/FIXTAB " + files},
      // Switched off.
      {{"/-I"}, std::nullopt, files + " /-I"},
      {{}, "/-I", files},
      {{}, "/inull", files},
      {{"/INUL:"}, std::nullopt, files + " /INUL:"},
      // A later choice wins, and a name beats /-I wherever it stands.
      {{"/IOTHER.INI", "/INULL"}, std::nullopt, files + " /IOTHER.INI /INULL"},
      {{"/INULL", "/IOTHER.INI"}, std::nullopt, "/LTRIM " + files + " /INULL /IOTHER.INI"},
      {{"/IOTHER.INI", "/-I"}, std::nullopt, "/LTRIM " + files + " /IOTHER.INI /-I"},
      // Dash forms, which the option reader takes for the slash forms.
      {{"-iother.ini"}, std::nullopt, "/LTRIM " + files + " -iother.ini"},
      {{"--I"}, std::nullopt, files + " --I"},
      {{"-INULL"}, std::nullopt, files + " -INULL"},
      // An absolute host path reaches its file through the drive holding it,
      // long names included; one outside the host is read as a DOS path.
      {{"/I" + root_.str() + "/inis/Q.INI"},
       std::nullopt,
       "/FIXTAB " + files + " /I" + root_.str() + "/inis/Q.INI"},
      {{}, root_.str() + "/inis/Q.INI", "/FIXTAB " + files},
      {{}, root_.str() + "/inis/my-settings.ini", "/TRIM " + files},
      {{}, "/inis/q.ini", "/FIXTAB " + files},
      // Missing files are skipped (the console would say so).
      {{"/IMISSING.INI"}, std::nullopt, files + " /IMISSING.INI"},
      {{"/IC:\\INIS\\OTHER.INI"}, std::nullopt, files + " /IC:\\INIS\\OTHER.INI"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"IN.TXT", "OUT.TXT", "/DEBUG"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult result = run(args, {{"QZ", c.qz}});
    EXPECT_EQ(c.echo, debugEcho(result)) << c.echo;
    EXPECT_EQ(0, result.exitCode) << c.echo << "\n" << result.output;
    EXPECT_THAT(result.output, Not(HasSubstr("could not be found"))) << c.echo;
    std::filesystem::remove(root_.path() / "work" / "out.txt");
  }
}

TEST_F(ParameterSources, InitFileChoiceComesFromTheEnvironmentToo) {
  root_.write("bin/OTHER.INI", "/LTRIM\n");
  RunResult result = run({"IN.TXT", "OUT.TXT", "/DEBUG"}, {{"SCRIVEL", "/IOTHER.INI"}});
  EXPECT_EQ("/LTRIM /IOTHER.INI IN.TXT OUT.TXT /DEBUG", debugEcho(result));
  // A comma of the variable starts the word as a blank does.
  RunResult listed = run({"IN.TXT", "OUT2.TXT", "/DEBUG"}, {{"SCRIVEL", "/TO,LF,/IOTHER.INI"}});
  EXPECT_EQ("/LTRIM /TO=LF=/IOTHER.INI IN.TXT OUT2.TXT /DEBUG", debugEcho(listed));
}

TEST_F(ParameterSources, SlashIInsideAPathChoosesNoInitFile) {
  root_.write("work/SCRIVEL.INI", "/ZAPNULL\n");
  root_.write("work/info/README", "");
  root_.write("work/NFO.TXT", "/LTRIM\n");
  RunResult result = run({"IN.TXT", "info/info.txt", "/DEBUG"});
  EXPECT_EQ("/ZAPNULL IN.TXT info/info.txt /DEBUG", debugEcho(result));
  EXPECT_EQ(0, result.exitCode) << result.output;
  EXPECT_EQ("a line\r\n        A\r\n\x1a", root_.read("work/info/info.txt"));
}

TEST_F(ParameterSources, InitFileSearchOrder) {
  // A copy of the program in C:\PROG, so that its own directory is known.
  root_.write("prog/README", "");
  std::filesystem::copy_file(SCRIVEL_BINARY, root_.path() / "prog" / "scrivel");
  root_.write("work/SCRIVEL.INI", "/FIXTAB\n");
  root_.write("prog/SCRIVEL.INI", "/LTRIM\n");
  root_.write("bin/SCRIVEL.INI", "/ZAPNULL\n");
  const struct {
    const char* removed;  // before the run
    const char* echo;
  } steps[] = {
      {nullptr, "/FIXTAB IN.TXT OUT.TXT /DEBUG"},              // the current directory
      {"work/SCRIVEL.INI", "/LTRIM IN.TXT OUT.TXT /DEBUG"},    // the program's own
      {"prog/SCRIVEL.INI", "/ZAPNULL IN.TXT OUT.TXT /DEBUG"},  // then PATH
      {"bin/SCRIVEL.INI", "/RTRIM IN.TXT OUT.TXT /DEBUG"},     // the user's settings last
      {"config/scrivel/SCRIVEL.INI", "IN.TXT OUT.TXT /DEBUG"},
  };
  root_.write("config/scrivel/SCRIVEL.INI", "/RTRIM\n");
  for (const auto& step : steps) {
    if (step.removed != nullptr) std::filesystem::remove(root_.path() / step.removed);
    RunOptions options;
    options.workingDirectory = root_.str() + "/work";
    options.env = env_;
    options.env["XDG_CONFIG_HOME"] = root_.str() + "/config";
    RunResult result = testing_support::runProgram((root_.path() / "prog" / "scrivel").string(),
                                                   {"IN.TXT", "OUT.TXT", "/DEBUG"}, options);
    EXPECT_EQ(step.echo, debugEcho(result));
    EXPECT_EQ(0, result.exitCode) << result.output;
    std::filesystem::remove(root_.path() / "work" / "out.txt");
  }
}

// The user's own defaults: SCRIVEL.INI in $XDG_CONFIG_HOME/scrivel, or in
// ~/.config/scrivel when that variable is unset, empty or relative. The
// SCRIVEL variable and the command line still come after it, /-I and QZ
// still choose.
TEST_F(ParameterSources, InitFileInTheUsersSettingsFolder) {
  root_.write("home/.config/scrivel/SCRIVEL.INI", "[SCRIVEL]\n/LTRIM  ; from home\n");
  root_.write("xdg/scrivel/scrivel.ini", "/ZAPNULL\n");
  root_.write("work/OTHER.INI", "/FIXTAB\n");
  const std::string home = root_.str() + "/home";
  const std::string xdg = root_.str() + "/xdg";
  using Env = std::map<std::string, std::optional<std::string>>;
  const struct {
    Env env;
    std::vector<std::string> args;
    const char* echo;
  } cases[] = {
      {{{"HOME", home}, {"XDG_CONFIG_HOME", std::nullopt}}, {}, "/LTRIM IN.TXT OUT.TXT /DEBUG"},
      {{{"HOME", home}, {"XDG_CONFIG_HOME", ""}}, {}, "/LTRIM IN.TXT OUT.TXT /DEBUG"},
      {{{"HOME", home}, {"XDG_CONFIG_HOME", "xdg"}}, {}, "/LTRIM IN.TXT OUT.TXT /DEBUG"},
      {{{"HOME", home}, {"XDG_CONFIG_HOME", xdg}}, {}, "/ZAPNULL IN.TXT OUT.TXT /DEBUG"},
      {{{"HOME", std::nullopt}, {"XDG_CONFIG_HOME", std::nullopt}}, {}, "IN.TXT OUT.TXT /DEBUG"},
      // The variable and the command line come after the file's words.
      {{{"HOME", home}, {"XDG_CONFIG_HOME", std::nullopt}, {"SCRIVEL", "/-TRIM"}},
       {"/TRIM"},
       "/LTRIM /-TRIM IN.TXT OUT.TXT /DEBUG /TRIM"},
      // Another init file, or none, as chosen.
      {{{"HOME", home}, {"XDG_CONFIG_HOME", std::nullopt}, {"QZ", "OTHER.INI"}},
       {},
       "/FIXTAB IN.TXT OUT.TXT /DEBUG"},
      {{{"HOME", home}, {"XDG_CONFIG_HOME", std::nullopt}}, {"/-I"}, "IN.TXT OUT.TXT /DEBUG /-I"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"IN.TXT", "OUT.TXT", "/DEBUG"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult result = run(args, c.env);
    EXPECT_EQ(c.echo, debugEcho(result)) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output;
    std::filesystem::remove(root_.path() / "work" / "out.txt");
  }
  // The file in the current directory comes first.
  root_.write("work/SCRIVEL.INI", "/FIXTAB\n");
  RunResult result = run({"IN.TXT", "OUT.TXT", "/DEBUG"}, {{"HOME", home}});
  EXPECT_EQ("/FIXTAB IN.TXT OUT.TXT /DEBUG", debugEcho(result));
}

TEST_F(ParameterSources, DefaultInitFileIsSearchedAlongPath) {
  root_.write("bin/SCRIVEL.INI", "/ZAPNULL\n");
  RunResult result = run({"IN.TXT", "OUT.TXT", "/DEBUG"});
  EXPECT_EQ("/ZAPNULL IN.TXT OUT.TXT /DEBUG", debugEcho(result));
  // Not along an empty PATH.
  RunResult noPath = run({"IN.TXT", "OUT.TXT", "/DEBUG"}, {{"PATH", ""}});
  EXPECT_EQ("IN.TXT OUT.TXT /DEBUG", debugEcho(noPath));
}

TEST_F(ParameterSources, InitFileFoundByItsDosNameInEveryPlace) {
  // A copy of the program in C:\PROG, so that its own directory is known;
  // C:\WORK is the current directory, C:\BIN is on PATH. Each init file
  // there asks for LF line ends, and each is found by its DOS name in
  // whatever spelling it has, as in any other folder.
  root_.write("prog/README", "");
  std::filesystem::copy_file(SCRIVEL_BINARY, root_.path() / "prog" / "scrivel");
  const struct {
    const char* file;     // host name of the init file
    const char* option;   // the /I word, if any
    const char* dosName;  // what the Using line names
  } spellings[] = {
      {"SCRIVEL.INI", nullptr, "SCRIVEL.INI"},
      {"scrivel.ini", nullptr, "SCRIVEL.INI"},
      {"Scrivel.ini", nullptr, "SCRIVEL.INI"},
      {"scrivel.INI", nullptr, "SCRIVEL.INI"},
      {"SCRIVEL.ini", nullptr, "SCRIVEL.INI"},
      {"sCRIVEL.INI", nullptr, "SCRIVEL.INI"},
      {"scrivel.initial", nullptr, "SCRIVEL.INI"},  // a long name cut to it
      {"My.Ini", "/IMY.INI", "MY.INI"},
      {"longnamefile.ini", "/ILONGNAME.INI", "LONGNAME.INI"},
  };
  const std::pair<const char*, const char*> places[] = {
      {"work", "WORK"}, {"prog", "PROG"}, {"bin", "BIN"}};
  for (const auto& [place, folder] : places) {
    for (const auto& c : spellings) {
      const std::string file = std::string(place) + "/" + c.file;
      root_.write(file, "/TO=LF\n");
      std::vector<std::string> args{"IN.TXT", "OUT.TXT"};
      if (c.option != nullptr) args.emplace_back(c.option);
      RunOptions options;
      options.workingDirectory = root_.str() + "/work";
      options.env = env_;
      RunResult result =
          testing_support::runProgram((root_.path() / "prog" / "scrivel").string(), args, options);
      EXPECT_THAT(result.output,
                  HasSubstr(std::string("Using C:\\") + folder + "\\" + c.dosName + "..."))
          << file << "\n"
          << result.output;
      EXPECT_EQ("a line\n\n        A\n\x1a", root_.read("work/out.txt")) << file;
      EXPECT_EQ(0, result.exitCode) << file << "\n" << result.output;
      std::filesystem::remove(root_.path() / file);
      std::filesystem::remove(root_.path() / "work" / "out.txt");
    }
  }
}

TEST_F(ParameterSources, OfInitFilesDifferingInCaseTheOneTheViewNamesIsRead) {
  // Two files hold the DOS name SCRIVEL.INI: the one the listing of the
  // folder gives it to (the host name that is the DOS name itself, then an
  // 8.3 spelling, first in byte order, then a longer name) is read, the
  // same in the current directory, the program's directory and along PATH.
  root_.write("prog/README", "");
  std::filesystem::copy_file(SCRIVEL_BINARY, root_.path() / "prog" / "scrivel");
  const struct {
    const char* named;  // gets the name: asks for CR line ends
    const char* other;  // asks for LF line ends
  } twins[] = {
      {"SCRIVEL.ini", "scrivel.ini"},
      {"SCRIVEL.INI", "Scrivel.ini"},
      {"Scrivel.ini", "scrivel.INI"},
      {"scrivel.INI", "scrivel.initial"},
  };
  for (const char* place : {"work", "prog", "bin"}) {
    for (const auto& twin : twins) {
      const std::string named = std::string(place) + "/" + twin.named;
      const std::string other = std::string(place) + "/" + twin.other;
      root_.write(named, "/TO=CR\n");
      root_.write(other, "/TO=LF\n");
      RunOptions options;
      options.workingDirectory = root_.str() + "/work";
      options.env = env_;
      RunResult result = testing_support::runProgram((root_.path() / "prog" / "scrivel").string(),
                                                     {"IN.TXT", "OUT.TXT"}, options);
      EXPECT_EQ("a line\r\r        A\r\x1a", root_.read("work/out.txt"))
          << named << " beside " << other << "\n"
          << result.output;
      EXPECT_EQ(0, result.exitCode) << result.output;
      std::filesystem::remove(root_.path() / named);
      std::filesystem::remove(root_.path() / other);
      std::filesystem::remove(root_.path() / "work" / "out.txt");
    }
  }
}

TEST_F(ParameterSources, NamesThatOnlyBeginAlikeAreNoInitFile) {
  for (const char* file : {"bin/scrivelx.ini", "bin/scrivel.in", "bin/scrivel"}) {
    root_.write(file, "/ZAPNULL\n");
    RunResult result = run({"IN.TXT", "OUT.TXT", "/DEBUG"});
    EXPECT_EQ("IN.TXT OUT.TXT /DEBUG", debugEcho(result)) << file;
    EXPECT_EQ(0, result.exitCode) << file << "\n" << result.output;
    std::filesystem::remove(root_.path() / file);
    std::filesystem::remove(root_.path() / "work" / "out.txt");
  }
}

TEST_F(ParameterSources, AnEqualsSignDoesNotChooseAnInitFile) {
  root_.write("work/OTHER.INI", "/ZAPNULL\n");
  RunResult result = run({"IN.TXT", "OUT.TXT", "/DEBUG", "/I=OTHER.INI"});
  EXPECT_EQ("IN.TXT OUT.TXT /DEBUG /I=OTHER.INI", debugEcho(result));
  EXPECT_THAT(result.output, HasSubstr("Unexpected parameter \"/I\""));
  EXPECT_EQ(255, result.exitCode);
  EXPECT_FALSE(root_.exists("work/out.txt"));
}

TEST_F(ParameterSources, EnvironmentReferences) {
  const std::map<std::string, std::optional<std::string>> temp{{"TEMP", "C:\\TMPOUT"}};
  RunResult resolved = run({"IN.TXT", "%TEMP%\\OUT.TXT", "/DEBUG"}, temp);
  EXPECT_EQ("IN.TXT C:\\TMPOUT\\OUT.TXT /DEBUG", debugEcho(resolved));
  EXPECT_EQ(0, resolved.exitCode) << resolved.output;
  EXPECT_TRUE(root_.exists("tmpout/out.txt"));

  // The name is looked up in capitals; every occurrence is replaced.
  RunResult twice = run({"IN.TXT", "%temp%\\A.TXT", "/DEBUG", "%temp%"}, temp);
  EXPECT_EQ("IN.TXT C:\\TMPOUT\\A.TXT /DEBUG C:\\TMPOUT", debugEcho(twice));

  RunResult literal = run({"IN.TXT", "%TEMP%\\OUT.TXT", "/DEBUG", "/-env"}, temp);
  EXPECT_EQ("IN.TXT %TEMP%\\OUT.TXT /DEBUG /-env", debugEcho(literal));
  RunResult dashed = run({"IN.TXT", "%TEMP%\\OUT.TXT", "-debug", "--ENV"}, temp);
  EXPECT_EQ("IN.TXT %TEMP%\\OUT.TXT -debug --ENV", debugEcho(dashed));
}

TEST_F(ParameterSources, TextThatIsNoReferenceStays) {
  const std::map<std::string, std::optional<std::string>> vars{
      {"TEMP", "C:\\TMPOUT"}, {"AND", "oops"}, {"X.Y", "oops"}};
  const struct {
    std::string args;
    std::string echo;
  } cases[] = {
      // A blank between the two "%": not a reference.
      {"100% AND 50%", "100% AND 50%"},
      // An unset or invalid name leaves its second "%" to open the next one.
      {"%UNSET%TEMP%", "%UNSETC:\\TMPOUT"},
      {"%X.Y%TEMP%", "%X.YC:\\TMPOUT"},
      {"%%TEMP%", "%C:\\TMPOUT"},
      {"50%", "50%"},
  };
  for (const auto& c : cases) {
    RunResult result = run({"/DEBUG", c.args}, vars);
    EXPECT_EQ("/DEBUG " + c.echo, debugEcho(result)) << c.args;
  }
}

TEST_F(ParameterSources, ASelfReferencingVariableDoesNotLoop) {
  RunResult result = run({"IN.TXT", "%LOOP%.TXT", "/DEBUG"}, {{"LOOP", "%LOOP%x"}});
  EXPECT_EQ("IN.TXT %LOOP%x.TXT /DEBUG", debugEcho(result));
  // Inserted text is final: a reference inside a value stays as it is.
  RunResult nested = run({"/DEBUG", "%OUTER%"}, {{"OUTER", "%TEMP%"}, {"TEMP", "C:\\T"}});
  EXPECT_EQ("/DEBUG %TEMP%", debugEcho(nested));
}

TEST_F(ParameterSources, WordsBeyondTheThirtiethAreNotInterpreted) {
  std::vector<std::string> args{"IN.TXT", "OUT.TXT"};
  for (int i = 3; i <= 29; ++i) args.push_back("/ZAPNULL");
  args.push_back("/LTRIM");  // slot 30: only ever a value
  for (int i = 31; i <= 40; ++i) args.push_back("/BOGUS" + std::to_string(i));
  RunResult result = run(args);
  EXPECT_EQ(0, result.exitCode) << result.output;
  EXPECT_THAT(result.output, HasSubstr("Parms: /TEXT /ZAPNULL /TRIMR "));
  EXPECT_THAT(result.output, Not(HasSubstr("BOGUS")));
}

TEST_F(ParameterSources, HelpRequestSkipsEveryOtherSource) {
  root_.write("work/SCRIVEL.INI", "/DEBUG\n/BOGUS1\n");
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"/?", "/BOGUS2"}, {"/bogus2", "/help"}, {"/MONO", "/?"}, {"/BOGUS2", "-?"}}) {
    RunResult result = run(args, {{"SCRIVEL", "/DEBUG /BOGUS3"}});
    EXPECT_EQ(255, result.exitCode) << args[0];
    EXPECT_EQ("(none)", debugEcho(result)) << args[0];
    EXPECT_THAT(result.output, Not(HasSubstr("Unexpected parameter"))) << args[0];
    EXPECT_THAT(result.output, Not(HasSubstr("BOGUS"))) << args[0];
  }
  // "/?" inside a word is no help request.
  RunResult glued = run({"IN.TXT", "OUT.TXT", "/-I", "/?X"});
  EXPECT_THAT(glued.output, HasSubstr("Unexpected parameter \"/?X\""));
}

TEST_F(ParameterSources, CodeTableRequestEndsTheRun) {
  for (const char* word : {"/?HEX", "/?&h"}) {
    RunResult result = run({"IN.TXT", "OUT.TXT", "/DEBUG", word});
    EXPECT_EQ(255, result.exitCode) << word;
    EXPECT_EQ(std::string("IN.TXT OUT.TXT /DEBUG ") + word, debugEcho(result));
    EXPECT_THAT(result.output, Not(HasSubstr("Parms:"))) << word;
    EXPECT_FALSE(root_.exists("work/out.txt")) << word;
  }
}

}  // namespace
