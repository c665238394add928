// hexesc as a user meets it: the built program run on real files in a
// temporary directory.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "program_runner.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;

const std::string kUsage =
    "hexesc infile [outfile] [-option] [-option] etc.\n"
    "\n"
    "convert between 8 bit ASCII and MIME q-p format\n"
    "\n"
    "        -e       MIME q-p encode (default is decode)\n"
    "        -?       display help message\n"
    "\n"
    "if no outfile given, output file replaces infile\n";

class Hexesc : public ::testing::Test {
 protected:
  RunResult run(const std::vector<std::string>& args, RunOptions options = {}) {
    options.workingDirectory = dir.str();
    return testing_support::runProgram(HEXESC_BINARY, args, options);
  }
  /// Names of the entries of the test directory.
  std::set<std::string> entries() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path()))
      names.insert(e.path().filename().string());
    return names;
  }
  unsigned mode_of(const std::string& name) const {
    struct stat st;
    return ::stat((dir.path() / name).c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
  /// True when the test may run the program as user 65534 in its folder:
  /// as root, with setpriv, and every folder above the test folder and the
  /// program searchable by others.
  bool can_run_as_another_user() const {
    if (::geteuid() != 0 || !fs::exists("/usr/bin/setpriv")) return false;
    for (const fs::path& start : {dir.path(), fs::absolute(HEXESC_BINARY)}) {
      for (fs::path p = start.parent_path(); !p.empty(); p = p.parent_path()) {
        struct stat st;
        if (::stat(p.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) return false;
        if (p == p.root_path()) break;
      }
    }
    return true;
  }
  TempDir dir;
};

// ---------------------------------------------------------------- arguments

TEST_F(Hexesc, WithoutAnInputFileShowsTheUsageAndSucceeds) {
  for (const auto& args : std::vector<std::vector<std::string>>{{}, {"-e"}, {"-?"}, {"-?", "-E"}}) {
    RunResult r = run(args);
    EXPECT_EQ(0, r.exitCode);
    EXPECT_EQ(kUsage, r.output);
    EXPECT_TRUE(entries().empty());
  }
}

TEST_F(Hexesc, OptionsStandAnywhereAndCountByTheirFirstCharacter) {
  struct Case {
    std::vector<std::string> args;
    std::string expected;  // in.txt afterwards
    bool usage;
  };
  const std::vector<Case> cases = {
      {{"-e", "in.txt"}, "x=3D41\n", false},      {{"in.txt", "-E"}, "x=3D41\n", false},
      {{"-encode", "in.txt"}, "x=3D41\n", false}, {{"-?", "in.txt", "-e"}, "x=3D41\n", true},
      {{"in.txt", "-?help"}, "xA\n", true},
  };
  for (const auto& c : cases) {
    dir.write("in.txt", "x=41\n");
    RunResult r = run(c.args);
    EXPECT_EQ(0, r.exitCode) << ::testing::PrintToString(c.args);
    EXPECT_EQ(c.usage ? kUsage : "", r.output) << ::testing::PrintToString(c.args);
    EXPECT_EQ(c.expected, dir.read("in.txt")) << ::testing::PrintToString(c.args);
    EXPECT_EQ(std::set<std::string>{"in.txt"}, entries());
  }
}

TEST_F(Hexesc, UsageThatCannotBeWrittenIsAFailure) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // Standard output on a full device: the usage is lost, so is success,
  // and the file named with "-?" is left as it is.
  dir.write("in.txt", "x=41\n");
  for (const auto& args : std::vector<std::vector<std::string>>{{}, {"-?", "in.txt"}}) {
    std::vector<std::string> shell{"-c", "exec \"$0\" \"$@\" > /dev/full", HEXESC_BINARY};
    shell.insert(shell.end(), args.begin(), args.end());
    RunOptions options;
    options.workingDirectory = dir.str();
    RunResult r = testing_support::runProgram("/bin/sh", shell, options);
    EXPECT_EQ(255, r.exitCode) << ::testing::PrintToString(args);
    EXPECT_EQ("hexesc: write error on standard output: No space left on device\n", r.errors);
    EXPECT_EQ("x=41\n", dir.read("in.txt"));
  }
}

TEST_F(Hexesc, AThirdFileArgumentIsIgnored) {
  dir.write("in.txt", "x=41\n");
  RunResult r = run({"in.txt", "out.txt", "third.txt"});
  EXPECT_EQ(0, r.exitCode);
  EXPECT_EQ("", r.output);
  EXPECT_EQ("xA\r\n", dir.read("out.txt"));
  EXPECT_EQ("x=41\n", dir.read("in.txt"));
  EXPECT_FALSE(dir.exists("third.txt"));
}

// ---------------------------------------------------------------- stream modes

TEST_F(Hexesc, NamedOutputHasCrLfLineEndsInPlaceConversionLf) {
  const std::string input = "caf\xE9 \r\nline two\r\n.end\r\n";
  dir.write("in.txt", input);
  ASSERT_EQ(0, run({"-e", "in.txt", "named.txt"}).exitCode);
  EXPECT_EQ("caf=E9 =\r\n\r\nline two\r\n=2Eend\r\n", dir.read("named.txt"));
  ASSERT_EQ(0, run({"-e", "in.txt"}).exitCode);
  EXPECT_EQ("caf=E9 =\n\nline two\n=2Eend\n", dir.read("in.txt"));
  // Decoding turns soft breaks and escapes back; the output stream decides
  // the line ends.
  ASSERT_EQ(0, run({"in.txt", "back.txt"}).exitCode);
  EXPECT_EQ(input, dir.read("back.txt"));
  ASSERT_EQ(0, run({"in.txt"}).exitCode);
  EXPECT_EQ("caf\xE9 \nline two\n.end\n", dir.read("in.txt"));
}

TEST_F(Hexesc, InputEndsAtTheFirstEndOfFileMark) {
  // Only marks after the first: the file converts up to it.
  dir.write("in.txt", "abc=\n\n\x1A\x1A");
  ASSERT_EQ(0, run({"-e", "in.txt", "out.txt"}).exitCode);
  EXPECT_EQ("abc=3D\r\n\r\n", dir.read("out.txt"));
  // Data after the mark would be lost, so no result is written, neither
  // in place nor to a named output (an old one stays as it was).
  const std::string text =
      "abc=\n\n\x1A"
      "after the mark=41\n";
  dir.write("in.txt", text);
  struct Case {
    std::vector<std::string> args;
    std::string output;
  };
  const std::vector<Case> cases = {
      {{"in.txt"}, "in.txt not replaced: data follows its end-of-file mark\n"},
      {{"in.txt", "out.txt"}, "out.txt not written: data follows the end-of-file mark of in.txt\n"},
      {{"-e", "in.txt", "new.txt"},
       "new.txt not written: data follows the end-of-file mark of in.txt\n"},
  };
  for (const Case& c : cases) {
    RunResult r = run(c.args);
    EXPECT_EQ(255, r.exitCode);
    EXPECT_EQ(c.output, r.output);
    EXPECT_EQ(text, dir.read("in.txt"));
    EXPECT_EQ("abc=3D\r\n\r\n", dir.read("out.txt"));
    EXPECT_EQ((std::set<std::string>{"in.txt", "out.txt"}), entries());
  }
}

TEST_F(Hexesc, InPlaceConversionDropsTrailingEndOfFileMarks) {
  // A file that merely ends in marks (as DOS editors write them) converts.
  for (const std::string& tail : {std::string("\x1A"), std::string("\x1A\x1A\x1A")}) {
    dir.write("in.txt", "a=41\r\n" + tail);
    ASSERT_EQ(0, run({"in.txt"}).exitCode);
    EXPECT_EQ("aA\n", dir.read("in.txt"));
  }
  // A mark at the very end of a large file, past the first read block.
  std::string big(3 << 20, 'x');
  big += "\x1A\x1A";
  dir.write("big.txt", big);
  ASSERT_EQ(0, run({"-e", "big.txt"}).exitCode);
  big.resize(3 << 20);
  dir.write("big.txt", big + "\x1A" + std::string(2 << 20, '\x1A') + "y");
  EXPECT_EQ(255, run({"-e", "big.txt"}).exitCode);
}

TEST_F(Hexesc, InPlaceRoundTripGivesRandomBytesBack) {
  std::mt19937 rng(7);
  std::string input;
  for (int i = 0; i < 300000; ++i) {
    char c = static_cast<char>(rng() % 256);
    if (c == '\r' || c == '\x1A') c = (i % 7 == 0) ? '\n' : ' ';
    input += c;
  }
  dir.write("data.bin", input);
  ASSERT_EQ(0, run({"data.bin", "-e"}).exitCode);
  std::string encoded = dir.read("data.bin");
  EXPECT_NE(input, encoded);
  ASSERT_EQ(0, run({"data.bin"}).exitCode);
  EXPECT_EQ(input, dir.read("data.bin"));
  EXPECT_EQ(std::set<std::string>{"data.bin"}, entries());
}

TEST_F(Hexesc, RoundTripOfRealText) {
  std::ifstream source(fs::path(SOURCE_DIR) / "hexesc" / "qp_codec.cpp", std::ios::binary);
  std::stringstream ss;
  ss << source.rdbuf();
  std::string text = ss.str() + "\nR\xE9sum\xE9 na\xEFve \t\n. \n";
  ASSERT_GT(text.size(), 1000u);
  dir.write("text.txt", text);
  ASSERT_EQ(0, run({"-e", "text.txt", "text.qp"}).exitCode);
  ASSERT_EQ(0, run({"text.qp"}).exitCode);
  std::string back = dir.read("text.qp");
  EXPECT_EQ(text, back);
}

TEST_F(Hexesc, LargeFilesConvertAsTheirSmallPiecesDo) {
  // Files this large are converted in stretches on several threads. A line
  // end leaves the decoder as it starts, so the decoded large file is its
  // small pieces decoded one after another; and the large text encoded
  // and decoded again comes back (lines longer than a stretch included).
  // Where two large results first differ (-1: nowhere), rather than
  // megabytes of both in the message.
  auto first_difference = [](const std::string& a, const std::string& b) {
    auto [ia, ib] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return ia == a.end() && ib == b.end() ? -1L : static_cast<long>(ia - a.begin());
  };
  std::mt19937 rng(3);
  const std::vector<std::string> tokens = {"=41", "=4", "=\r\n", "==",   "=G1", "=e9",  "abc",
                                           " ",   "\t", ".",     "\r\n", "\n",  "\xE9", "x=\n"};
  std::string whole, pieces_decoded;
  for (int piece = 0; piece < 4; ++piece) {
    std::string text;
    while (text.size() < (1 << 20)) text += tokens[rng() % tokens.size()];
    text += "\r\n";
    dir.write("piece.qp", text);
    ASSERT_EQ(0, run({"piece.qp", "piece.txt"}).exitCode);
    pieces_decoded += dir.read("piece.txt");
    whole += text;
  }
  dir.write("whole.qp", whole);
  ASSERT_EQ(0, run({"whole.qp", "whole.txt"}).exitCode);
  EXPECT_EQ(-1, first_difference(pieces_decoded, dir.read("whole.txt")));

  std::string text;
  while (text.size() < (5 << 20)) {
    std::size_t length = rng() % 50 == 0 ? 200000 : rng() % 150;
    for (std::size_t i = 0; i < length; ++i) text += " .=\t\xE9\x01x"[rng() % 7];
    text += "\r\n";
  }
  dir.write("text.txt", text);
  ASSERT_EQ(0, run({"-e", "text.txt", "text.qp"}).exitCode);
  ASSERT_EQ(0, run({"text.qp", "back.txt"}).exitCode);
  EXPECT_EQ(-1, first_difference(text, dir.read("back.txt")));
}

// ---------------------------------------------------------------- failures

TEST_F(Hexesc, MissingInputIsNamedAsTyped) {
  dir.write("sub/keep.txt", "x");
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"nope.txt"}, {"nope.txt", "out.txt"}, {"-e", "./nope.txt"}, {"sub"}}) {
    RunResult r = run(args);
    EXPECT_EQ(255, r.exitCode);
    std::string name = args[0] == "-e" ? args[1] : args[0];
    EXPECT_EQ(name + " file not found\n", r.output);
    EXPECT_EQ((std::set<std::string>{"sub"}), entries());
  }
}

