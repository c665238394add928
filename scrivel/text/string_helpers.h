#pragma once
// String helpers shared by the whole program. Texts are code page 850 bytes;
// positions are 1-based, 0 = not found.

#include <string>
#include <string_view>

namespace scrivel {

/// Position of the last occurrence of pattern in text, or 0.
void RINSTR(const std::string& text, const std::string& pattern, int& position);

/// Replaces every occurrence of find in text by replacement.
void REPLACST(std::string& text, const std::string& find, const std::string& replacement,
              bool& changed, bool& emptyFind);

/// Decimal form of a 16-bit number, "-" in front when negative.
std::string intToText(int n);

/// Replaces every byte b of text by table[b]; table has 256 bytes.
void translateInPlace(std::string& text, const std::string& table);

/// Reverses the bytes of text.
void reverseInPlace(std::string& text);

/// Upper-cases a to z and the accented letters of code page 850.
std::string upperCase(std::string_view text);

}  // namespace scrivel
