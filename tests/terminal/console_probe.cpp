// A small program of the console layer for the terminal test: it draws
// colours, rewrites a line in place, writes control codes straight to the
// screen, reads keys and ends through the program end.
//
//   console_probe keys [PIDFILE]
//                               (write the pid once drawn), read two keys,
//                               show them, end with code 3
//   console_probe wait PIDFILE [PARTIAL]
//                               write the pid, register PARTIAL as a file to
//                               remove on a failed end, then wait in colour
//                               for keys until q

#include <unistd.h>

#include <cstdio>
#include <string>

#include "scrivel/platform/console.h"
#include "scrivel/platform/program_end.h"

namespace p = scrivel::platform;

namespace {

void writePid(const char* path) {
  if (FILE* pidFile = std::fopen(path, "w")) {
    std::fprintf(pidFile, "%d\n", static_cast<int>(getpid()));
    std::fclose(pidFile);
  }
}

std::string describe(const std::string& key) {
  if (key.size() == 2 && key[0] == '\0')
    return "EXT" + std::to_string(static_cast<unsigned char>(key[1]));
  if (key == "\x1b") return "ESC";
  return "BYTE" + std::to_string(static_cast<unsigned char>(key[0]));
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "keys";
  p::clearScreen();
  p::setColor(15, 0);
  p::print("BRIGHT");
  p::setColor(4, 0);
  p::print(" RED");
  p::setColor(14, 1);
  p::print(" YELLOW-ON-BLUE");
  p::setColor(7, 0);
  p::printLine(" PLAIN");

  const int row = p::cursorRow();
  p::printInPlace("Progress   0%");
  p::flushConsole();
  p::locate(row, 1);
  p::printInPlace("Progress 100%");
  p::printLine();

  p::writeDirect(4, 1, std::string("\x01\x07\x0d", 3));
  p::locate(6, 1);

  if (mode == "wait" && argc > 2) {
    writePid(argv[2]);
    if (argc > 3) p::removeOnFailure(argv[3]);
    p::setColor(14, 1);
    p::printLine("READY");
    while (p::waitKey() != "q") {
    }
    p::endProgram();
  }

  p::print("Press keys:");
  p::flushConsole();
  if (argc > 2) writePid(argv[2]);
  const std::string first = p::waitKey();
  const std::string second = p::waitKey();
  p::printLine(" KEY1=" + describe(first) + " KEY2=" + describe(second));
  p::recordExitCode(3);
  p::endProgram();
}