TEST_F(Hexesc, UnopenableOutputLeavesTheInputUntouched) {
  dir.write("in.txt", "a=41\n");
  fs::create_directory(dir.path() / "adir");
  for (const std::string out : {"missing/out.txt", "adir", "in.txt", "./in.txt"}) {
    RunResult r = run({"in.txt", out});
    EXPECT_EQ(255, r.exitCode) << out;
    EXPECT_EQ("Couldn't open " + out + " for output\n", r.output);
    EXPECT_EQ("a=41\n", dir.read("in.txt"));
    EXPECT_EQ((std::set<std::string>{"adir", "in.txt"}), entries());
  }
}

TEST_F(Hexesc, ReadOnlyOutputIsNotOverwrittenEvenByRoot) {
  dir.write("in.txt", "a=41\n");
  dir.write("out.txt", "keep me\n");
  ::chmod((dir.path() / "out.txt").c_str(), 0444);
  RunResult r = run({"in.txt", "out.txt"});
  EXPECT_EQ(255, r.exitCode);
  EXPECT_EQ("Couldn't open out.txt for output\n", r.output);
  EXPECT_EQ("keep me\n", dir.read("out.txt"));
  EXPECT_EQ(0444u, mode_of("out.txt"));
}

TEST_F(Hexesc, InPlaceKeepsPermissionBitsAndLeavesNoTemporaryFile) {
  dir.write("$$$$$$$$.$$$", "someone's file");
  for (unsigned mode : {0640u, 0600u, 04750u}) {
    dir.write("in.txt", "a=41\n");
    ::chmod((dir.path() / "in.txt").c_str(), mode);
    ASSERT_EQ(0, run({"in.txt"}).exitCode);
    EXPECT_EQ("aA\n", dir.read("in.txt"));
    EXPECT_EQ(mode, mode_of("in.txt"));
    EXPECT_EQ("someone's file", dir.read("$$$$$$$$.$$$"));
    EXPECT_EQ((std::set<std::string>{"$$$$$$$$.$$$", "in.txt"}), entries());
  }
}

