// Code notation: plain characters, "&H" hexadecimal runs and "\ddd"
// decimal codes. Both entry points agree, nothing decodes longer than it
// was written, and a reported bad code is a "\ddd" of the text above 255.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "scrivel/text/code_notation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string plain = scrivel::decodeCodes(text);
  std::string checked;
  std::string badCode;
  const bool sound = scrivel::decodeCodesChecked(text, checked, badCode);
  if (checked != plain) std::abort();
  if (plain.size() > text.size()) std::abort();
  if (sound != badCode.empty()) std::abort();
  if (!sound) {
    if (badCode.size() != 4 || badCode[0] != '\\' || text.find(badCode) == std::string::npos)
      std::abort();
    if (std::atoi(badCode.c_str() + 1) <= 255) std::abort();
  }
  // Text without either mark is plain text (or one of the words for nothing).
  if (text.find_first_of("&\\") == std::string::npos && plain != text && !plain.empty())
    std::abort();
  return 0;
}
