/*
 * Feeds a screen model whose observer is the drawing and compares the exact bytes produced. Most
 * tests empty the output after a setup step, so that what follows shows only the change under
 * test, given the cursor and colours the drawing already knows.
 */
#include "scrivel/platform/ansi_drawing.h"

#include <gtest/gtest.h>

#include <string>

namespace scrivel::platform {
namespace {

struct Drawn {
  Drawn(int rows, int columns) : model(rows, columns), drawing(model, out) {
    model.setObserver(&drawing);
  }
  // The model and the string are declared before the drawing, which refers to both: members are
  // built in this order and destroyed in reverse.
  ScreenModel model;
  std::string out;
  AnsiDrawing drawing;
};

TEST(AnsiDrawing, ColoursMapToTheSixteenAnsiColours) {
  EXPECT_EQ("\x1b[0m", ansiColorSequence(0x07));          // the terminal's defaults
  EXPECT_EQ("\x1b[0;5m", ansiColorSequence(0x87));        // blinking defaults
  EXPECT_EQ("\x1b[0;97;40m", ansiColorSequence(0x0f));    // bright white on black
  EXPECT_EQ("\x1b[0;31;40m", ansiColorSequence(0x04));    // red
  EXPECT_EQ("\x1b[0;94;40m", ansiColorSequence(0x09));    // light blue
  EXPECT_EQ("\x1b[0;30;47m", ansiColorSequence(0x70));    // black on light grey
  EXPECT_EQ("\x1b[0;5;93;44m", ansiColorSequence(0x9e));  // blinking yellow on blue
  // Foreground 3 maps to ANSI 6 and gives 36; background 2 stays 2 and gives 42.
  EXPECT_EQ("\x1b[0;36;42m", ansiColorSequence(0x23));    // cyan on green
}

TEST(AnsiDrawing, PrintingPositionsOnceAndSetsColoursOnlyOnChange) {
  Drawn d(25, 80);
  d.model.print("ab");
  d.model.setAttribute(0x0f);
  d.model.print("c");
  d.model.setAttribute(0x07);
  d.model.print("d");
  d.drawing.syncCursor();
  // One position serves all four characters, since each lands where the one before left the
  // cursor.
  EXPECT_EQ("\x1b[1;1H\x1b[0mab\x1b[0;97;40mc\x1b[0md", d.out);
}

TEST(AnsiDrawing, CodePage850IsDrawnAsUnicodeAndControlCodesAsGlyphs) {
  Drawn d(25, 80);
  // Written directly, 0x07 and 0x0d fill cells with their glyphs, where print would act on them as
  // a beep and a carriage return.
  d.model.writeCharacters(1, 1, std::string("\x01\x07\x0d\x82\xdb\x7f", 6));
  EXPECT_EQ("\x1b[1;1H\x1b[0m\u263A\u2022\u266A\u00E9\u2588\u2302", d.out);
}

TEST(AnsiDrawing, TheCursorIsPlacedExplicitlyAfterTheLastColumn) {
  Drawn d(3, 4);
  d.model.print("abcdXY");
  d.drawing.syncCursor();
  // The fourth character fills the last column, so the X gets an explicit position and the Y
  // follows without one.
  EXPECT_EQ("\x1b[1;1H\x1b[0mabcd\x1b[2;1HXY", d.out);
  d.out.clear();
  d.model.print("\r");
  d.drawing.syncCursor();
  // The carriage return changes no cell; the move appears only when the cursor is synchronised.
  EXPECT_EQ("\x1b[2;1H", d.out);
}

TEST(AnsiDrawing, RewritingALineInPlace) {
  Drawn d(25, 80);
  d.model.print("Line  10");
  d.drawing.syncCursor();
  d.out.clear();
  // Column 7 is where the 10 starts, after four letters and two blanks.
  d.model.locate(1, 7);
  d.model.print("20");
  d.drawing.syncCursor();
  EXPECT_EQ("\x1b[1;7H20", d.out);
}

TEST(AnsiDrawing, ScrollingAtTheBottomFeedsALineThere) {
  Drawn d(3, 10);
  d.model.print("1\n2\n3");
  d.out.clear();
  d.model.print("\n");
  // In the default colours the line feed is enough, with no erase after it.
  EXPECT_EQ("\x1b[3;1H\n", d.out);
  // In colours other than the defaults the new row is erased in them.
  d.out.clear();
  d.model.setAttribute(0x1f);
  d.model.print("\n");
  EXPECT_EQ("\x1b[0;97;44m\x1b[3;1H\n\x1b[2K", d.out);
}

TEST(AnsiDrawing, ClearAndBeep) {
  Drawn d(3, 10);
  d.model.setAttribute(0x17);
  d.model.clear();
  d.model.print("\a");
  d.drawing.syncCursor();
  // Clearing leaves the cursor known at row 1, column 1, and a beep does not move it, so
  // syncCursor adds nothing.
  EXPECT_EQ("\x1b[0;37;44m\x1b[2J\x1b[H\a", d.out);
}

TEST(AnsiDrawing, RedrawAllDrawsTheModelAgainOnAnUnknownTerminal) {
  Drawn d(3, 4);
  d.model.setAttribute(0x1e);
  d.model.print("ab");
  d.model.setAttribute(0x07);
  d.model.print("\r\nc");
  d.drawing.syncCursor();
  d.out.clear();
  d.drawing.redrawAll();
  // The blanks after ab and c are skipped, and the cursor already stands behind the c, so no final
  // move follows.
  EXPECT_EQ("\x1b[0m\x1b[2J\x1b[1;1H\x1b[0;93;44mab\x1b[2;1H\x1b[0mc", d.out);
  // Colours are not taken as known: the next print sets them again.
  d.model.setAttribute(0x1e);
  d.out.clear();
  d.model.print("d");
  // Only the colours are written, because the redraw left the cursor known at row 2, column 2.
  EXPECT_EQ("\x1b[0;93;44md", d.out);
}

TEST(AnsiDrawing, ResetColorsOnlyWhenNeeded) {
  Drawn d(3, 10);
  d.model.print("a");
  d.out.clear();
  d.drawing.resetColors();
  // The a was drawn in the default colours, so there is nothing to put back; the red b below does
  // need the reset.
  EXPECT_EQ("", d.out);
  d.model.setAttribute(0x04);
  d.model.print("b");
  d.out.clear();
  d.drawing.resetColors();
  EXPECT_EQ("\x1b[0m", d.out);
}

}  // namespace
}  // namespace scrivel::platform