TEST_F(Hexesc, InPlaceRunAsRootKeepsOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file away";
  dir.write("in.txt", "a=41\n");
  ASSERT_EQ(0, ::chown((dir.path() / "in.txt").c_str(), 4321, 8765));
  ::chmod((dir.path() / "in.txt").c_str(), 06755);
  ASSERT_EQ(0, run({"in.txt"}).exitCode);
  struct stat st;
  ASSERT_EQ(0, ::stat((dir.path() / "in.txt").c_str(), &st));
  EXPECT_EQ(4321u, st.st_uid);
  EXPECT_EQ(8765u, st.st_gid);
  EXPECT_EQ(06755u, st.st_mode & 07777);
  EXPECT_EQ("aA\n", dir.read("in.txt"));
}

TEST_F(Hexesc, InPlaceRefusesAnotherUsersFile) {
  // The folder lets anyone create files, so a rename would succeed and
  // hand the file over to the caller: one only root may write, or one that
  // all may write but whose owner would be lost.
  if (!can_run_as_another_user())
    GTEST_SKIP() << "needs root, setpriv and a test folder others can reach";
  ::chmod(dir.str().c_str(), 0777);
  for (auto [mode, output] : {std::pair{0644u, "in.txt not replaced: Permission denied\n"},
                              std::pair{0666u, "in.txt not replaced: Operation not permitted\n"}}) {
    dir.write("in.txt", "a=41\n");
    ::chmod((dir.path() / "in.txt").c_str(), mode);
    RunOptions options;
    options.workingDirectory = dir.str();
    RunResult r = testing_support::runProgram(
        "/usr/bin/setpriv",
        {"--reuid=65534", "--regid=65534", "--clear-groups", HEXESC_BINARY, "in.txt"}, options);
    EXPECT_EQ(255, r.exitCode) << mode;
    EXPECT_EQ(output, r.output);
    EXPECT_EQ("a=41\n", dir.read("in.txt"));
    EXPECT_EQ(std::set<std::string>{"in.txt"}, entries());
    struct stat st;
    ASSERT_EQ(0, ::stat((dir.path() / "in.txt").c_str(), &st));
    EXPECT_EQ(0u, st.st_uid);
    EXPECT_EQ(mode, st.st_mode & 07777);
  }
}

TEST_F(Hexesc, InPlaceByItsOwnerKeepsTheGroup) {
  if (!can_run_as_another_user())
    GTEST_SKIP() << "needs root, setpriv and a test folder others can reach";
  ::chmod(dir.str().c_str(), 0777);
  dir.write("in.txt", "a=41\n");
  ASSERT_EQ(0, ::chown((dir.path() / "in.txt").c_str(), 65534, 4321));
  ::chmod((dir.path() / "in.txt").c_str(), 0660);
  RunOptions options;
  options.workingDirectory = dir.str();
  RunResult r = testing_support::runProgram(
      "/usr/bin/setpriv",
      {"--reuid=65534", "--regid=65534", "--groups=4321", HEXESC_BINARY, "in.txt"}, options);
  EXPECT_EQ(0, r.exitCode) << r.output;
  EXPECT_EQ("aA\n", dir.read("in.txt"));
  struct stat st;
  ASSERT_EQ(0, ::stat((dir.path() / "in.txt").c_str(), &st));
  EXPECT_EQ(65534u, st.st_uid);
  EXPECT_EQ(4321u, st.st_gid);
  EXPECT_EQ(0660u, st.st_mode & 07777);
}

TEST_F(Hexesc, InPlaceThroughASymbolicLinkConvertsTheFileAndKeepsTheLink) {
  dir.write("real/in.txt", "a=41\n");
  fs::create_symlink("real/in.txt", dir.path() / "link.txt");
  ASSERT_EQ(0, run({"link.txt"}).exitCode);
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link.txt"));
  EXPECT_EQ("aA\n", dir.read("real/in.txt"));
  EXPECT_EQ(1,
            std::distance(fs::directory_iterator(dir.path() / "real"), fs::directory_iterator()));
}

TEST_F(Hexesc, InPlaceConversionOfAFifoIsRefusedWithoutWaiting) {
  ASSERT_EQ(0, ::mkfifo((dir.path() / "pipe").c_str(), 0600));
  // No writer ever comes: a wait would hang the run (timeout gives 124).
  std::vector<std::string> shell{"-c", "exec timeout 20 \"$0\" \"$@\"", HEXESC_BINARY, "-e",
                                 "pipe"};
  RunOptions options;
  options.workingDirectory = dir.str();
  RunResult r = testing_support::runProgram("/bin/sh", shell, options);
  EXPECT_EQ(255, r.exitCode);
  EXPECT_EQ("pipe not replaced: not a regular file\n", r.output);
  EXPECT_EQ(std::set<std::string>{"pipe"}, entries());
}

TEST_F(Hexesc, ReadOnlyInputIsNotReplaced) {
  dir.write("in.txt", "a=41\n");
  ::chmod((dir.path() / "in.txt").c_str(), 0444);
  RunResult r = run({"in.txt", "-e"});
  EXPECT_EQ(255, r.exitCode);
  EXPECT_EQ("in.txt not replaced: read-only file\n", r.output);
  EXPECT_EQ("a=41\n", dir.read("in.txt"));
  EXPECT_EQ(0444u, mode_of("in.txt"));
  EXPECT_EQ(std::set<std::string>{"in.txt"}, entries());
}

/// Lines of text with bytes to escape, at least size bytes in all.
std::string text_of_size(std::size_t size) {
  std::string text;
  while (text.size() < size) text += "caf\xE9 au lait = 2.50\n";
  return text;
}

TEST_F(Hexesc, FullDiskDuringInPlaceConversionKeepsTheInput) {
  // Small: the write fails when the result is flushed at the end. Large:
  // it fails in the middle of the pass.
  for (std::size_t size : {std::size_t{20000}, std::size_t{3000000}}) {
    std::string input = text_of_size(size);
    dir.write("in.txt", input);
    RunOptions options;
    options.fileSizeLimit = 8192;
    RunResult r = run({"-e", "in.txt"}, options);
    EXPECT_EQ(255, r.exitCode) << size;
    EXPECT_EQ("in.txt not replaced: File too large\n", r.output);
    EXPECT_EQ(input, dir.read("in.txt")) << size;
    EXPECT_EQ(std::set<std::string>{"in.txt"}, entries());
  }
}

