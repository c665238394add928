#pragma once
// String and path routines shared by the whole program. Texts are code page
// 850 bytes; positions are 1-based, 0 = not found.

#include <string>
#include <string_view>

namespace scrivel {

/// Turns a file name (wildcards allowed) into a canonical full DOS path in 8.3 form.
/// status: 0 sound, 1 drive cannot be selected, 2 directory missing, -1 malformed.
void EXTFSPEC(const std::string& fileSpec, const std::string& defaultExtension,
              std::string& fullSpec, int& status);

/// EXTFSPEC with no default extension, status discarded.
std::string fullPathOf(const std::string& fileSpec);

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
