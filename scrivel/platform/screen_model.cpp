/*
 * Keeps a grid of character and attribute cells up to date as text is printed or cells are set
 * directly, and tells the observer, if one is set, of each change. print sends ordinary bytes to
 * put, which moves the cursor on and leaves the right and bottom edges to advanceRow and scrollUp.
 * Filling the last column sets justWrapped_, so that a line end right after it does not skip a
 * row.
 */
#include "scrivel/platform/screen_model.h"

#include <algorithm>

namespace scrivel::platform {

uint8_t attributeOf(int foreground, int background) {
  int attribute = (foreground & 15) | ((background & 7) << 4);
  // Foreground 20 on background 1 gives 4 + 0x10 + 0x80 = 0x94.
  if (foreground & 16) attribute |= 0x80;
  return static_cast<uint8_t>(attribute);
}

ScreenModel::ScreenModel(int rows, int columns)
    : rows_(std::max(rows, 1)),
      columns_(std::max(columns, 1)),
      cells_(static_cast<size_t>(rows_) * static_cast<size_t>(columns_)) {}

void ScreenModel::print(std::string_view text) {
  for (char c : text) {
    const auto code = static_cast<uint8_t>(c);
    switch (code) {
      case '\r':
        cursorColumn_ = 1;
        justWrapped_ = false;
        break;
      case '\n':
        newLine();
        break;
      case '\b':
        if (cursorColumn_ > 1) --cursorColumn_;
        justWrapped_ = false;
        break;
      case '\t': {
        // Blanks up to the next tab stop; a stop past the last column wraps.
        const int stop = ((cursorColumn_ - 1) / 8 + 1) * 8 + 1;
        const int blanks = stop - cursorColumn_;
        for (int i = 0; i < blanks; ++i) {
          // Read before put, which wraps the column back to 1. From column 10 the stop is 17, so 7
          // blanks are written; from column 80 of 80 one blank fills the row and the tab ends
          // there.
          const bool lastColumn = cursorColumn_ == columns_;
          put(' ');
          if (lastColumn) break;
        }
        break;
      }
      case '\a':
        if (observer_) observer_->beeped();
        break;
      default:
        put(code);
        break;
    }
  }
}

void ScreenModel::put(uint8_t character) {
  Cell& target = at(cursorRow_, cursorColumn_);
  target = Cell{character, attribute_};
  // The observer hears of the cell before a scroll can follow, while its row number still holds.
  if (observer_) observer_->cellChanged(cursorRow_, cursorColumn_, target);
  if (cursorColumn_ < columns_) {
    ++cursorColumn_;
    justWrapped_ = false;
  } else {
    advanceRow();
    justWrapped_ = true;
  }
}

void ScreenModel::newLine() {
  if (justWrapped_) {
    justWrapped_ = false;
    return;
  }
  advanceRow();
}

void ScreenModel::advanceRow() {
  cursorColumn_ = 1;
  if (cursorRow_ < rows_) {
    ++cursorRow_;
  } else {
    scrollUp();
  }
}

void ScreenModel::scrollUp() {
  // Cells lie row after row, so moving all but the first columns_ cells to the front shifts each
  // row up. With a single row nothing moves and only the fill acts.
  std::move(cells_.begin() + columns_, cells_.end(), cells_.begin());
  std::fill(cells_.end() - columns_, cells_.end(), Cell{' ', attribute_});
  if (observer_) observer_->scrolledUp(attribute_);
}

void ScreenModel::locate(int row, int column) {
  cursorRow_ = std::clamp(row, 1, rows_);
  cursorColumn_ = std::clamp(column, 1, columns_);
  justWrapped_ = false;
}

void ScreenModel::clear() {
  std::fill(cells_.begin(), cells_.end(), Cell{' ', attribute_});
  cursorRow_ = 1;
  cursorColumn_ = 1;
  justWrapped_ = false;
  if (observer_) observer_->cleared(attribute_);
}

Cell ScreenModel::cell(int row, int column) const {
  if (row < 1 || row > rows_ || column < 1 || column > columns_) return Cell{};
  return cells_[static_cast<size_t>((row - 1) * columns_ + column - 1)];
}

void ScreenModel::setCell(int row, int column, Cell value) {
  if (row < 1 || row > rows_ || column < 1 || column > columns_) return;
  at(row, column) = value;
  if (observer_) observer_->cellChanged(row, column, value);
}

void ScreenModel::writeCharacters(int row, int column, std::string_view text) {
  if (row < 1 || column < 1 || column > columns_) return;
  for (char c : text) {
    // Checked for each byte, since row may start or step past the bottom and at does not check its
    // arguments.
    if (row > rows_) return;
    Cell& target = at(row, column);
    target.character = static_cast<uint8_t>(c);
    if (observer_) observer_->cellChanged(row, column, target);
    if (++column > columns_) {
      column = 1;
      ++row;
    }
  }
}

}  // namespace scrivel::platform
