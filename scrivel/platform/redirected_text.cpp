#include "scrivel/platform/redirected_text.h"

#include "scrivel/platform/cp850.h"

namespace scrivel::platform {

void RedirectedText::print(std::string_view text) {
  size_t start = 0;
  auto flushPlain = [&](size_t end) {
    if (end > start) {
      out_ += cp850ToUtf8(text.substr(start, end - start));
      lineOpen_ = true;
      endedByMove_ = false;
    }
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\r' && c != '\n' && c != '\a') continue;
    flushPlain(i);
    start = i + 1;
    if (c == '\r') toColumnOne();
    if (c == '\n') newLine();
  }
  flushPlain(text.size());
}

void RedirectedText::newLine() {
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