TEST_F(Hexesc, FileSizeLimitWithItsDefaultSignalIsAFailureNotADeath) {
  // Under "ulimit -f" the write beyond the limit raises SIGXFSZ, which by
  // default ends the program: the temporary file would stay behind.
  std::string input = text_of_size(3000000);
  dir.write("in.txt", input);
  struct Case {
    std::vector<std::string> args;
    std::string output;
    std::set<std::string> entries;
  };
  const std::vector<Case> cases = {
      {{"-e", "in.txt"}, "in.txt not replaced: File too large\n", {"in.txt"}},
      {{"-e", "in.txt", "out.txt"}, "out.txt not written: File too large\n", {"in.txt"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> shell{"-c", "trap - XFSZ; ulimit -f 16 && exec \"$0\" \"$@\"",
                                   HEXESC_BINARY};
    shell.insert(shell.end(), c.args.begin(), c.args.end());
    RunOptions options;
    options.workingDirectory = dir.str();
    RunResult r = testing_support::runProgram("/bin/sh", shell, options);
    EXPECT_EQ(255, r.exitCode) << ::testing::PrintToString(c.args);
    EXPECT_EQ(c.output, r.output);
    EXPECT_EQ(input, dir.read("in.txt"));
    EXPECT_EQ(c.entries, entries());
  }
}

TEST_F(Hexesc, FullDiskOnANamedOutputKeepsTheOldOutput) {
  // Small: the write fails when the result is flushed at the end. Large:
  // it fails in the middle of the pass. Either way the old output stays.
  for (std::size_t size : {std::size_t{20000}, std::size_t{3000000}}) {
    std::string input = text_of_size(size);
    dir.write("in.txt", input);
    dir.write("out.txt", "old output\n");
    RunOptions options;
    options.fileSizeLimit = 8192;
    RunResult r = run({"-e", "in.txt", "out.txt"}, options);
    EXPECT_EQ(255, r.exitCode) << size;
    EXPECT_EQ("out.txt not written: File too large\n", r.output);
    EXPECT_EQ(input, dir.read("in.txt"));
    EXPECT_EQ("old output\n", dir.read("out.txt"));
    EXPECT_EQ((std::set<std::string>{"in.txt", "out.txt"}), entries());
  }
}

// ---------------------------------------------------------------- named outputs

TEST_F(Hexesc, NamedOutputReplacesAnOldOneKeepingItsModeANewOneGetsTheUmask) {
  dir.write("in.txt", "a=41\n");
  dir.write("old.txt", "old text, longer than the new one\n");
  ::chmod((dir.path() / "old.txt").c_str(), 0604);
  ASSERT_EQ(0, run({"in.txt", "old.txt"}).exitCode);
  EXPECT_EQ("aA\r\n", dir.read("old.txt"));
  EXPECT_EQ(0604u, mode_of("old.txt"));
  std::vector<std::string> shell{"-c", "umask 027 && exec \"$0\" \"$@\"", HEXESC_BINARY, "in.txt",
                                 "new.txt"};
  RunOptions options;
  options.workingDirectory = dir.str();
  ASSERT_EQ(0, testing_support::runProgram("/bin/sh", shell, options).exitCode);
  EXPECT_EQ(0640u, mode_of("new.txt"));
  EXPECT_EQ((std::set<std::string>{"in.txt", "new.txt", "old.txt"}), entries());
}

TEST_F(Hexesc, NamedOutputThroughALinkReplacesTheFileItNamesAndKeepsTheLink) {
  dir.write("in.txt", "a=41\n");
  dir.write("real/out.txt", "old\n");
  fs::create_symlink("real/out.txt", dir.path() / "link.txt");
  ASSERT_EQ(0, run({"in.txt", "link.txt"}).exitCode);
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link.txt"));
  EXPECT_EQ("aA\r\n", dir.read("real/out.txt"));
  EXPECT_EQ(1,
            std::distance(fs::directory_iterator(dir.path() / "real"), fs::directory_iterator()));
  // A link to nothing is not followed: that would create a file wherever
  // it points.
  fs::create_symlink("real/missing.txt", dir.path() / "dangling.txt");
  RunResult r = run({"in.txt", "dangling.txt"});
  EXPECT_EQ(255, r.exitCode);
  EXPECT_EQ("Couldn't open dangling.txt for output\n", r.output);
  EXPECT_FALSE(fs::exists(dir.path() / "real" / "missing.txt"));
}

TEST_F(Hexesc, LinksOfAnotherUserInAFolderOthersMayWriteAreNotWrittenThrough) {
  // Another user who may write the folder could have put the link there to
  // lead the result onto a file of the caller's choice. Root gives the
  // links away to user 65534 as that user would have made them.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give links to another user";
  dir.write("in.txt", "a=41\n");
  dir.write("private/secret.txt", "root's own\n");
  ::chmod((dir.path() / "private").c_str(), 0700);
  ::chmod((dir.path() / "private" / "secret.txt").c_str(), 0600);
  const fs::path secret = dir.path() / "private" / "secret.txt";
  struct Case {
    unsigned folder_mode;
    bool hard;
    bool in_place;
  };
  std::vector<Case> cases;
  for (unsigned mode : {0777u, 01777u, 0770u})
    for (bool hard : {false, true})
      for (bool in_place : {false, true}) cases.push_back({mode, hard, in_place});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.folder_mode) + (c.hard ? " hard" : " symbolic") +
                 (c.in_place ? " in place" : " named"));
    fs::remove_all(dir.path() / "shared");
    fs::create_directory(dir.path() / "shared");
    ::chmod((dir.path() / "shared").c_str(), c.folder_mode);
    const fs::path link = dir.path() / "shared" / "x.q";
    fs::path victim = secret;
    if (c.hard) {
      // Another user's file of two names: the other name is theirs.
      victim = dir.path() / "theirs.q";
      dir.write("theirs.q", "their own\n");
      ASSERT_EQ(0, ::chown(victim.c_str(), 65534, 65534));
      fs::create_hard_link(victim, link);
    } else {
      fs::create_symlink(secret, link);
      ASSERT_EQ(0, ::lchown(link.c_str(), 65534, 65534));
    }
    const std::string before = dir.read(fs::relative(victim, dir.path()).string());
    RunResult r = c.in_place ? run({"shared/x.q", "-e"}) : run({"in.txt", "shared/x.q", "-e"});
    EXPECT_EQ(255, r.exitCode);
    EXPECT_EQ("shared/x.q is a link owned by another user.  Not written.\n", r.output);
    EXPECT_EQ(before, dir.read(fs::relative(victim, dir.path()).string()));
    EXPECT_EQ(c.hard, fs::is_regular_file(fs::symlink_status(link)));
    EXPECT_EQ(
        1, std::distance(fs::directory_iterator(dir.path() / "shared"), fs::directory_iterator()));
    fs::remove(victim == secret ? link : victim);
  }
  EXPECT_EQ("root's own\n", dir.read("private/secret.txt"));

  // A folder only its owner may write, or a link of the caller's own, is
  // followed as ever.
  for (unsigned mode : {0755u, 01777u}) {
    fs::remove_all(dir.path() / "shared");
    fs::create_directory(dir.path() / "shared");
    ::chmod((dir.path() / "shared").c_str(), mode);
    dir.write("private/mine.txt", "b=42\n");
    fs::create_symlink(dir.path() / "private" / "mine.txt", dir.path() / "shared" / "mine.q");
    if (mode == 0755u) {
      ASSERT_EQ(0, ::lchown((dir.path() / "shared" / "mine.q").c_str(), 65534, 65534));
    }
    ASSERT_EQ(0, run({"shared/mine.q"}).exitCode) << mode;
    EXPECT_EQ("bB\n", dir.read("private/mine.txt"));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "shared" / "mine.q"));
  }
}

TEST_F(Hexesc, NamedOutputThatIsADeviceIsWrittenAsItIs) {
  dir.write("in.txt", "a=41\n");
  RunResult r = run({"in.txt", "/dev/null"});
  EXPECT_EQ(0, r.exitCode);
  EXPECT_EQ("", r.output);
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  if (fs::exists("/dev/full")) {
    r = run({"in.txt", "/dev/full"});
    EXPECT_EQ(255, r.exitCode);
    EXPECT_EQ("/dev/full not written: No space left on device\n", r.output);
  }
  EXPECT_EQ(std::set<std::string>{"in.txt"}, entries());
}

