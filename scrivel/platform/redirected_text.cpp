/*
 * Turns CP850 console text into UTF-8 lines appended to a string that the caller owns. print
 * copies runs of plain bytes whole and handles the control codes between them one by one.
 * Printing, newLine and toColumnOne share two flags, which decide whether a line end is still due.
 */
#include "scrivel/platform/redirected_text.h"

#include <cstdint>

#include "scrivel/text/cp850.h"

namespace scrivel::platform {

void RedirectedText::print(std::string_view text) {
  size_t start = 0;
  auto flushPlain = [&](size_t end) {
    if (end > start) {
      appendCp850AsUtf8(out_, text.substr(start, end - start));
      lineOpen_ = true;
      endedByMove_ = false;
    }
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto code = static_cast<uint8_t>(c);
    if (code >= 0x20 && code != 0x7f) continue;
    if (c == '\t' || c == '\b') continue;
    flushPlain(i);
    start = i + 1;
    if (c == '\r') {
      toColumnOne();
    } else if (c == '\n') {
      newLine();
    } else if (c != '\a') {
      // Any other control code (ESC above all) would act on whatever shows
      // the text later: it goes out as the glyph the screen shows for it.
      appendUtf8(out_, cp850GlyphToUnicode(code));
      lineOpen_ = true;
      endedByMove_ = false;
    }
  }
  flushPlain(text.size());
}

void RedirectedText::printGlyphs(std::string_view text) {
  if (text.empty()) return;
  for (const char c : text) appendUtf8(out_, cp850GlyphToUnicode(static_cast<uint8_t>(c)));
  lineOpen_ = true;
  endedByMove_ = false;
}

void RedirectedText::newLine() {
  // In "a\r\n" the CR has already written the line end, so the LF only uses up endedByMove_; a
  // second LF writes an empty line.
  if (!lineOpen_ && endedByMove_) {
    endedByMove_ = false;
    return;
  }
  out_ += '\n';
  lineOpen_ = false;
  endedByMove_ = false;
}

void RedirectedText::toColumnOne() {
  if (!lineOpen_) return;
  out_ += '\n';
  lineOpen_ = false;
  endedByMove_ = true;
}

}  // namespace scrivel::platform
