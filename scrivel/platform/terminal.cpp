#include "scrivel/platform/terminal.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace scrivel::platform {
namespace {

// The terminal mode found at start, put back at every exit, and the mode of
// the run, put on whenever the program is in the foreground (again).
struct termios savedMode;
struct termios keyMode;
// The run wants keyMode (set by enterKeyboardMode until the end).
volatile sig_atomic_t modeWanted = 0;
// keyMode is on the terminal now.
volatile sig_atomic_t modeChanged = 0;
volatile sig_atomic_t colorsToReset = 0;
// The program was continued after a stop: others have used the terminal.
volatile sig_atomic_t resumed = 0;

void restoreAtExit() { restoreTerminal(); }

bool inForeground() { return tcgetpgrp(STDIN_FILENO) == getpgrp(); }

// Sets a terminal mode even from the background, where setting it would
// otherwise stop the program with SIGTTOU (async-signal-safe).
void setMode(const struct termios& mode) {
  sigset_t ttou;
  sigset_t previous;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &previous);
  tcsetattr(STDIN_FILENO, TCSANOW, &mode);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace

bool stdoutIsTerminal() {
  if (!isatty(STDOUT_FILENO)) return false;
  const char* term = std::getenv("TERM");
  return !(term && std::strcmp(term, "dumb") == 0);
}

bool stdinIsTerminal() { return isatty(STDIN_FILENO) != 0; }

bool terminalSize(int& rows, int& columns) {
  struct winsize size {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) {
    return false;
  }
  rows = size.ws_row;
  columns = size.ws_col;
  return true;
}

void enterKeyboardMode() {
  if (modeWanted || !stdinIsTerminal()) return;
  if (tcgetattr(STDIN_FILENO, &savedMode) != 0) return;
  keyMode = savedMode;
  keyMode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  keyMode.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
  keyMode.c_cc[VMIN] = 1;
  keyMode.c_cc[VTIME] = 0;

  static bool exitHookSet = false;
  if (!exitHookSet) {
    std::atexit(restoreAtExit);
    exitHookSet = true;
  }
  modeWanted = 1;
  // A program started in the background leaves the terminal to the
  // foreground; it takes the mode when it is brought to the foreground.
  if (inForeground() && tcsetattr(STDIN_FILENO, TCSANOW, &keyMode) == 0) modeChanged = 1;
}

void restoreTerminal() {
  modeWanted = 0;
  if (!modeChanged) return;
  setMode(savedMode);
  modeChanged = 0;
}

void resetColorsOnSignal(bool reset) { colorsToReset = reset ? 1 : 0; }

void restoreTerminalOnSignal() {
  if (modeChanged) {
    setMode(savedMode);
    modeChanged = 0;
  }
  if (colorsToReset) {
    static const char kDefaultColors[] = "\x1b[0m";
    ssize_t ignored = write(STDOUT_FILENO, kDefaultColors, sizeof kDefaultColors - 1);
    (void)ignored;
  }
}

void resumeKeyboardModeOnSignal() {
  resumed = 1;
  // Only the foreground may set the mode; a program continued in the
  // background gets it when it is brought to the foreground.
  if (!modeWanted || modeChanged || !inForeground()) return;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &keyMode) == 0) modeChanged = 1;
}

bool outputInForeground() { return tcgetpgrp(STDOUT_FILENO) == getpgrp(); }

bool takeResumed() {
  if (!resumed) return false;
  resumed = 0;
  return true;
}

bool readKeyBytes(std::string& bytes, int timeoutMs) {
  // In the background the keys belong to the foreground: a look for a key
  // finds none (reading would stop the program); a wait reads, and the
  // shell stops the program until it is brought to the foreground.
  if (timeoutMs == 0 && modeWanted && !inForeground()) return true;
  struct pollfd input {STDIN_FILENO, POLLIN, 0};
  for (;;) {
    const int ready = poll(&input, 1, timeoutMs);
    if (ready < 0 && errno == EINTR) {
      if (resumed) return true;  // the caller redraws, then waits again
      continue;
    }
    if (ready <= 0) return ready == 0;
    break;
  }
  char buffer[256];
  for (;;) {
    const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    bytes.append(buffer, static_cast<size_t>(count));
    // Take what else has arrived with it (the rest of an escape sequence).
    input.revents = 0;
    if (poll(&input, 1, 0) <= 0) return true;
  }
}

bool readInputByte(char& byte) {
  for (;;) {
    const ssize_t count = read(STDIN_FILENO, &byte, 1);
    if (count < 0 && errno == EINTR) continue;
    return count == 1;
  }
}

bool writeStandardOutput(std::string_view data) {
  while (!data.empty()) {
    const ssize_t written = write(STDOUT_FILENO, data.data(), data.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        struct pollfd output {STDOUT_FILENO, POLLOUT, 0};
        poll(&output, 1, -1);
        continue;
      }
      return false;
    }
    data.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

}  // namespace scrivel::platform
