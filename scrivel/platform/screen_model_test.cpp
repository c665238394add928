/*
 * Checks the screen model by driving it through printing, cursor moves, colour changes and direct
 * writes, then reading cells and cursor back. Rows and columns count from 1. Each test builds its
 * own small model, so no state passes between tests, but within a test the order matters: colours
 * set before a print or clear decide the attributes expected afterwards. Rows are compared at full
 * width, so stray or missing blanks fail too.
 */
#include "scrivel/platform/screen_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace scrivel::platform {
namespace {

// Characters of one row as a string.
std::string rowText(const ScreenModel& model, int row) {
  std::string text;
  for (int c = 1; c <= model.columns(); ++c)
    text += static_cast<char>(model.cell(row, c).character);
  return text;
}

// Row and column compare as one value, so a single expectation catches an error in either.
struct Cursor {
  int row;
  int column;
  bool operator==(const Cursor&) const = default;
};

Cursor cursorOf(const ScreenModel& model) {
  return {model.cursorRow(), model.cursorColumn()};
}

TEST(ScreenModel, StartsBlankInSevenOnZero) {
  ScreenModel model(25, 80);
  EXPECT_EQ((Cursor{1, 1}), cursorOf(model));
  EXPECT_EQ(' ', model.cell(25, 80).character);
  EXPECT_EQ(0x07, model.cell(25, 80).attribute);
}

TEST(ScreenModel, ControlCodesMoveTheCursorLikeTheDosConsole) {
  struct Case {
    std::string text;
    std::string row1;
    Cursor cursor;
  };
  // Each text starts on a blank 3 by 10 screen. In "a\tb" the tab goes from column 2 to column 9,
  // b lands there and the cursor ends at 10.
  const std::vector<Case> cases = {
      {"abc", "abc       ", {1, 4}},
      {"abc\rX", "Xbc       ", {1, 2}},
      {"ab\ncd", "ab        ", {2, 3}},
      {"abc\b\bX", "aXc       ", {1, 3}},
      {"\b\bX", "X         ", {1, 2}},        // BS stops at column 1
      {"a\tb", "a       b ", {1, 10}},        // TAB to the next multiple of 8
      {"12345678\tb", "12345678  ", {2, 2}},  // from column 9 to 17: past the end
      {"a\ab", "ab        ", {1, 3}},         // BEL takes no cell
      {std::string("\x01\x0c\x1b", 3), "\x01\x0c\x1b       ", {1, 4}},  // other codes are cells
  };
  for (const Case& c : cases) {
    ScreenModel model(3, 10);
    model.print(c.text);
    EXPECT_EQ(c.row1, rowText(model, 1)) << c.text;
    EXPECT_EQ(c.cursor, cursorOf(model)) << c.text;
  }
}

TEST(ScreenModel, WritingTheLastColumnMovesToTheNextRowAtOnce) {
  ScreenModel model(3, 10);
  model.print("0123456789");
  EXPECT_EQ((Cursor{2, 1}), cursorOf(model));
  model.print("ab");
  EXPECT_EQ("ab        ", rowText(model, 2));
}

// The full row has already moved the cursor to row 2, so the first newLine stays there and only
// the second goes on to row 3.
TEST(ScreenModel, LineEndAfterAFullRowAddsNoEmptyRow) {
  ScreenModel model(3, 10);
  model.print("0123456789");
  model.newLine();
  EXPECT_EQ((Cursor{2, 1}), cursorOf(model));
  model.newLine();
  EXPECT_EQ((Cursor{3, 1}), cursorOf(model));
}

TEST(ScreenModel, ScrollsUpBelowTheBottomRowInTheCurrentColours) {
  ScreenModel model(3, 4);
  model.print("r1\nr2\nr3");
  model.setAttribute(0x1e);
  model.print("\nr4");
  EXPECT_EQ("r2  ", rowText(model, 1));
  EXPECT_EQ("r3  ", rowText(model, 2));
  EXPECT_EQ("r4  ", rowText(model, 3));
  EXPECT_EQ((Cursor{3, 3}), cursorOf(model));
  // Column 4 was never printed on, so its attribute shows the fill of the row scrolled in; row 2
  // moved up with its old 0x07.
  EXPECT_EQ(0x1e, model.cell(3, 4).attribute);
  EXPECT_EQ(0x07, model.cell(2, 4).attribute);

  // A full bottom row scrolls as soon as its last column is written.
  model.locate(3, 1);
  model.print("abcd");
  EXPECT_EQ("abcd", rowText(model, 2));
  EXPECT_EQ("    ", rowText(model, 3));
  EXPECT_EQ((Cursor{3, 1}), cursorOf(model));
}

TEST(ScreenModel, PrintsInTheCurrentColours) {
  ScreenModel model(2, 10);
  model.setAttribute(attributeOf(15, 0));
  model.print("A");
  // 20 is colour 4 plus 16 for blinking: 0x80, background 7 as 0x70 and foreground 4 give 0xf4.
  model.setAttribute(attributeOf(4 + 16, 7));
  model.print("B");
  EXPECT_EQ(0x0f, model.cell(1, 1).attribute);
  EXPECT_EQ(0xf4, model.cell(1, 2).attribute);
  EXPECT_EQ(0x07, model.cell(1, 3).attribute);
}

TEST(ScreenModel, ClearFillsWithTheCurrentColoursAndHomesTheCursor) {
  ScreenModel model(2, 3);
  model.print("abcde");
  model.setAttribute(0x4f);
  model.clear();
  EXPECT_EQ((Cursor{1, 1}), cursorOf(model));
  for (int r = 1; r <= 2; ++r) {
    for (int c = 1; c <= 3; ++c) {
      EXPECT_EQ(' ', model.cell(r, c).character);
      EXPECT_EQ(0x4f, model.cell(r, c).attribute);
    }
  }
}

TEST(ScreenModel, ReadingOutsideTheScreenGivesABlankCell) {
  ScreenModel model(2, 3);
  // The screen gets colours other than 0x07, so a 0x07 read back cannot come from a neighbouring
  // cell. The four positions lie one step beyond each edge.
  model.setAttribute(0x1f);
  model.clear();
  for (auto [row, column] : {std::pair{0, 1}, {1, 0}, {3, 1}, {1, 4}}) {
    EXPECT_EQ(' ', model.cell(row, column).character);
    EXPECT_EQ(0x07, model.cell(row, column).attribute);
  }
}

TEST(ScreenModel, DirectWritesKeepAttributesAndCursorAndRunIntoTheNextRow) {
  ScreenModel model(3, 4);
  model.setAttribute(0x1e);
  model.print("wxyz");
  model.locate(3, 2);
  // Four bytes from column 3 of a 4-column row: two end row 1, and CR and LF land as plain cells
  // in row 2, which keeps its 0x07.
  model.writeCharacters(1, 3, std::string("\x01\x07\r\n", 4));
  EXPECT_EQ(std::string("wx\x01\x07", 4), rowText(model, 1));
  EXPECT_EQ(std::string("\r\n  ", 4), rowText(model, 2));
  EXPECT_EQ(0x1e, model.cell(1, 3).attribute);
  EXPECT_EQ(0x07, model.cell(2, 1).attribute);
  EXPECT_EQ((Cursor{3, 2}), cursorOf(model));

  // The end of the screen stops the text.
  model.writeCharacters(3, 3, "abcdef");
  // Only columns 3 and 4 remain on the last row, so "ab" fits and "cdef" is dropped without
  // scrolling.
  EXPECT_EQ(" ab", rowText(model, 3).substr(1));
}

TEST(ScreenModel, LocateClampsToTheScreen) {
  ScreenModel model(25, 80);
  model.locate(30, 0);
  EXPECT_EQ((Cursor{25, 1}), cursorOf(model));
  model.locate(-2, 99);
  EXPECT_EQ((Cursor{1, 80}), cursorOf(model));
}

TEST(ScreenModel, AttributeOfPacksColoursAndBlinking) {
  EXPECT_EQ(0x07, attributeOf(7, 0));
  EXPECT_EQ(0x0f, attributeOf(15, 0));
  EXPECT_EQ(0x70, attributeOf(0, 7));
  // 28 is 16 + 12: blinking 0x80, background 0x10 and foreground 0x0c.
  EXPECT_EQ(0x9c, attributeOf(28, 1));
}

}  // namespace
}  // namespace scrivel::platform
