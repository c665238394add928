/*
 * Works on the cells, cursor and print colours that the platform console keeps, with columns
 * counted from 1. The pager prompt builds on the other routines: it saves the colours through
 * GETCOLOR, wipes its own row with clearToLineEnd, and on Escape records the exit code before
 * ending the program.
 */
#include "scrivel/console/screen_routines.h"

#include "scrivel/console/dos_services.h"
#include "scrivel/platform/console.h"
#include "scrivel/platform/dos_codes.h"
#include "scrivel/platform/program_end.h"

namespace scrivel {

void GETCOLOR(int& foreground, int& background) {
  // The console model knows the print colours, so no screen cell has to be
  // rewritten to find them out.
  splitAttribute(foreground, background, platform::printAttribute());
}

void splitAttribute(int& foreground, int& background, int attribute) {
  foreground = attribute & 15;
  // Bit 7 adds 16 to the foreground and is masked out of the background: 0xff gives 15 + 16 = 31
  // on 7.
  if (attribute & 0x80) foreground += 16;
  background = (attribute >> 4) & 7;
}

void clearToLineEnd() {
  const int row = platform::cursorRow();
  const int column = platform::cursorColumn();
  const platform::Cell blank{' ', platform::readCell(row, column).attribute};
  for (int c = column; c <= platform::screenColumns(); ++c) platform::writeCell(row, c, blank);
}

void writeScreenText(const std::string& text, int row, int column, int, int) {
  if (text.empty()) return;
  platform::writeDirect(row, column, text);
}

void pausePrompt(const std::string& prompt, int clearAfter, bool useColor, std::string& logoText) {
  // Discards keys typed ahead, so an earlier Escape cannot abort; this happens even when output is
  // redirected.
  while (!platform::inKey().empty()) {
  }
  if (stdoutRedirected()) return;

  int foreground = 7;
  int background = 0;
  if (useColor) {
    GETCOLOR(foreground, background);
    platform::setColor(15, background == 7 ? 0 : background);
  }
  platform::print(prompt);
  // The empty() test matters: prompt[0] of an empty string is also NUL, which would drop the hint.
  if (prompt.empty() || prompt[0] != '\0') platform::print(" -- press any key, Esc to abort");
  if (useColor) platform::setColor(foreground, background);

  const std::string key = platform::waitKey();
  if (!logoText.empty()) {
    reloadStandardFont();
    logoText.clear();
  }
  platform::locate(platform::cursorRow(), 1);
  clearToLineEnd();
  if (key == "\x1b") {
    platform::printLine("Escape pressed.  Aborting...");
    setExitCode(kExitError);
    platform::endProgram();
  }
  if (clearAfter == -1) platform::clearScreen();
}

void setColorIfEnabled(bool useColor, int foreground, int background) {
  if (useColor) platform::setColor(foreground, background);
}

}  // namespace scrivel
