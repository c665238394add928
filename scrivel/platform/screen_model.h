#pragma once
// The model of a DOS text screen: rows of character and attribute cells, a
// cursor and the current print attribute, changed as the DOS console
// changes the screen. Drawing is left to an observer, so the model can be
// used and tested without a terminal. Rows and columns count from 1.

#include <cstdint>
#include <string_view>
#include <vector>

#include "scrivel/platform/screen_cell.h"

namespace scrivel::platform {

/// Attribute byte of a DOS colour pair: foreground in bits 0-3 (16 and up
/// blink: bit 7), background in bits 4-6.
uint8_t attributeOf(int foreground, int background);

/// Told of every visible change of a ScreenModel.
class ScreenObserver {
 public:
  virtual ~ScreenObserver() = default;
  /// The cell at row, column now holds cell.
  virtual void cellChanged(int row, int column, Cell cell) = 0;
  /// Every row moved up by one; the new bottom row is blank in attribute.
  virtual void scrolledUp(uint8_t attribute) = 0;
  /// The whole screen is blank in attribute.
  virtual void cleared(uint8_t attribute) = 0;
  /// A BEL was printed.
  virtual void beeped() = 0;
};

class ScreenModel {
 public:
  /// A blank screen of rows x columns (each at least 1), cursor at 1,1,
  /// attribute 7 on 0.
  ScreenModel(int rows, int columns);

  void setObserver(ScreenObserver* observer) { observer_ = observer; }

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  int cursorRow() const { return cursorRow_; }
  int cursorColumn() const { return cursorColumn_; }
  uint8_t attribute() const { return attribute_; }
  void setAttribute(uint8_t attribute) { attribute_ = attribute; }

  /// Prints at the cursor: CR to column 1, LF to column 1 of the next row,
  /// BS one column back (not past column 1), TAB to the next multiple of 8
  /// (blanks in between), BEL beeps; every other byte goes into the cell
  /// under the cursor in the current attribute. Writing the last column
  /// moves the cursor to the next row at once; below the bottom row the
  /// screen scrolls up.
  void print(std::string_view text);

  /// Ends the line: cursor to column 1 of the next row, unless the last
  /// byte printed filled the last column and already moved it there.
  void newLine();

  /// Moves the cursor; positions are clamped to the screen.
  void locate(int row, int column);

  /// Where the cursor stands and how the next text is printed, without the
  /// cells: enough to print on as from an earlier moment when the cells are
  /// not shown (redirected output).
  struct Place {
    int row = 1;
    int column = 1;
    uint8_t attribute = 0x07;
    bool justWrapped = false;
  };
  Place place() const { return {cursorRow_, cursorColumn_, attribute_, justWrapped_}; }
  void restorePlace(const Place& place) {
    cursorRow_ = place.row;
    cursorColumn_ = place.column;
    attribute_ = place.attribute;
    justWrapped_ = place.justWrapped;
  }

  /// Blanks every cell in the current attribute; cursor to 1,1.
  void clear();

  /// The cell at row, column; a blank cell outside the screen.
  Cell cell(int row, int column) const;

  /// Sets one cell (ignored outside the screen); the cursor stays.
  void setCell(int row, int column, Cell value);

  /// Puts the bytes of text into the characters of the cells from row,
  /// column on, running on into the next rows and stopping at the end of the
  /// screen; attributes and cursor stay.
  void writeCharacters(int row, int column, std::string_view text);

 private:
  Cell& at(int row, int column) {
    return cells_[static_cast<size_t>((row - 1) * columns_ + column - 1)];
  }
  void put(uint8_t character);
  void advanceRow();
  void scrollUp();

  int rows_;
  int columns_;
  std::vector<Cell> cells_;
  int cursorRow_ = 1;
  int cursorColumn_ = 1;
  uint8_t attribute_ = 0x07;
  /// The last byte printed filled the last column and wrapped the cursor.
  bool justWrapped_ = false;
  ScreenObserver* observer_ = nullptr;
};

}  // namespace scrivel::platform
