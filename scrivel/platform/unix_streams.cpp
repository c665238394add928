#include "scrivel/platform/unix_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "scrivel/platform/terminal.h"

namespace scrivel::platform {
namespace {

bool muted = false;
// Width of the progress line shown on standard error (0: none).
size_t progressWidth = 0;

void writeMessageText(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // nowhere left to tell anything
    text.remove_prefix(static_cast<size_t>(written));
  }
}

}  // namespace

void muteConsole() {
  if (muted) return;
  muted = true;
  messagesAsPlainText();
  // Keys go nowhere either: nobody is asked anything, the terminal stays
  // as it is (echo, line editing), and Ctrl-C still interrupts. The data
  // of "-" were taken from standard input before, where they are used.
  const int nowhere = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (nowhere < 0) return;
  ::dup2(nowhere, STDIN_FILENO);
  ::dup2(nowhere, STDOUT_FILENO);
  if (nowhere > STDERR_FILENO) ::close(nowhere);
}

bool consoleMuted() {
  return muted;
}

void showProgressLine(std::string_view text) {
  std::string line = "\r";
  line += text;
  if (text.size() < progressWidth) line.append(progressWidth - text.size(), ' ');
  progressWidth = text.size();
  writeMessageText(line);
}

void clearProgressLine() {
  if (progressWidth == 0) return;
  writeMessageText("\r" + std::string(progressWidth, ' ') + "\r");
  progressWidth = 0;
}

void writeMessageLine(std::string_view line) {
  clearProgressLine();
  std::string whole(line);
  whole += '\n';
  writeMessageText(whole);
}

bool standardErrorIsTerminal() {
  if (::isatty(STDERR_FILENO) == 0) return false;
  const char* term = std::getenv("TERM");
  return term == nullptr || std::strcmp(term, "dumb") != 0;
}

}  // namespace scrivel::platform
