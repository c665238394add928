#pragma once
// Code page 850, the character set of every text inside the program, and
// its conversion to and from Unicode (UTF-8) for host names and the screen.

#include <cstdint>
#include <string>
#include <string_view>

namespace scrivel {

/// The Unicode character of a code page 850 byte (control codes stay as
/// they are: 0-31 and 127 map to U+0000-U+001F and U+007F).
char32_t cp850ToUnicode(uint8_t code);

/// As cp850ToUnicode, but codes 0-31 and 127 give the glyphs a DOS screen
/// shows for them (1 a smiling face, 7 a bullet, 13 a note, ...).
char32_t cp850GlyphToUnicode(uint8_t code);

/// Appends text (code page 850) to out as UTF-8, as cp850ToUtf8 gives it.
void appendCp850AsUtf8(std::string& out, std::string_view text);

/// UTF-8 form of a code page 850 text.
std::string cp850ToUtf8(std::string_view text);

/// Code page 850 form of a UTF-8 text. Characters that code page 850 lacks
/// (and invalid UTF-8 bytes) are left out; lossless says whether none was.
std::string utf8ToCp850(std::string_view text, bool& lossless);

/// Appends the UTF-8 encoding of one character.
void appendUtf8(std::string& out, char32_t character);

/// Upper-cases a to z and the accented letters of code page 850 that have
/// upper-case forms; every other byte stays.
uint8_t upperCase850(uint8_t code);

}  // namespace scrivel
