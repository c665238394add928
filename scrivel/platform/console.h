#pragma once
// The text console: a model of a DOS text screen (rows of character and
// attribute cells, a cursor, current colours) drawn on a terminal with ANSI
// sequences, or, when standard output is not a terminal, plain UTF-8 lines.
// All texts are code page 850 bytes. Rows and columns count from 1.

#include <cstdint>
#include <string>
#include <string_view>

#include "scrivel/platform/screen_cell.h"

namespace scrivel::platform {

/// True when standard output is a terminal (and TERM is not "dumb").
bool consoleIsTerminal();

/// Prints text at the cursor as the DOS console does: CR to column 1, LF to
/// the next row, BS one column back, TAB to the next multiple of 8, BEL
/// beeps; wraps at the last column and scrolls at the bottom.
void print(std::string_view text);

/// Prints text and ends the line (cursor to column 1 of the next row).
void printLine(std::string_view text = {});

/// The text of the last printLine that had some ("" before one): what a
/// muted console would have shown last.
const std::string& lastPrintedLine();

/// Prints text as one line of glyphs and ends the line: every byte, control
/// codes included, shows as its DOS screen glyph instead of acting (a table
/// of characters written as lines of text).
void printGlyphLine(std::string_view text);

/// Prints text that only rewrites the screen in place (progress displays):
/// shown on a terminal, not written at all when output is redirected.
void printInPlace(std::string_view text);

/// Sets the colours used by later printing. Foreground 0-15 (+16 blinks),
/// background 0-7.
void setColor(int foreground, int background);

/// The attribute later printing uses: foreground in bits 0-3, background
/// in bits 4-6, blinking in bit 7.
uint8_t printAttribute();

/// Cursor position, 1-based.
int cursorRow();
int cursorColumn();
/// Moves the cursor. When redirected, a move to column 1 ends a pending
/// non-empty output line.
void locate(int row, int column);

/// Clears the screen in the current colours; the cursor goes to 1,1.
void clearScreen();

/// Size of the screen (25 x 80 when the terminal size is unknown).
int screenRows();
int screenColumns();

/// The cell at row, column (a blank cell outside the screen).
Cell readCell(int row, int column);

/// Writes character and attribute into a cell without moving the cursor.
void writeCell(int row, int column, Cell cell);

/// Writes the characters of text straight into the cells from row, column
/// on (running on into the next rows), keeping their attributes; control
/// codes show as their glyphs. Nothing is written when redirected.
void writeDirect(int row, int column, std::string_view text);

/// A key if one is waiting, without waiting: "" none, one byte, or two
/// bytes "\0" + code for an extended key. Only a terminal is polled; when
/// standard input is not a terminal nobody can press a key, so "" is
/// returned and no input is consumed.
std::string inKey();

/// Waits for a key and returns it as inKey does. When standard input is not
/// a terminal, each byte is a key (CR and LF skipped) and after its end
/// every key is Escape.
std::string waitKey();

/// Sends everything drawn so far to the terminal.
void flushConsole();

/// Output held back: while held, nothing printed goes out to a file or
/// pipe, so that a failure found later can still be shown right after the
/// text printed before its moment, and what was printed after that moment
/// is dropped unsent. Nothing on a terminal is ever held: what is drawn
/// there goes out as it always does.
///
/// True when printed text can be held: the console's output goes to a file
/// or pipe and has not failed.
bool consoleCanHold();
/// Starts holding (when not held yet) and gives the point of the output
/// now, which cutConsoleBack can go back to; the console keeps how it
/// stood there. 0 when the text cannot be held.
uint64_t consoleHoldPoint();
/// True while output is held and has waited as long as the console lets
/// printed text wait before it goes out (or has grown as large): the
/// holder sends it (releaseConsole) once the work it was held for is done.
bool heldConsoleOutputDue();
/// Ends the hold: what was held goes out, as the console would have sent
/// it.
void releaseConsole();
/// Drops what was printed after point (a point of this hold, never sent);
/// the console goes on as it stood at point, still held, and an earlier
/// point can still be gone back to.
void cutConsoleBack(uint64_t point);

}  // namespace scrivel::platform
