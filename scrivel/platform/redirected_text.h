#pragma once
// The console as plain text, for standard output that is not a terminal:
// what is printed goes out in order as UTF-8 lines, without escape
// sequences; a move of the cursor to column 1 ends a non-empty line.

#include <string>
#include <string_view>

namespace scrivel::platform {

class RedirectedText {
 public:
  explicit RedirectedText(std::string& out) : out_(out) {}

  /// Appends printed text: LF ends the line, CR ends it when it is not
  /// empty, BEL is left out, TAB and BS stay, every other control code
  /// (ESC, NUL, ...) is written as its screen glyph, every other byte as
  /// its UTF-8 character.
  void print(std::string_view text);
  /// Appends text in which every byte, control codes included, is shown
  /// as the glyph a DOS screen shows for it (a table of characters).
  void printGlyphs(std::string_view text);
  /// Ends the line (printLine): always, unless a move to column 1 has just
  /// ended it.
  void newLine();
  /// The cursor went to column 1: ends the line when it is not empty.
  void toColumnOne();

  /// The line state, to go on later as from now (see cutConsoleBack).
  struct State {
    bool lineOpen = false;
    bool endedByMove = false;
  };
  State state() const { return {lineOpen_, endedByMove_}; }
  void restoreState(const State& state) {
    lineOpen_ = state.lineOpen;
    endedByMove_ = state.endedByMove;
  }

 private:
  std::string& out_;
  /// Bytes written since the last line end.
  bool lineOpen_ = false;
  /// A move to column 1 ended the line and nothing was printed since.
  bool endedByMove_ = false;
};

}  // namespace scrivel::platform
