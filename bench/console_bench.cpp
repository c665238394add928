// Cost of console output: lines printed through the screen model, drawn as
// on a terminal and written as redirected text, into memory.

#include <chrono>
#include <cstdio>
#include <string>

#include "scrivel/platform/console.h"
#include "scrivel/platform/console_testing.h"

namespace p = scrivel::platform;

namespace {

// Adds to bytes without resetting it, so the caller must pass in a zeroed count.
double secondsFor(bool terminal, int lines, size_t& bytes) {
  std::string out;
  p::useTestConsole(terminal, 25, 80, &out);
  const std::string line = "Processing line of the input file, with a status every 25 lines";
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < lines; ++i) {
    // Runs at i = 0, 25, 50 and so on, 40,000 times in a million lines. The row is read before
    // printing so that locate can return to its first column for the next line.
    if (i % 25 == 0) {
      const int row = p::cursorRow();
      p::printInPlace("Line " + std::to_string(i));
      p::locate(row, 1);
    }
    p::printLine(line);
    // Past 16 MiB the text is counted and dropped, which keeps the buffer from growing with the
    // line count.
    if (out.size() > (1u << 24)) {
      bytes += out.size();
      out.clear();
    }
  }
  // Flushed before the last count and clock reading, so both include pending output.
  p::flushConsole();
  bytes += out.size();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  const int lines = 1000000;
  for (bool terminal : {true, false}) {
    size_t bytes = 0;
    const double seconds = secondsFor(terminal, lines, bytes);
    std::printf("%-10s %d lines of 64 characters: %.3f s, %.0f lines/s, %zu bytes out\n",
                terminal ? "terminal" : "redirected", lines, seconds, lines / seconds, bytes);
  }
}
