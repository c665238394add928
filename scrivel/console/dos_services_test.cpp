/*
 * Checks exit codes in forked children, since ending the program would end the test run too, and
 * the console and display answers in the test process itself.
 */
#include "scrivel/console/dos_services.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "scrivel/platform/console_testing.h"
#include "scrivel/platform/program_end.h"

namespace scrivel {
namespace {

// The body's code reaches the parent through the wait status; a child that did not exit normally
// gives -1, which no exit status can equal.
int exitCodeOfChild(void (*body)()) {
  const pid_t pid = fork();
  if (pid == 0) {
    platform::useHostConsoleForTesting();
    body();
    platform::endProgram();
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DosServices, SetExitCodeKeepsTheLastLowByteForTheProgramEnd) {
  EXPECT_EQ(0, exitCodeOfChild([] {}));
  EXPECT_EQ(255, exitCodeOfChild([] {
              setExitCode(254);
              setExitCode(255);
            }));
  // 256 + 7 is 0x107, whose low byte is 7.
  EXPECT_EQ(7, exitCodeOfChild([] { setExitCode(256 + 7); }));
}

TEST(DosServices, StdoutRedirectedFollowsTheConsole) {
  std::string out;
  platform::useTestConsole(true, 25, 80, &out);
  EXPECT_EQ(0, stdoutRedirected());
  platform::useTestConsole(false, 25, 80, &out);
  EXPECT_EQ(-1, stdoutRedirected());
}

TEST(DosServices, NoDisplayThatLoadsGlyphs) {
  EXPECT_EQ(0, vgaPresent());
  RegisterBlock registers;
  registers.ax = 0x1a00;
  videoBiosCall(registers);
  // AL stays 0 from 0x1a00; 1Ah there would report the call as supported.
  EXPECT_NE(0x1a, registers.ax & 0xff);
  int major = 0, minor = -1;
  getDosVersion(major, minor);
  EXPECT_GT(major, 2);
  EXPECT_EQ(0, minor);
}

}  // namespace
}  // namespace scrivel
