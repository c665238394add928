#pragma once
// The DOS and video services the program uses, as this platform offers them.

#include <cstdint>

namespace scrivel {

/// Registers for a video BIOS call, in this order.
struct RegisterBlock {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, bp = 0, si = 0, di = 0, flags = 0, ds = 0, es = 0;
};

/// Records the exit code of the program end (its low 8 bits; the last wins).
void setExitCode(int code);
/// 0 when standard output is the console, -1 otherwise.
int stdoutRedirected();
void getDosVersion(int& major, int& minor);
int getPspSegment();
/// -1 when a display that can load glyphs is present, else 0 (never here).
int vgaPresent();
void videoBiosCall(RegisterBlock& registers);
void reloadStandardFont();
void loadGlyph(int code, const uint8_t bitmap[16]);

}  // namespace scrivel
