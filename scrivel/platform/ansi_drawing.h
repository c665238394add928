#pragma once
// Draws the changes of a ScreenModel on an ANSI terminal: code page 850 as
// UTF-8 (control codes as their DOS glyphs), DOS colours as the 16 ANSI
// colours, 7 on 0 as the terminal's default colours. The bytes are appended
// to a string; sending them is the caller's business.

#include <cstdint>
#include <string>

#include "scrivel/platform/screen_model.h"

namespace scrivel::platform {

/// The SGR sequence that selects a DOS attribute.
std::string ansiColorSequence(uint8_t attribute);

class AnsiDrawing : public ScreenObserver {
 public:
  /// Draws model's changes into out. The terminal's cursor and colours are
  /// taken as unknown until the drawing sets them.
  AnsiDrawing(const ScreenModel& model, std::string& out) : model_(model), out_(out) {}

  void cellChanged(int row, int column, Cell cell) override;
  void scrolledUp(uint8_t attribute) override;
  void cleared(uint8_t attribute) override;
  void beeped() override;

  /// Moves the terminal's cursor to the model's cursor (before a flush).
  void syncCursor();
  /// Puts the terminal back to its default colours (at the end).
  void resetColors();
  /// Draws the whole screen of the model again, taking nothing of the
  /// terminal as known (after others have used the terminal).
  void redrawAll();
  /// Takes the terminal's cursor and colours as unknown again.
  void forgetTerminal() {
    cursorKnown_ = false;
    attributeKnown_ = false;
  }

 private:
  void moveTo(int row, int column);
  void useAttribute(uint8_t attribute);

  const ScreenModel& model_;
  std::string& out_;
  bool cursorKnown_ = false;
  int row_ = 0;
  int column_ = 0;
  bool attributeKnown_ = false;
  uint8_t attribute_ = 0x07;
};

}  // namespace scrivel::platform