// ---------------------------------------------------------------- Linux forms

TEST_F(Hexesc, UnknownOptionIsRefusedAndNothingIsTouched) {
  // Once ignored, so that "v.txt --encode" decoded the file in place.
  dir.write("v.txt", "key=3D value=41\n");
  dir.write("out.txt", "old\n");
  for (const auto& args : std::vector<std::vector<std::string>>{{"v.txt", "--encode"},
                                                                {"-x", "v.txt"},
                                                                {"v.txt", "out.txt", "--quiet"},
                                                                {"-e", "v.txt", "--"}}) {
    RunResult r = run(args);
    EXPECT_EQ(255, r.exitCode) << ::testing::PrintToString(args);
    std::string shown = args[0] == "v.txt" || args[0] == "-e" ? args.back() : args[0];
    EXPECT_EQ("Unknown option " + shown + "\n" + kUsage, r.output);
    EXPECT_EQ("", r.errors);
    EXPECT_EQ("key=3D value=41\n", dir.read("v.txt"));
    EXPECT_EQ("old\n", dir.read("out.txt"));
    EXPECT_EQ((std::set<std::string>{"out.txt", "v.txt"}), entries());
  }
  // With the result on standard output, the refusal goes to standard error.
  RunOptions options;
  options.standardInput = "a=41\n";
  RunResult r = run({"-", "-", "-z"}, options);
  EXPECT_EQ(255, r.exitCode);
  EXPECT_EQ("", r.output);
  EXPECT_EQ("Unknown option -z\n" + kUsage, r.errors);
}

TEST_F(Hexesc, HelpAndVersionPrintAndEndWithoutConverting) {
  dir.write("in.txt", "a=41\n");
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"-h"}, {"in.txt", "--help"}, {"-u", "--help"}}) {
    RunResult r = run(args);
    EXPECT_EQ(0, r.exitCode) << ::testing::PrintToString(args);
    // The forms of a Unix shell first, then the usage text of old.
    EXPECT_TRUE(r.output.starts_with("Usage: hexesc [-e|-d] [-u] [-b] INFILE [OUTFILE]\n"))
        << r.output;
    for (const char* form : {"\n  -d ", "\n  -u, --unix ", "\n  -b ", "hexesc -b -e /bin/ls"})
      EXPECT_NE(std::string::npos, r.output.find(form)) << form;
    EXPECT_TRUE(r.output.ends_with("\n\n" + kUsage)) << r.output;
    EXPECT_EQ("a=41\n", dir.read("in.txt"));
  }
  for (const auto& args :
       std::vector<std::vector<std::string>>{{"--version"}, {"-e", "in.txt", "--version"}}) {
    RunResult r = run(args);
    EXPECT_EQ(0, r.exitCode);
    EXPECT_TRUE(
        ::testing::internal::RE::FullMatch(r.output, "hexesc [0-9]+\\.[0-9]+(\\.[0-9]+)*\n"))
        << r.output;
    EXPECT_EQ("a=41\n", dir.read("in.txt"));
  }
  EXPECT_EQ(std::set<std::string>{"in.txt"}, entries());
}

TEST_F(Hexesc, StandardStreamsAsInputAndOutput) {
  dir.write("in.txt", "caf=E9\r\n");
  struct Case {
    std::vector<std::string> args;
    std::string input;     // standard input
    std::string output;    // standard output
    std::string out_file;  // out.txt afterwards ("" when none)
  };
  const std::vector<Case> cases = {
      // One file word: in place, so LF line ends.
      {{"-"}, "x=41\r\ny\r\n", "xA\ny\n", ""},
      {{"-e", "-"}, "a=b \n", "a=3Db =\n\n", ""},
      // A named output "-" is a text stream: CR LF.
      {{"-", "-", "-e"}, "a=b\n.x\n", "a=3Db\r\n=2Ex\r\n", ""},
      {{"in.txt", "-"}, "", "caf\xE9\r\n", ""},
      {{"-", "out.txt"}, "q=3D\n", "", "q=\r\n"},
  };
  for (const Case& c : cases) {
    RunOptions options;
    options.standardInput = c.input;
    RunResult r = run(c.args, options);
    EXPECT_EQ(0, r.exitCode) << ::testing::PrintToString(c.args);
    EXPECT_EQ(c.output, r.output) << ::testing::PrintToString(c.args);
    EXPECT_EQ("", r.errors);
    EXPECT_EQ(c.out_file, dir.read("out.txt"));
    EXPECT_EQ("caf=E9\r\n", dir.read("in.txt"));
    fs::remove(dir.path() / "out.txt");
  }
}

TEST_F(Hexesc, WithTheResultOnStandardOutputMessagesGoToStandardError) {
  RunResult r = run({"nope.txt", "-"});
  EXPECT_EQ(255, r.exitCode);
  EXPECT_EQ("", r.output);
  EXPECT_EQ("nope.txt file not found\n", r.errors);
  // "-?" shows the usage there too, and the result stays clean.
  RunOptions options;
  options.standardInput = "a=41\n";
  r = run({"-", "-?"}, options);
  EXPECT_EQ(0, r.exitCode);
  EXPECT_EQ("aA\n", r.output);
  EXPECT_EQ(kUsage, r.errors);
  // Data after an end-of-file mark: what came before it is out already, so
  // the run says so and fails.
  options.standardInput = "a=41\n\x1Amore\n";
  r = run({"-"}, options);
  EXPECT_EQ(255, r.exitCode);
  EXPECT_EQ("aA\n", r.output);
  EXPECT_EQ("standard input converted only up to its end-of-file mark: data follows it\n",
            r.errors);
}

TEST_F(Hexesc, StandardOutputThatCannotBeWrittenIsAFailureWithALine) {
  // A pipe whose reader has gone, and a full device.
  dir.write("in.txt", text_of_size(200000));
  const std::vector<std::string> commands = {
      "\"$0\" in.txt - -e | (exec 0<&-; sleep 0.2); echo ${PIPESTATUS[0]}",
      "\"$0\" in.txt - -e > /dev/full; echo $?",
  };
  for (const std::string& command : commands) {
    if (command.find("/dev/full") != std::string::npos && !fs::exists("/dev/full")) continue;
    std::vector<std::string> shell{"-c", command, HEXESC_BINARY};
    RunOptions options;
    options.workingDirectory = dir.str();
    RunResult r = testing_support::runProgram("/bin/bash", shell, options);
    EXPECT_EQ("255\n", r.output) << command;
    EXPECT_TRUE(r.errors.starts_with("hexesc: write error on standard output: ")) << r.errors;
    EXPECT_EQ(std::set<std::string>{"in.txt"}, entries());
  }
}

// ---------------------------------------------------------------- Unix forms

