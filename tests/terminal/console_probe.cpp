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
//   console_probe writes staged|direct PIECES [WAITPIECE READYFILE]
//                               write PIECES pieces of 50,000 bytes (each of
//                               its own letter) to OUT.TXT, a staged output
//                               (put in place at the end) or one written as
//                               it goes; after each piece draw a status line
//                               in colour, look for a key, and print a line
//                               after every third; with WAITPIECE, after the
//                               first piece write READYFILE and wait until a
//                               key is there, then look for it only once
//                               WAITPIECE is drawn; end through the program
//                               end (or a write failure)

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "scrivel/platform/console.h"
#include "scrivel/platform/dos_file.h"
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

[[noreturn]] void writePieces(int argc, char** argv) {
  const bool staged = std::string(argv[2]) == "staged";
  const int pieces = std::atoi(argv[3]);
  const int waitPiece = argc > 5 ? std::atoi(argv[4]) : 0;
  p::clearScreen();
  p::StagedOutput output;
  if (staged) {
    output = p::openForOutputStaged(p::kOutputFile, "OUT.TXT");
  } else {
    p::openForOutput(p::kOutputFile, "OUT.TXT");
  }
  int row = 3;
  for (int piece = 1; piece <= pieces; ++piece) {
    p::writeBytes(p::kOutputFile, std::string(50000, static_cast<char>('a' + piece % 26)));
    p::locate(1, 1);
    p::setColor(9 + piece % 6, 1);
    p::printInPlace("Piece " + std::to_string(piece));
    p::setColor(7, 0);
    p::locate(row, 1);
    if (waitPiece > 0 && piece == 1) {
      writePid(argv[5]);
      struct pollfd input {
        STDIN_FILENO, POLLIN, 0
      };
      while (poll(&input, 1, -1) <= 0) {
      }
    }
    if ((waitPiece == 0 || piece == waitPiece) && !p::inKey().empty()) {
      p::printLine("KEY TAKEN at piece " + std::to_string(piece));
    }
    if (piece % 3 == 0) p::printLine("Piece " + std::to_string(piece) + " written");
    row = p::cursorRow();
  }
  p::closeFile(p::kOutputFile);
  if (staged) p::putStagedOutputInPlace(output, "OUT.TXT");
  p::printLine("DONE");
  p::endProgram();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "keys";
  if (mode == "writes" && argc > 3) writePieces(argc, argv);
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
