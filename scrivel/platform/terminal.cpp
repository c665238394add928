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
// the run, put on again when the program continues after a stop.
struct termios savedMode;
struct termios keyMode;
volatile sig_atomic_t modeChanged = 0;
volatile sig_atomic_t colorsToReset = 0;

void restoreAtExit() { restoreTerminal(); }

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
  if (modeChanged || !stdinIsTerminal()) return;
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
  modeChanged = 1;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &keyMode) != 0) modeChanged = 0;
}

void restoreTerminal() {
  if (!modeChanged) return;
  tcsetattr(STDIN_FILENO, TCSANOW, &savedMode);
  modeChanged = 0;
}

void resetColorsOnSignal(bool reset) { colorsToReset = reset ? 1 : 0; }

void restoreTerminalOnSignal() {
  if (modeChanged) tcsetattr(STDIN_FILENO, TCSANOW, &savedMode);
  if (colorsToReset) {
    static const char kDefaultColors[] = "\x1b[0m";
    ssize_t ignored = write(STDOUT_FILENO, kDefaultColors, sizeof kDefaultColors - 1);
    (void)ignored;
  }
}

void resumeKeyboardModeOnSignal() {
  // Only the foreground may set the mode; a program continued in the
  // background gets it when it reads its next key in the foreground again.
  if (!modeChanged || tcgetpgrp(STDIN_FILENO) != getpgrp()) return;
  tcsetattr(STDIN_FILENO, TCSANOW, &keyMode);
}

bool readKeyBytes(std::string& bytes, int timeoutMs) {
  struct pollfd input {STDIN_FILENO, POLLIN, 0};
  for (;;) {
    const int ready = poll(&input, 1, timeoutMs);
    if (ready < 0 && errno == EINTR) continue;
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
