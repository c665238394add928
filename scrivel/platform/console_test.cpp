// The console as the program uses it, on a test console whose output goes
// into a string, and on real standard input and output in a child process.

#include "scrivel/platform/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "scrivel/platform/console_testing.h"

namespace scrivel::platform {
namespace {

TEST(Console, RedirectedOutputIsPlainLinesWithoutInPlaceDisplaysOrDirectWrites) {
  std::string out;
  useTestConsole(false, 25, 80, &out);
  EXPECT_FALSE(consoleIsTerminal());
  setColor(15, 0);
  print("Input:  A.TXT");
  setColor(7, 0);
  printLine();
  const int row = cursorRow();
  printInPlace("Line 25");
  locate(row, 1);
  printInPlace("Line 50");
  writeDirect(10, 1, "direct");
  locate(row, 1);
  printLine("Done.");
  print("Line one");
  locate(cursorRow(), 1);  // a status line rewritten in place ends a line
  print("Line two");
  flushConsole();
  EXPECT_EQ("Input:  A.TXT\nDone.\nLine one\nLine two", out);
}

TEST(Console, TerminalOutputIsDrawnWithTheCursorInStep) {
  std::string out;
  useTestConsole(true, 25, 80, &out);
  EXPECT_TRUE(consoleIsTerminal());
  clearScreen();
  setColor(15, 0);
  print("A.TXT");
  setColor(7, 0);
  printLine();
  flushConsole();
  EXPECT_EQ("\x1b[0m\x1b[2J\x1b[H\x1b[0;97;40mA.TXT\x1b[2;1H", out);
  EXPECT_EQ(2, cursorRow());
  EXPECT_EQ(1, cursorColumn());
  EXPECT_EQ('A', readCell(1, 1).character);
  EXPECT_EQ(0x0f, readCell(1, 1).attribute);
  EXPECT_EQ(0x07, printAttribute());
}

TEST(Console, OutputIsHeldUntilAFlushOrAWaitForAKey) {
  std::string out;
  useTestConsole(true, 25, 80, &out);
  print("Overwrite?");
  EXPECT_EQ("", out);  // the model changed at once, the terminal later
  typeKeysDuringWaitForTesting("y");
  EXPECT_EQ("y", waitKey());
  EXPECT_NE(std::string::npos, out.find("Overwrite?"));
}

// Held output goes out only when released, whatever the console would
// have sent meanwhile; a move of the cursor at a terminal is never held.
TEST(Console, HeldOutputGoesOutOnlyWhenReleased) {
  std::string out;
  useTestConsole(false, 25, 80, &out);
  print("before ");
  consoleHoldPoint();
  printLine("held");
  flushConsole();
  EXPECT_EQ("", out);
  releaseConsole();
  EXPECT_EQ("before held\n", out);
  print("after");
  flushConsole();
  EXPECT_EQ("before held\nafter", out);
  // A terminal holds nothing: what is drawn goes out as ever.
  std::string drawn;
  useTestConsole(true, 5, 20, &drawn);
  EXPECT_EQ(0U, consoleHoldPoint());
  print("kept");
  flushConsole();
  EXPECT_NE(std::string::npos, drawn.find("kept"));
  EXPECT_FALSE(heldConsoleOutputDue());
}

// What is printed after a point of the held output is dropped unsent: the
// bytes that follow are those of a console that never printed it, and the
// console goes on from where it stood at the point.
TEST(Console, HeldTextCutBackToAPointIsAsIfItWasNeverPrinted) {
  const auto sent = [] {
    clearScreen();
    setColor(15, 1);
    print("Status 1");
    setColor(7, 0);
    locate(2, 1);
    printLine("line one");
    flushConsole();
  };
  const auto pending = [] {
    setColor(12, 0);
    print("red");
    locate(4, 3);
  };
  const auto cut = [] {
    locate(1, 1);
    setColor(14, 4);
    printInPlace("Status 2");
    setColor(7, 0);
    locate(5, 1);
    for (int line = 0; line < 4; ++line) printLine("scrolls the screen\a");
    writeDirect(1, 1, "direct");
    setColor(10, 2);
  };
  const auto after = [] {
    if (cursorColumn() != 1) printLine();
    printLine("Error writing X");
  };
  std::string expected;
  useTestConsole(false, 5, 20, &expected);
  sent();
  pending();
  after();
  flushConsole();
  const int expectedRow = cursorRow();
  const uint8_t expectedAttribute = printAttribute();

  std::string out;
  useTestConsole(false, 5, 20, &out);
  sent();
  consoleHoldPoint();
  pending();
  const uint64_t point = consoleHoldPoint();
  cut();
  consoleHoldPoint();  // a later point: the cut goes back to the one given
  print("later");
  flushConsole();
  cutConsoleBack(point);
  after();
  flushConsole();
  EXPECT_EQ("Status 1\nline one\n", out);  // still held
  releaseConsole();
  EXPECT_EQ(expected, out);
  EXPECT_EQ(expectedRow, cursorRow());
  EXPECT_EQ(expectedAttribute, printAttribute());
}

TEST(Console, KeysOfATerminalAreDecodedAndInKeyDoesNotWait) {
  std::string out;
  useTestConsole(true, 25, 80, &out);
  EXPECT_EQ("", inKey());
  typeKeysForTesting("\x1b[Aa\x1b");
  EXPECT_EQ(std::string("\0H", 2), inKey());
  EXPECT_EQ("a", inKey());
  EXPECT_EQ("\x1b", inKey());
  EXPECT_EQ("", inKey());
}

// Runs body in a child whose standard input is input (through a pipe) and
// whose standard output is a pipe; returns the child's exit code.
int runChild(const std::string& input, const std::function<int()>& body) {
  int in[2];
  if (pipe(in) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    close(in[0]);
    close(in[1]);
    useHostConsoleForTesting();
    std::_Exit(body());
  }
  close(in[0]);
  if (!input.empty() && write(in[1], input.data(), input.size()) < 0) return -1;
  close(in[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(Console, StandardInputThatIsNotATerminalIsReadByteByByteAndEndsInEscape) {
  const int result = runChild("\r\nO\r\nx\n", [] {
    // Nobody can press a key: inKey sees none and consumes nothing.
    if (!inKey().empty()) return 1;
    if (waitKey() != "O") return 2;
    if (!inKey().empty()) return 3;
    if (waitKey() != "x") return 4;
    if (waitKey() != "\x1b") return 5;
    if (waitKey() != "\x1b") return 6;
    return 0;
  });
  EXPECT_EQ(0, result);
}

TEST(Console, EmptyStandardInputGivesEscapeAtOnce) {
  EXPECT_EQ(0, runChild("", [] { return waitKey() == "\x1b" ? 0 : 1; }));
}

TEST(Console, SizeIs25By80WhenOutputIsNoTerminal) {
  // In a child whose standard output is a pipe, the console is redirected.
  EXPECT_EQ(0, runChild("", [] {
              int out[2];
              if (pipe(out) != 0) return 9;
              dup2(out[1], STDOUT_FILENO);
              if (consoleIsTerminal()) return 1;
              return screenRows() == 25 && screenColumns() == 80 ? 0 : 2;
            }));
}

// Runs body in a child whose standard output is a terminal of rows x
// columns (0 x 0: a size the terminal does not know) with TERM set to term;
// returns the child's exit code.
int runOnTerminal(unsigned short rows, unsigned short columns, const char* term,
                  const std::function<int()>& body) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  if (slave < 0) return -1;
  struct winsize size {};
  size.ws_row = rows;
  size.ws_col = columns;
  ioctl(slave, TIOCSWINSZ, &size);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(slave, STDOUT_FILENO);
    const int devNull = open("/dev/null", O_RDONLY);
    dup2(devNull, STDIN_FILENO);
    setenv("TERM", term, 1);
    useHostConsoleForTesting();
    std::_Exit(body());
  }
  close(slave);
  // Drain what the child draws, so that it never blocks on a full terminal.
  // The reads end when the child has closed the terminal (it ended); its
  // status is waited for in any case.
  char buffer[4096];
  int status = 0;
  pid_t ended = 0;
  while ((ended = waitpid(pid, &status, WNOHANG)) == 0) {
    struct pollfd output {
      master, POLLIN, 0
    };
    if (poll(&output, 1, 20) > 0 && read(master, buffer, sizeof buffer) < 0) break;
  }
  if (ended == 0) waitpid(pid, &status, 0);
  close(master);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(Console, ATerminalIsTheConsoleOfItsSizeUnlessTermIsDumb) {
  EXPECT_EQ(0, runOnTerminal(30, 100, "xterm", [] {
              if (!consoleIsTerminal()) return 1;
              return screenRows() == 30 && screenColumns() == 100 ? 0 : 2;
            }));
  EXPECT_EQ(0, runOnTerminal(0, 0, "xterm", [] {
              if (!consoleIsTerminal()) return 1;
              return screenRows() == 25 && screenColumns() == 80 ? 0 : 2;
            }));
  EXPECT_EQ(0, runOnTerminal(30, 100, "dumb", [] { return consoleIsTerminal() ? 1 : 0; }));
}

}  // namespace
}  // namespace scrivel::platform
