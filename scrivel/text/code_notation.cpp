// The character code notation: plain characters, "&H" hexadecimal runs of
// digit pairs and "\ddd" decimal codes, mixed freely in one text.

#include "scrivel/text/code_notation.h"

#include <cstddef>
#include <string>

namespace scrivel {

namespace {

bool isDecimalDigit(char c) {
  return c >= '0' && c <= '9';
}

/// Value of a hexadecimal digit (either case), or -1.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

char upperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

/// True when text, ignoring letter case, is one of the words that ask for
/// replacement by nothing.
bool isEmptyWord(const std::string& text) {
  if (text.size() < 4 || text.size() > 6) return false;
  std::string upper;
  for (char c : text) upper += upperAscii(c);
  return upper == "NULL" || upper == "NONE" || upper == "(NULL)" || upper == "(NONE)";
}

/// The walk shared by both entry points. A decimal code above 255 is kept as
/// plain text; the first one met is reported through badCode.
std::string decodeWalk(const std::string& text, std::string& badCode) {
  std::string out;
  out.reserve(text.size());
  const size_t n = text.size();
  // Positions past the end of the text count as blanks.
  auto at = [&](size_t i) { return i < n ? text[i] : ' '; };
  bool hexRun = false;
  size_t i = 0;
  while (i < n) {
    const char c1 = text[i];
    const char c2 = upperAscii(at(i + 1));
    const char c3 = at(i + 2);
    const char c4 = at(i + 3);
    if (c1 == '&' && c2 == 'H') {
      hexRun = true;
      i += 2;
      continue;
    }
    if (c1 == '\\' && isDecimalDigit(c2) && isDecimalDigit(c3) && isDecimalDigit(c4)) {
      const int code = (c2 - '0') * 100 + (c3 - '0') * 10 + (c4 - '0');
      if (code <= 255) {
        out += static_cast<char>(code);
        i += 4;
        continue;
      }
      // No character has this code: the backslash counts as plain text.
      if (badCode.empty()) badCode = text.substr(i, 4);
    }
    if (hexRun) {
      const int high = hexValue(c1);
      const int low = hexValue(c2);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
      hexRun = false;
      if (c1 != ' ') out += c1;
      i += 1;
      continue;
    }
    out += c1;
    i += 1;
  }
  if (isEmptyWord(out)) out.clear();
  return out;
}

}  // namespace

std::string decodeCodes(const std::string& text) {
  std::string badCode;
  return decodeWalk(text, badCode);
}

bool decodeCodesChecked(const std::string& text, std::string& decoded, std::string& badCode) {
  badCode.clear();
  decoded = decodeWalk(text, badCode);
  return badCode.empty();
}

}  // namespace scrivel