/// Runs command with sh in the test folder, "$0" naming the program.
RunResult shell(const TempDir& dir, const std::string& command) {
  RunOptions options;
  options.workingDirectory = dir.str();
  return testing_support::runProgram("/bin/sh", {"-c", command, HEXESC_BINARY}, options);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

/// What is wrong with text as quoted-printable that any mail carries: a
/// line longer than 76 characters, or a byte other than tab, LF and 32 to
/// 127 (the encoder copies tab and DEL); "" when nothing.
std::string transport_fault(const std::string& encoded) {
  std::size_t column = 0;
  for (unsigned char c : encoded) {
    if (c == '\n') {
      column = 0;
      continue;
    }
    if ((c < 32 && c != '\t') || c > 127) return "byte " + std::to_string(c);
    if (++column > 76) return "a line of more than 76 characters";
  }
  return "";
}

TEST_F(Hexesc, DashDDecodesAndTheLastDirectionWins) {
  dir.write("in.qp", "caf=E9 =3D x\n");
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"-d", "in.qp", "out"}, {"in.qp", "out", "-D"}, {"-e", "in.qp", "-d", "out"}}) {
    RunResult r = run(args);
    EXPECT_EQ(0, r.exitCode) << ::testing::PrintToString(args);
    EXPECT_EQ("caf\xE9 = x\r\n", dir.read("out")) << ::testing::PrintToString(args);
  }
  EXPECT_EQ(0, run({"-d", "in.qp", "-e", "out"}).exitCode);
  EXPECT_EQ("caf=3DE9 =3D3D x\r\n", dir.read("out"));
}

TEST_F(Hexesc, BinaryDataComesBackByteForByte) {
  // The program itself, every byte value (with CR, LF and 26 among them and
  // data after a 26), and a file big enough to be decoded on threads; each
  // converted as a user types it: into named files, through pipes and in
  // place.
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  all += "\r\n\x1A after a mark\r\r\n\n.\n \n";
  dir.write("all.bin", all);
  std::mt19937 rng(23);
  std::string big(3'000'000, '\0');
  for (char& c : big) c = static_cast<char>(rng() % 4 == 0 ? '\n' : rng());
  dir.write("big.bin", big);
  const std::vector<std::string> inputs = {"/bin/ls", (dir.path() / "all.bin").string(),
                                           (dir.path() / "big.bin").string()};
  for (const std::string& input : inputs) {
    std::string command = "\"$0\" -b -e " + input + " x.qp && \"$0\" -b x.qp y && " +
                          "\"$0\" -b -e - - < " + input + " | \"$0\" -b - - > z && " + "cp " +
                          input + " w && \"$0\" -b -e w && \"$0\" w -b";
    RunResult r = shell(dir, command);
    ASSERT_EQ(0, r.exitCode) << input << ": " << r.errors;
    EXPECT_EQ("", r.output + r.errors) << input;
    const std::string original = read_file(input);
    EXPECT_TRUE(original == dir.read("y")) << input << ": named files";
    EXPECT_TRUE(original == dir.read("z")) << input << ": pipes";
    EXPECT_TRUE(original == dir.read("w")) << input << ": in place";
    EXPECT_EQ("", transport_fault(dir.read("x.qp"))) << input;
  }
}

/// UTF-8 text with LF line ends, as Linux has it: accents, emoji, a
/// byte-order mark, blanks and tabs before line ends, dots and "From " at
/// line starts, "=" signs, long lines; about size bytes.
std::string linux_text(std::size_t size) {
  std::mt19937 rng(29);
  const std::vector<std::string> words = {
      "caf\xC3\xA9", "\xF0\x9F\x98\x80", "a=b", "x", "\xE6\x97\xA5\xE6\x9C\xAC", "tab\t", "end ",
      "=41"};
  std::string text =
      "\xEF\xBB\xBF"
      "first line\n.dot\nFrom me\ntrailing \n\t\n\n";
  while (text.size() < size) {
    std::size_t count = rng() % 40;
    if (rng() % 3 == 0 && !text.ends_with("\n")) text += "\n";
    if (rng() % 7 == 0) text += ".";
    for (std::size_t i = 0; i < count; ++i) text += words[rng() % words.size()] + " ";
    text += rng() % 5 == 0 ? " \n" : "\n";
  }
  return text;
}

TEST_F(Hexesc, UnixModeRoundTripOfTextIsExactAndAgreesWithQprint) {
  const bool qprint = std::system("command -v qprint > /dev/null 2>&1") == 0;
  for (std::size_t size : {std::size_t{20000}, std::size_t{3'000'000}}) {
    const std::string text = linux_text(size);
    dir.write("in.txt", text);
    RunResult r = shell(dir,
                        "\"$0\" -u -e in.txt q.qp && \"$0\" --unix q.qp back.txt && "
                        "\"$0\" -u -e - - < in.txt | \"$0\" -u - - > piped.txt && "
                        "cp in.txt place.txt && \"$0\" -e -u place.txt && \"$0\" -u place.txt");
    ASSERT_EQ(0, r.exitCode) << r.errors;
    EXPECT_EQ("", r.output + r.errors);
    EXPECT_TRUE(text == dir.read("back.txt")) << size << ": named files";
    EXPECT_TRUE(text == dir.read("piped.txt")) << size << ": pipes";
    EXPECT_TRUE(text == dir.read("place.txt")) << size << ": in place";
    EXPECT_EQ("", transport_fault(dir.read("q.qp"))) << size;
    if (!qprint) continue;
    // The peer gives the text back from its own encoding as hexesc does,
    // decodes hexesc's, and hexesc decodes its.
    r = shell(dir,
              "qprint -e in.txt p.qp && qprint -d p.qp peer.txt && qprint -d q.qp cross.txt && "
              "\"$0\" -u p.qp ours.txt");
    ASSERT_EQ(0, r.exitCode) << r.errors;
    EXPECT_EQ("", r.errors);
    EXPECT_TRUE(text == dir.read("peer.txt")) << size << ": qprint's own round trip";
    EXPECT_TRUE(text == dir.read("cross.txt")) << size << ": qprint decoding hexesc -u -e";
    EXPECT_TRUE(text == dir.read("ours.txt")) << size << ": hexesc -u decoding qprint -e";
  }
  if (!qprint) GTEST_SKIP() << "qprint is not installed: only hexesc's own round trip was checked";
}

/// The case of a table as a label.
std::string label_of(const std::vector<std::string>& args) {
  return ::testing::PrintToString(args);
}

