/*
 * Drives the screen routines against a test console of 25 rows by 80 columns and checks its cells,
 * its cursor and the terminal output collected in a string. Keys are scripted in two ways: typed
 * before the prompt, which must discard them, or arriving while it waits. The Escape case ends the
 * process, so it runs in a forked child that draws on a temporary file.
 */
#include "scrivel/console/screen_routines.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "scrivel/platform/console.h"
#include "scrivel/platform/console_testing.h"

namespace scrivel {
namespace {

namespace p = platform;

// Trailing blanks are trimmed, so a cleared row compares equal to an empty string; blanks before
// the text stay.
std::string rowText(int row) {
  std::string text;
  for (int c = 1; c <= p::screenColumns(); ++c)
    text += static_cast<char>(p::readCell(row, c).character);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

class ScreenRoutines : public ::testing::Test {
 protected:
  // The console gets the address of out, and each test has its own fixture, so no output carries
  // over from another test.
  void SetUp() override { p::useTestConsole(true, 25, 80, &out); }
  std::string out;
  bool useColor = true;
  std::string logoText;
};

TEST(SplitAttribute, ForegroundBackgroundAndBlinking) {
  struct Case {
    int attribute, foreground, background;
  };
  // 0x8c has low bits 12 and bit 7 set, giving 12 + 16 = 28; its bits 4 to 6 are clear, giving
  // background 0.
  for (const Case& c : std::vector<Case>{{0x07, 7, 0},
                                         {0x0f, 15, 0},
                                         {0x70, 0, 7},
                                         {0x1e, 14, 1},
                                         {0x8c, 28, 0},
                                         {0xff, 31, 7}}) {
    int foreground = -1, background = -1;
    splitAttribute(foreground, background, c.attribute);
    EXPECT_EQ(c.foreground, foreground) << c.attribute;
    EXPECT_EQ(c.background, background) << c.attribute;
  }
}

TEST_F(ScreenRoutines, GetColorReportsThePrintColoursAndChangesNothing) {
  p::print("X");
  p::setColor(4 + 16, 3);
  p::locate(5, 7);
  int foreground = 0, background = 0;
  GETCOLOR(foreground, background);
  EXPECT_EQ(20, foreground);
  EXPECT_EQ(3, background);
  EXPECT_EQ(5, p::cursorRow());
  EXPECT_EQ(7, p::cursorColumn());
  EXPECT_EQ('X', p::readCell(1, 1).character);
  EXPECT_EQ(0x07, p::readCell(1, 1).attribute);
  p::print("a");
  // Foreground 20 is 4 with blinking, so 4 on 3 packs to 0x80 + 0x30 + 4 = 0xb4.
  EXPECT_EQ(0xb4, p::readCell(5, 7).attribute);
}

TEST_F(ScreenRoutines, ClearToLineEndUsesTheAttributeUnderTheCursor) {
  p::setColor(14, 1);
  // Eighty characters fill row 1 exactly, so the next eighty land in row 2.
  p::print(std::string(80, 'a'));
  p::setColor(7, 0);
  p::print(std::string(80, 'b'));
  // These colours would give 0x4c, which differs from both rows, so the blanks' attribute shows
  // whether it came from the cell.
  p::setColor(12, 4);
  p::locate(1, 11);
  clearToLineEnd();
  EXPECT_EQ(std::string(10, 'a'), rowText(1));
  EXPECT_EQ(0x1e, p::readCell(1, 80).attribute);
  EXPECT_EQ(1, p::cursorRow());
  EXPECT_EQ(11, p::cursorColumn());
  EXPECT_EQ(std::string(80, 'b'), rowText(2));

  p::locate(2, 1);
  clearToLineEnd();
  EXPECT_EQ("", rowText(2));
  EXPECT_EQ(0x07, p::readCell(2, 40).attribute);
}

TEST_F(ScreenRoutines, WriteScreenTextPutsCharactersOnlyAndShowsControlCodes) {
  p::setColor(15, 1);
  p::print("0123456789");
  p::locate(3, 3);
  writeScreenText(std::string("\x01\x07\x0d", 3), 1, 2, 0, 1);
  // Empty text must write nothing: the 0 in column 1 is still expected below.
  writeScreenText("", 1, 1, 0, 1);
  // The literal is split because a hex escape takes every hex digit that follows, so 456789 would
  // otherwise join \x0d.
  EXPECT_EQ(std::string("0\x01\x07\x0d"
                        "456789",
                        10),
            rowText(1));
  // The new characters keep the cells' old attribute, 15 on 1, which is 0x1f.
  EXPECT_EQ(0x1f, p::readCell(1, 2).attribute);
  EXPECT_EQ(3, p::cursorRow());
  p::flushConsole();
  EXPECT_NE(std::string::npos, out.find("\u263A\u2022\u266A"));
}

TEST_F(ScreenRoutines, WriteScreenTextRunsOnIntoTheNextRow) {
  writeScreenText("abcdef", 1, 78, 0, 1);
  // Index 77 is column 78, so abc fills columns 78 to 80 and def starts the next row.
  EXPECT_EQ("abc", rowText(1).substr(77));
  EXPECT_EQ("def", rowText(2));
}

TEST_F(ScreenRoutines, PausePromptIgnoresTypedAheadKeysAndClearsTheScreen) {
  p::setColor(14, 7);
  p::printLine("help page");
  p::typeKeysForTesting("zz\x1b");  // typed before the prompt: discarded
  p::typeKeysDuringWaitForTesting("k");
  // If the Escape typed ahead were not discarded, this call would end the test program instead of
  // returning.
  pausePrompt("-- more --", -1, useColor, logoText);
  EXPECT_EQ(1, p::cursorRow());
  EXPECT_EQ(1, p::cursorColumn());
  EXPECT_EQ("", rowText(1));
  int foreground = 0, background = 0;
  GETCOLOR(foreground, background);
  EXPECT_EQ(14, foreground);
  EXPECT_EQ(7, background);
  // On light grey the prompt shows in bright white on black.
  EXPECT_NE(std::string::npos, out.find("\x1b[0;97;40m-- more -- -- press any key, Esc to abort"));
}

TEST_F(ScreenRoutines, PausePromptKeepsANonGreyBackgroundAndMayLeaveTheScreen) {
  p::setColor(7, 1);
  p::printLine("page");
  // Begins with the Escape byte but must not match the lone Escape that aborts.
  p::typeKeysDuringWaitForTesting("\x1b[B");  // an extended key counts
  pausePrompt("--more-- ", 0, useColor, logoText);
  EXPECT_EQ("page", rowText(1));
  EXPECT_EQ("", rowText(2));  // the prompt is gone
  EXPECT_EQ(2, p::cursorRow());
  EXPECT_EQ(1, p::cursorColumn());
  // The blanks take the attribute of the prompt's first cell.
  EXPECT_EQ(0x1f, p::readCell(2, 1).attribute);
  EXPECT_NE(std::string::npos, out.find("\x1b[0;97;44m--more--  -- press any key"));
}

TEST_F(ScreenRoutines, PausePromptWithoutColourAndWithAPromptStartingWithNul) {
  useColor = false;
  p::setColor(2, 0);
  p::typeKeysDuringWaitForTesting(" ");
  // The explicit length 6 keeps the leading NUL, which would otherwise end the string at once; it
  // is drawn as a blank and suppresses the key hint.
  pausePrompt(std::string("\0Table", 6), 0, useColor, logoText);
  p::flushConsole();
  EXPECT_NE(std::string::npos, out.find("\x1b[0;32;40m Table"));
  EXPECT_EQ(std::string::npos, out.find("press any key"));
  // 97 is the terminal code for a bright white foreground, which the prompt sets only when
  // useColor is on.
  EXPECT_EQ(std::string::npos, out.find("97"));
}

TEST_F(ScreenRoutines, PausePromptRestoresTheStandardGlyphsOnce) {
  logoText = "logo";
  p::typeKeysDuringWaitForTesting("a");
  pausePrompt("-- more --", -1, useColor, logoText);
  EXPECT_EQ("", logoText);
}

TEST_F(ScreenRoutines, PausePromptDoesNothingWhenRedirected) {
  // Replaces the terminal console from SetUp with a redirected one; no key is scripted, so the
  // prompt must return before waiting.
  p::useTestConsole(false, 25, 80, &out);
  p::printLine("page one");
  pausePrompt("-- more --", -1, useColor, logoText);  // would end the program if it waited
  p::printLine("page two");
  p::flushConsole();
  EXPECT_EQ("page one\npage two\n", out);
}

TEST(PausePromptEscape, EndsTheProgramWithCode255) {
  // mkstemp writes the real name over the X's, so pattern is the path to read and remove later.
  std::string pattern = (std::filesystem::temp_directory_path() / "pause-prompt-XXXXXX").string();
  const int fd = mkstemp(pattern.data());
  ASSERT_GE(fd, 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fd, STDOUT_FILENO);
    p::useTestConsole(true, 25, 80, nullptr);  // drawn on the file
    p::printLine("page");
    p::typeKeysDuringWaitForTesting("\x1b");
    std::string logo;
    pausePrompt("-- more --", -1, true, logo);
    // Reached only if the prompt returns; 99 then fails the check for 255, and the child never
    // runs on into the parent's checks.
    std::_Exit(99);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // Read only after waitpid, when the child has finished drawing.
  std::ifstream in(pattern, std::ios::binary);
  std::stringstream drawn;
  drawn << in.rdbuf();
  close(fd);
  std::filesystem::remove(pattern);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(255, WEXITSTATUS(status));
  EXPECT_NE(std::string::npos, drawn.str().find("Escape pressed.  Aborting..."));
  // Searching from index 1 passes over a clear at the very start of the output; clearAfter is -1,
  // yet Escape must end the program before that clear.
  EXPECT_EQ(std::string::npos, drawn.str().find("\x1b[2J", 1));  // not cleared after
}

TEST_F(ScreenRoutines, SetColorIfEnabled) {
  setColorIfEnabled(useColor, 15, 0);
  EXPECT_EQ(0x0f, p::printAttribute());
  useColor = false;
  setColorIfEnabled(useColor, 4, 0);
  // Still 15 on 0 from the first call, as the second must change nothing.
  EXPECT_EQ(0x0f, p::printAttribute());
}

}  // namespace
}  // namespace scrivel
