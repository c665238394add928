#pragma once
// The character code notation: plain characters, "&H" hexadecimal runs and
// "\ddd" decimal codes.

#include <string>

namespace scrivel {

/// Decodes text written in the code notation.
std::string decodeCodes(const std::string& text);

/// As decodeCodes, but reports a decimal code above 255 (which names no
/// character): returns false and sets badCode to the offending "\ddd".
bool decodeCodesChecked(const std::string& text, std::string& decoded, std::string& badCode);

}  // namespace scrivel