TEST_F(Hexesc, UnixModeEndsZeroOneOrTwoWithOneLineOnStandardErrorAndTheDosFormAsBefore) {
  // Each failure once in the DOS form (its text on standard output, 255,
  // as batch files know it) and once with -u (one line on standard error,
  // 1; 2 for a usage error). Nothing is written where a run fails.
  dir.write("in.txt", "a=41\n");
  dir.write("ro.txt", "r=41\n");
  ::chmod((dir.path() / "ro.txt").c_str(), 0444);
  ASSERT_EQ(0, ::mkfifo((dir.path() / "fifo").c_str(), 0600));
  fs::create_directory(dir.path() / "folder");
  const std::string usage_hint = " (hexesc --help shows the forms)\n";
  struct Case {
    std::vector<std::string> args;
    int dos_code;
    std::string dos_output;  // the DOS form's standard output
    int unix_code;
    std::string unix_errors;
  };
  std::vector<Case> cases = {
      {{"nope.txt", "out.txt"},
       255,
       "nope.txt file not found\n",
       1,
       "hexesc: nope.txt: No such file or directory\n"},
      {{"folder", "out.txt"},
       255,
       "folder file not found\n",
       1,
       "hexesc: folder: Is a directory\n"},
      {{"in.txt", "no/such/dir/out.txt"},
       255,
       "Couldn't open no/such/dir/out.txt for output\n",
       1,
       "hexesc: no/such/dir/out.txt: cannot write: No such file or directory\n"},
      {{"in.txt", "folder"},
       255,
       "Couldn't open folder for output\n",
       1,
       "hexesc: folder: cannot write: Is a directory\n"},
      {{"ro.txt"},
       255,
       "ro.txt not replaced: read-only file\n",
       1,
       "hexesc: ro.txt: read-only file, not replaced\n"},
      {{"fifo"},
       255,
       "fifo not replaced: not a regular file\n",
       1,
       "hexesc: fifo: not a regular file, not replaced\n"},
      {{"-x", "in.txt"},
       255,
       "Unknown option -x\n" + kUsage,
       2,
       "hexesc: unknown option -x" + usage_hint},
      {{"--frob", "in.txt"},
       255,
       "Unknown option --frob\n" + kUsage,
       2,
       "hexesc: unknown option --frob" + usage_hint},
      {{}, 0, kUsage, 2, "hexesc: no input file named" + usage_hint},
      {{"-e"}, 0, kUsage, 2, "hexesc: no input file named" + usage_hint},
      // Two matches of a pattern and more: the DOS form converts the
      // first into the second, the Unix mode refuses.
      {{"in.txt", "ro.txt", "third.txt"},
       255,
       "Couldn't open ro.txt for output\n",
       2,
       "hexesc: more than two file names" + usage_hint},
      // Help asked for: the usage text, and success.
      {{"-?"}, 0, kUsage, 0, kUsage},
  };
  if (fs::exists("/dev/full"))
    cases.push_back({{"in.txt", "/dev/full"},
                     255,
                     "/dev/full not written: No space left on device\n",
                     1,
                     "hexesc: /dev/full: not written: No space left on device\n"});
  for (const Case& c : cases) {
    RunResult dos = run(c.args);
    EXPECT_EQ(c.dos_code, dos.exitCode) << label_of(c.args);
    EXPECT_EQ(c.dos_output, dos.output) << label_of(c.args);
    EXPECT_EQ("", dos.errors) << label_of(c.args);
    std::vector<std::string> with_u = c.args;
    with_u.insert(with_u.begin(), "-u");
    RunResult unix = run(with_u);
    EXPECT_EQ(c.unix_code, unix.exitCode) << label_of(with_u);
    EXPECT_EQ("", unix.output) << label_of(with_u);
    EXPECT_EQ(c.unix_errors, unix.errors) << label_of(with_u);
  }
  // A read error: standard input is a folder.
  RunResult read_error = shell(dir, "\"$0\" -u - out.txt < folder");
  EXPECT_EQ(1, read_error.exitCode);
  EXPECT_EQ("hexesc: standard input: read error: Is a directory\n", read_error.errors);
  EXPECT_EQ((std::set<std::string>{"in.txt", "ro.txt", "fifo", "folder"}), entries());
  EXPECT_EQ("a=41\n", dir.read("in.txt"));
  EXPECT_EQ("r=41\n", dir.read("ro.txt"));
  // And a run that works: 0, nothing said, LF line ends.
  RunResult done = run({"-u", "in.txt", "out.txt", "-?"});
  EXPECT_EQ(0, done.exitCode);
  EXPECT_EQ("", done.output);
  EXPECT_EQ(kUsage, done.errors);
  EXPECT_EQ("aA\n", dir.read("out.txt"));
  if (fs::exists("/dev/full")) {
    // A malformed input whose result could not be written: both are told,
    // and the run fails.
    dir.write("bad.qp", "=G1\n");
    RunResult r = run({"-u", "bad.qp", "/dev/full"});
    EXPECT_EQ(1, r.exitCode);
    EXPECT_EQ(
        "hexesc: bad.qp:1: malformed escape \"=G\", copied as it stands\n"
        "hexesc: /dev/full: not written: No space left on device\n",
        r.errors);
  }
}

TEST_F(Hexesc, UnixModeKeepsEveryByteOfTextAndAgreesWithQprint) {
  // Under -u a CR and a 26 are data: encoded as escapes, given back. Each
  // text goes through named files, pipes and in place; the encoded form
  // is decoded again with CR LF line ends too, as mail carries it. Then
  // against the peer: qprint decodes hexesc's encoding to the same text,
  // and hexesc decodes qprint's encoding as qprint itself does.
  const bool qprint = std::system("command -v qprint > /dev/null 2>&1") == 0;
  std::string all_bytes;
  for (int b = 0; b < 256; ++b) all_bytes += static_cast<char>(b);
  std::string long_words;
  for (int i = 0; i < 200; ++i) long_words += "ab ";
  struct Case {
    const char* what;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"CR LF text", "first\r\nsecond line\r\n\r\nlast\r\n"},
      {"lone CR", "over\rprint\r\n\rstart\nend\r"},
      {"26 in the middle",
       "before\x1A"
       "after\n\x1A\n\x1A"},
      {"trailing blanks and tabs", "blank \ntab\t\nboth \t \n \n\t\n \r\n"},
      {"long lines",
       std::string(300, 'x') + "\n" + long_words + "\n" + std::string(75, '=') + "\n"},
      {"= signs", "a=b\n=41\n=\n==\nx=\n=\r\n"},
      {"bytes above 127",
       "caf\xC3\xA9 \xE9\xFF\x80\n\xEF\xBB\xBF"
       "bom\n"},
      {"dots and From", ".\n.dot\nFrom x\n..\n"},
      {"empty", ""},
      {"no final line end", "no line end"},
      {"no final line end, a blank last", "last line "},
      {"every byte value", all_bytes + all_bytes},
  };
  auto crlf_lines = [](const std::string& text) {
    std::string with_cr;
    for (char c : text) with_cr += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return with_cr;
  };
  for (const Case& c : cases) {
    dir.write("in.txt", c.text);
    RunResult r = shell(dir,
                        "\"$0\" -u -e in.txt q.qp && \"$0\" --unix q.qp back.txt && "
                        "\"$0\" -u -e - - < in.txt | \"$0\" -u - - > piped.txt && "
                        "cp in.txt place.txt && \"$0\" -e -u place.txt && \"$0\" -u place.txt");
    ASSERT_EQ(0, r.exitCode) << c.what << ": " << r.errors;
    EXPECT_EQ("", r.output + r.errors) << c.what;
    EXPECT_TRUE(c.text == dir.read("back.txt")) << c.what << ": named files";
    EXPECT_TRUE(c.text == dir.read("piped.txt")) << c.what << ": pipes";
    EXPECT_TRUE(c.text == dir.read("place.txt")) << c.what << ": in place";
    const std::string encoded = dir.read("q.qp");
    EXPECT_EQ("", transport_fault(encoded)) << c.what;
    dir.write("crlf.qp", crlf_lines(encoded));
    r = run({"-u", "crlf.qp", "from-crlf.txt"});
    EXPECT_EQ(0, r.exitCode) << c.what << ": " << r.errors;
    EXPECT_TRUE(c.text == dir.read("from-crlf.txt")) << c.what << ": CR LF line ends";
    if (!qprint) continue;
    r = shell(dir,
              "qprint -d q.qp peer-of-ours.txt && qprint -e in.txt p.qp && "
              "qprint -d p.qp peer.txt && \"$0\" -u p.qp ours.txt");
    ASSERT_EQ(0, r.exitCode) << c.what << ": " << r.errors;
    EXPECT_EQ("", r.errors) << c.what;
    EXPECT_TRUE(c.text == dir.read("peer-of-ours.txt")) << c.what << ": qprint -d of hexesc -u -e";
    EXPECT_TRUE(dir.read("peer.txt") == dir.read("ours.txt"))
        << c.what << ": hexesc -u and qprint -d decoding qprint -e";
  }
  if (!qprint)
    GTEST_SKIP() << "qprint is not installed: only hexesc's own round trips were checked";
}

