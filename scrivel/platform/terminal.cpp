#include "scrivel/platform/terminal.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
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

void restoreAtExit() {
  restoreTerminal();
}

bool inForeground() {
  return tcgetpgrp(STDIN_FILENO) == getpgrp();
}

// A run in the background that waits for a key looks this often whether it
// has been brought to the foreground. A shell continues only a stopped job,
// so a program that waited without being stopped (the shell read every key
// typed meanwhile) learns of the move from nothing else.
constexpr int kForegroundCheckMs = 50;

// Puts keyMode on the terminal when the run wants it, does not have it yet
// and is in the foreground; true when it did (async-signal-safe). The
// signals that stop or end the program, and the continue, wait until the
// mode and its flag agree, so that their handlers put back what is there.
bool takeKeyboardMode() {
  if (!modeWanted || modeChanged) return false;
  sigset_t held;
  sigset_t previous;
  sigemptyset(&held);
  for (int signalNumber : {SIGTSTP, SIGCONT, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    sigaddset(&held, signalNumber);
  }
  sigprocmask(SIG_BLOCK, &held, &previous);
  bool taken = false;
  if (!modeChanged && inForeground() && tcsetattr(STDIN_FILENO, TCSANOW, &keyMode) == 0) {
    modeChanged = 1;
    taken = true;
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return taken;
}

// Brought to the foreground without a stop: the mode of the run goes on,
// and the caller draws the screen again as after a continue.
bool takeKeyboardModeOnForeground() {
  if (!takeKeyboardMode()) return false;
  resumed = 1;
  return true;
}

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

bool plainMessages = false;

void messagesAsPlainText() {
  plainMessages = true;
}

bool stdoutIsTerminal() {
  if (plainMessages || !isatty(STDOUT_FILENO)) return false;
  const char* term = std::getenv("TERM");
  return !(term && std::strcmp(term, "dumb") == 0);
}

bool stdinIsTerminal() {
  return isatty(STDIN_FILENO) != 0;
}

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
  takeKeyboardMode();
}

void restoreTerminal() {
  modeWanted = 0;
  if (!modeChanged) return;
  setMode(savedMode);
  modeChanged = 0;
}

void resetColorsOnSignal(bool reset) {
  colorsToReset = reset ? 1 : 0;
}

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
  takeKeyboardMode();
}

bool outputInForeground() {
  return tcgetpgrp(STDOUT_FILENO) == getpgrp();
}

bool takeResumed() {
  if (!resumed) return false;
  resumed = 0;
  return true;
}

namespace {

using Clock = std::chrono::steady_clock;

// What the wait for a key's bytes came to.
enum class KeyWait {
  kReady,     // bytes wait to be read
  kNone,      // none came in time, or the caller draws and waits again
  kInputEnd,  // standard input failed
};

// The milliseconds one poll of the wait may take: what is left of
// timeoutMs until deadline (negative: no end), in short steps while the
// program watches for the foreground.
int pollSpan(int timeoutMs, Clock::time_point deadline, bool watching) {
  int waitMs = timeoutMs;
  if (timeoutMs > 0) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    waitMs = left.count() > 0 ? static_cast<int>(left.count()) : 0;
  }
  if (watching && (waitMs < 0 || waitMs > kForegroundCheckMs)) waitMs = kForegroundCheckMs;
  return waitMs;
}

// Waits up to timeoutMs (0: only a look; negative: no end) for bytes on
// standard input.
KeyWait waitForKeyBytes(int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
  struct pollfd input {
    STDIN_FILENO, POLLIN, 0
  };
  for (;;) {
    // Without its mode the program is in the background: it waits in short
    // steps and looks at the foreground between them.
    const bool watching = modeWanted && !modeChanged;
    const int ready = poll(&input, 1, pollSpan(timeoutMs, deadline, watching));
    if (ready > 0) return KeyWait::kReady;
    if (ready < 0) {
      if (errno != EINTR) return KeyWait::kInputEnd;
      if (resumed) return KeyWait::kNone;  // the caller redraws, then waits again
      continue;
    }
    if (timeoutMs == 0 || (timeoutMs > 0 && Clock::now() >= deadline)) return KeyWait::kNone;
    if (watching && takeKeyboardModeOnForeground() && timeoutMs < 0) return KeyWait::kNone;
  }
}

// Reads the bytes that wait, and what else has arrived with them (the rest
// of an escape sequence). false when standard input ended or failed.
bool readWaitingBytes(std::string& bytes) {
  struct pollfd input {
    STDIN_FILENO, POLLIN, 0
  };
  char buffer[256];
  for (;;) {
    const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    bytes.append(buffer, static_cast<size_t>(count));
    input.revents = 0;
    if (poll(&input, 1, 0) <= 0) return true;
  }
}

}  // namespace

bool readKeyBytes(std::string& bytes, int timeoutMs) {
  // In the background the keys belong to the foreground: a look for a key
  // finds none (reading would stop the program); a wait reads, and the
  // shell stops the program until it is brought to the foreground. Either
  // takes the keyboard mode first when the program is in the foreground
  // without it; a wait without end then returns for the screen to be drawn.
  if (takeKeyboardModeOnForeground() && timeoutMs < 0) return true;
  if (timeoutMs == 0 && modeWanted && !inForeground()) return true;
  const KeyWait wait = waitForKeyBytes(timeoutMs);
  if (wait != KeyWait::kReady) return wait == KeyWait::kNone;
  return readWaitingBytes(bytes);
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
        struct pollfd output {
          STDOUT_FILENO, POLLOUT, 0
        };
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
