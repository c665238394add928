// DOS and video services as a Linux terminal offers them: the exit code goes
// to the program end, the console is standard output when it is a terminal,
// and there is no video BIOS to load glyphs into.

#include "scrivel/console/dos_services.h"

#include "scrivel/platform/console.h"
#include "scrivel/platform/program_end.h"

namespace scrivel {

void setExitCode(int code) {
  platform::recordExitCode(code);
}

int stdoutRedirected() {
  return platform::consoleIsTerminal() ? 0 : -1;
}

void getDosVersion(int& major, int& minor) {
  // The services this layer gives are those of DOS 5.
  major = 5;
  minor = 0;
}

// There is no program segment prefix; the command tail comes from the
// program's arguments.
int getPspSegment() {
  return 0;
}

// No display here can load glyphs.
int vgaPresent() {
  return 0;
}

// Without a video BIOS every call returns the registers unchanged, as a BIOS
// does for a function it does not know (AL stays 00h for 1A00h).
void videoBiosCall(RegisterBlock&) {}

void reloadStandardFont() {}

void loadGlyph(int, const uint8_t[16]) {}

}  // namespace scrivel