TEST_F(Hexesc, MalformedInputIsDecodedAsItStandsAndReportedWithItsLineNumber) {
  const std::string bad = "ok=41\n\nsee =G1 here\n" + std::string(80, 'x') + "\n=4\nlast=4";
  const std::string decoded = "okA\n\nsee =G1 here\n" + std::string(80, 'x') + "\nlast";
  const std::string report =
      "hexesc: NAME:3: malformed escape \"=G\", copied as it stands\n"
      "hexesc: NAME:4: line of 80 characters, longer than 76\n"
      "hexesc: NAME:5: malformed escape \"=4\" before a line end, dropped\n"
      "hexesc: NAME:6: malformed escape \"=4\" at the end of the input, dropped\n";
  auto named = [&](const std::string& name) {
    std::string text = report;
    for (std::size_t at; (at = text.find("NAME")) != std::string::npos;) text.replace(at, 4, name);
    return text;
  };
  auto crlf = [](std::string text) {
    for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2)
      text.insert(at, "\r");
    return text;
  };
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string result;  // the file of the result, "" for standard output
    std::string output;
    std::string errors;
  };
  const std::vector<Case> cases = {
      // The Unix mode: reported, and the run ends with 1.
      {{"-u", "bad.qp", "out"}, 1, "out", decoded, named("bad.qp")},
      {{"-u", "-", "-"}, 1, "", decoded, named("standard input")},
      {{"bad.qp", "-u"}, 1, "bad.qp", decoded, named("bad.qp")},
      // Binary data: reported, and the run succeeds as on DOS.
      {{"-b", "bad.qp", "out"}, 0, "out", decoded, named("bad.qp")},
      // The DOS form takes it silently.
      {{"bad.qp", "out"}, 0, "out", crlf(decoded), ""},
  };
  for (const Case& c : cases) {
    dir.write("bad.qp", bad);
    RunOptions options;
    options.standardInput = bad;
    RunResult r = run(c.args, options);
    const std::string label = ::testing::PrintToString(c.args);
    EXPECT_EQ(c.exit_code, r.exitCode) << label;
    EXPECT_EQ(c.errors, r.errors) << label;
    EXPECT_EQ(c.output, c.result.empty() ? r.output : dir.read(c.result)) << label;
    if (!c.result.empty()) {
      EXPECT_EQ("", r.output) << label;
    }
  }
  // Well-formed input, CR LF line ends and soft breaks included, and
  // encoding (where every input is good): nothing to say, 0.
  dir.write("good.qp", "a=\r\nb=41 \r\n" + std::string(76, 'y') + "\r\n");
  dir.write("plain.txt", "=G1 " + std::string(200, 'z') + "\n");
  for (const auto& args : std::vector<std::vector<std::string>>{{"-u", "good.qp", "out"},
                                                                {"-u", "-e", "plain.txt", "out"}}) {
    RunResult r = run(args);
    EXPECT_EQ(0, r.exitCode) << ::testing::PrintToString(args);
    EXPECT_EQ("", r.output + r.errors) << ::testing::PrintToString(args);
  }
}

TEST_F(Hexesc, MalformedLinesOfABigFileAreNumberedAsOnOneProcessor) {
  // Big enough for the threads: the lines found, their numbers and the
  // count of all are those of a run on one processor, which starts none.
  std::string text;
  std::mt19937 rng(31);
  std::vector<std::size_t> bad_lines;
  for (std::size_t line = 1; text.size() < 3'000'000; ++line) {
    if (rng() % 5000 == 0) {
      text += "bad =ZZ escape\n";
      bad_lines.push_back(line);
    } else {
      text += std::string(rng() % 70, 'q') + "=E9\n";
    }
  }
  ASSERT_GT(bad_lines.size(), 2u);
  dir.write("big.qp", text);
  RunResult r = shell(dir, "\"$0\" -u big.qp out");
  EXPECT_EQ(1, r.exitCode);
  std::string expected;
  for (std::size_t i = 0; i < bad_lines.size() && i < 10; ++i)
    expected += "hexesc: big.qp:" + std::to_string(bad_lines[i]) +
                ": malformed escape \"=Z\", copied as it stands\n";
  if (bad_lines.size() > 10)
    expected += "hexesc: big.qp: " + std::to_string(bad_lines.size()) + " malformed lines in all\n";
  EXPECT_EQ(expected, r.errors);
  if (std::system("command -v taskset > /dev/null 2>&1") == 0) {
    RunResult one = shell(dir, "taskset -c 0 \"$0\" -u big.qp out1");
    EXPECT_EQ(1, one.exitCode);
    EXPECT_EQ(expected, one.errors);
    EXPECT_TRUE(dir.read("out") == dir.read("out1"));
  }
}

// ---------------------------------------------------------------- a peer

TEST_F(Hexesc, AgreesWithQprintBothWays) {
  // qprint, a general quoted-printable tool, decodes what hexesc encodes
  // and the other way round. The text has LF line ends and no byte 13 or
  // 26, which hexesc's text input drops or ends at.
  if (std::system("command -v qprint > /dev/null 2>&1") != 0)
    GTEST_SKIP() << "qprint is not installed";
  std::mt19937 rng(5);
  std::string text =
      "caf\xE9 = 3.50 \nwith a tab\t\n.dot line\nFrom me\n" + std::string(200, 'x') + "\n";
  for (int line = 0; line < 400; ++line) {
    std::size_t length = rng() % 120;
    for (std::size_t i = 0; i < length; ++i) {
      char c = static_cast<char>(rng() % 3 == 0 ? 1 + rng() % 255 : 'a' + rng() % 26);
      if (c == '\r' || c == '\x1A' || c == '\n') c = ' ';
      text += c;
    }
    text += '\n';
  }
  dir.write("in.txt", text);
  std::vector<std::string> shell{"-c",
                                 "qprint -e in.txt q.qp && \"$0\" q.qp && "
                                 "\"$0\" -e - < in.txt | qprint -d > back.txt && "
                                 "\"$0\" -e in.txt named.qp && qprint -d named.qp named.txt",
                                 HEXESC_BINARY};
  RunOptions options;
  options.workingDirectory = dir.str();
  RunResult r = testing_support::runProgram("/bin/sh", shell, options);
  ASSERT_EQ(0, r.exitCode) << r.errors;
  // Compared as a whole, so that a failure does not print the long text.
  EXPECT_TRUE(text == dir.read("q.qp")) << "hexesc decoding what qprint encoded";
  EXPECT_TRUE(text == dir.read("back.txt")) << "qprint decoding what hexesc encoded";
  // The named output has CR LF line ends, which qprint takes as line ends.
  EXPECT_TRUE(text == dir.read("named.txt")) << "qprint decoding a named output of hexesc";
}

}  // namespace
