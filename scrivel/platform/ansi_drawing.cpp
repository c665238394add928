/*
 * Turns the model's change notices into escape sequences and UTF-8 text. It tracks the terminal's
 * cursor and colours and writes a move or colour change only when the tracked state differs or is
 * unknown. Everything that writes to the terminal must therefore keep that state true or mark it
 * unknown, or later output lands in the wrong place or colour.
 */
#include "scrivel/platform/ansi_drawing.h"

#include "scrivel/text/cp850.h"

namespace scrivel::platform {
namespace {

// ANSI colour number of each DOS colour 0-7 (DOS counts blue first, ANSI red).
constexpr int kAnsiOfDos[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The blink bit is masked out, so 0x87 counts as default colours too.
bool isDefaultColors(uint8_t attribute) {
  return (attribute & 0x7f) == 0x07;
}

}  // namespace

std::string ansiColorSequence(uint8_t attribute) {
  // The leading 0 clears what an earlier sequence set, such as blinking.
  std::string sequence = "\x1b[0";
  if (attribute & 0x80) sequence += ";5";
  if (!isDefaultColors(attribute)) {
    const int foreground = attribute & 15;
    const int background = (attribute >> 4) & 7;
    // Bit 3 picks the bright range. For 0x9e the foreground is 14, so 6 maps to 3 and gives 93;
    // background 1 maps to 4 and gives 44.
    const int ansiForeground = kAnsiOfDos[foreground & 7] + (foreground & 8 ? 90 : 30);
    sequence +=
        ';' + std::to_string(ansiForeground) + ';' + std::to_string(40 + kAnsiOfDos[background]);
  }
  sequence += 'm';
  return sequence;
}

void AnsiDrawing::moveTo(int row, int column) {
  if (cursorKnown_ && row == row_ && column == column_) return;
  out_ += "\x1b[" + std::to_string(row) + ';' + std::to_string(column) + 'H';
  cursorKnown_ = true;
  row_ = row;
  column_ = column;
}

void AnsiDrawing::useAttribute(uint8_t attribute) {
  if (attributeKnown_ && attribute == attribute_) return;
  out_ += ansiColorSequence(attribute);
  attributeKnown_ = true;
  attribute_ = attribute;
}

void AnsiDrawing::cellChanged(int row, int column, Cell cell) {
  moveTo(row, column);
  useAttribute(cell.attribute);
  appendUtf8(out_, cp850GlyphToUnicode(cell.character));
  // After the last column a terminal waits with the wrap, DOS does not:
  // the next write positions the cursor explicitly.
  if (column < model_.columns()) {
    // The terminal has advanced by itself, so a neighbouring cell needs no move.
    ++column_;
  } else {
    cursorKnown_ = false;
  }
}

void AnsiDrawing::scrolledUp(uint8_t attribute) {
  useAttribute(attribute);
  cursorKnown_ = false;
  moveTo(model_.rows(), 1);
  // On the last row a line feed scrolls and leaves the cursor there, so the tracked position stays
  // right.
  out_ += '\n';
  if (!isDefaultColors(attribute)) out_ += "\x1b[2K";
}

void AnsiDrawing::cleared(uint8_t attribute) {
  // The colours come first because the erase fills with the current background.
  useAttribute(attribute);
  out_ += "\x1b[2J\x1b[H";
  cursorKnown_ = true;
  row_ = 1;
  column_ = 1;
}

void AnsiDrawing::beeped() {
  out_ += '\a';
}

void AnsiDrawing::syncCursor() {
  moveTo(model_.cursorRow(), model_.cursorColumn());
}

void AnsiDrawing::resetColors() {
  // The test is for exactly 0x07, as blinking default colours need the reset too.
  if (attributeKnown_ && attribute_ == 0x07) return;
  out_ += "\x1b[0m";
  attributeKnown_ = true;
  attribute_ = 0x07;
}

void AnsiDrawing::redrawAll() {
  // Without this, useAttribute could skip its sequence and the erase would run in colours left by
  // another program.
  forgetTerminal();
  useAttribute(0x07);
  out_ += "\x1b[2J";
  for (int row = 1; row <= model_.rows(); ++row) {
    for (int column = 1; column <= model_.columns(); ++column) {
      const Cell cell = model_.cell(row, column);
      // Blanks in the default colours are what the erase left.
      if (cell.character == ' ' && cell.attribute == 0x07) continue;
      cellChanged(row, column, cell);
    }
  }
  syncCursor();
}

}  // namespace scrivel::platform
