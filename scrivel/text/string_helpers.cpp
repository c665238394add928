// String helpers over code page 850 texts.

#include "scrivel/text/string_helpers.h"

#include <algorithm>
#include <cstdint>

#include "scrivel/text/cp850.h"

namespace scrivel {

std::string upperCase(std::string_view text) {
  std::string out(text);
  // The cast to uint8_t keeps bytes above 127 from turning negative where char is signed.
  for (char& c : out) c = static_cast<char>(upperCase850(static_cast<uint8_t>(c)));
  return out;
}

void reverseInPlace(std::string& text) {
  std::reverse(text.begin(), text.end());
}

// Reverses copies of both texts, so that the first match found is the last one in text.
void RINSTR(const std::string& text, const std::string& pattern, int& position) {
  std::string reversedText = text;
  std::string reversedPattern = pattern;
  reverseInPlace(reversedText);
  reverseInPlace(reversedPattern);
  const size_t found = reversedText.find(reversedPattern);
  // An empty pattern is found even in an empty text, which would give position 1 below; the test
  // for an empty text makes it 0.
  if (text.empty() || found == std::string::npos) {
    position = 0;
    return;
  }
  const auto q = static_cast<int>(found) + 1;
  // Turns the 1-based place in the reversed text into the start in text: AA in AAA has q = 1, so 3
  // - 2 - 1 + 2 = 2. An empty pattern gives the size plus 1.
  position = static_cast<int>(text.size()) - static_cast<int>(pattern.size()) - q + 2;
}

void REPLACST(std::string& text, const std::string& find, const std::string& replacement,
              bool& changed, bool& emptyFind) {
  // find and replacement may be the same variable as text: copy them first.
  // NOLINTBEGIN(performance-unnecessary-copy-initialization)
  const std::string findText = find;
  const std::string replacementText = replacement;
  // NOLINTEND(performance-unnecessary-copy-initialization)
  changed = false;
  emptyFind = findText.empty();
  // Equal find and replacement count as no change, even where find occurs.
  if (emptyFind || findText == replacementText) return;
  size_t p = text.find(findText);
  if (p == std::string::npos) return;
  std::string out;
  size_t copied = 0;
  while (p != std::string::npos) {
    out.append(text, copied, p - copied);
    out += replacementText;
    copied = p + findText.size();
    // The search goes on behind the match in the old text, so inserted text is not searched again:
    // x to xx turns xx into xxxx and ends.
    p = text.find(findText, copied);
  }
  out.append(text, copied, std::string::npos);
  text = std::move(out);
  changed = true;
}

std::string intToText(int n) {
  // Only the low 16 bits count: 40000 comes out as -25536.
  const auto value = static_cast<int16_t>(n);
  // Negated as an int, because 32768, the magnitude of -32768, does not fit in int16_t.
  auto magnitude = static_cast<uint16_t>(value < 0 ? -static_cast<int>(value) : value);
  std::string digits;
  // The body runs at least once, so 0 gives one digit; digits come lowest first and are reversed
  // at the end.
  do {
    digits.push_back(static_cast<char>('0' + magnitude % 10));
    magnitude = static_cast<uint16_t>(magnitude / 10);
  } while (magnitude != 0);
  if (value < 0) digits.push_back('-');
  reverseInPlace(digits);
  return digits;
}

void translateInPlace(std::string& text, const std::string& table) {
  // A shorter table would be read past its end, so text is then left as it is.
  if (table.size() < 256) return;
  const auto* map = reinterpret_cast<const unsigned char*>(table.data());
  for (char& c : text) c = static_cast<char>(map[static_cast<unsigned char>(c)]);
}

}  // namespace scrivel
