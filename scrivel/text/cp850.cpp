/*
 * Translates between code page 850 bytes, Unicode characters and UTF-8 text through constant
 * tables. Codes below 128 equal their Unicode values and need no table; the high half goes through
 * kHighHalf one way and through a sorted, searchable copy of it the other way. Whole texts are
 * converted character by character on top of these lookups, and UTF-8 input is validated while it
 * is decoded. The screen glyphs are a separate path that the text conversions do not take, so
 * control codes come through them unchanged.
 */
#include "scrivel/text/cp850.h"

#include <array>

namespace scrivel {
namespace {

// Unicode characters of the codes 128-255.
constexpr std::array<char32_t, 128> kHighHalf = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x00D7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0,  // B0
    0x00A9, 0x2563, 0x2551, 0x2557, 0x255D, 0x00A2, 0x00A5, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,  // C8
    0x00F0, 0x00D0, 0x00CA, 0x00CB, 0x00C8, 0x0131, 0x00CD, 0x00CE,  // D0
    0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,  // D8
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x00FE,  // E0
    0x00DE, 0x00DA, 0x00DB, 0x00D9, 0x00FD, 0x00DD, 0x00AF, 0x00B4,  // E8
    0x00AD, 0x00B1, 0x2017, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,  // F0
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// Screen glyphs of the control codes 0-31 (code 0 shows as a blank).
constexpr std::array<char32_t, 32> kControlGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
};
// Code 127 lies between the two tables (0-31 and 128-255), so its glyph stands alone.
constexpr char32_t kDeleteGlyph = 0x2302;

// Upper-case forms of the accented lower-case letters (0 = none).
constexpr std::array<uint8_t, 128> makeUpperHigh() {
  std::array<uint8_t, 128> table{};
  constexpr std::array<std::array<uint8_t, 2>, 30> pairs = {{
      {0x81, 0x9A}, {0x82, 0x90}, {0x83, 0xB6}, {0x84, 0x8E}, {0x85, 0xB7}, {0x86, 0x8F},
      {0x87, 0x80}, {0x88, 0xD2}, {0x89, 0xD3}, {0x8A, 0xD4}, {0x8B, 0xD8}, {0x8C, 0xD7},
      {0x8D, 0xDE}, {0x91, 0x92}, {0x93, 0xE2}, {0x94, 0x99}, {0x95, 0xE3}, {0x96, 0xEA},
      {0x97, 0xEB}, {0x9B, 0x9D}, {0xA0, 0xB5}, {0xA1, 0xD6}, {0xA2, 0xE0}, {0xA3, 0xE9},
      {0xA4, 0xA5}, {0xC6, 0xC7}, {0xD0, 0xD1}, {0xE4, 0xE5}, {0xE7, 0xE8}, {0xEC, 0xED},
  }};
  // Both tables are indexed by code minus 0x80: the pair 0x81, 0x9A puts 0x9A at index 1.
  for (const auto& pair : pairs) table[pair[0] - 0x80] = pair[1];
  return table;
}
constexpr std::array<uint8_t, 128> kUpperHigh = makeUpperHigh();

// Unicode -> code page 850 for the high half, found by a sorted table.
struct ReverseEntry {
  char32_t unicode;
  uint8_t code;
};

// Pairs each high code with its character, then sorts by character with an insertion sort, because
// kHighHalf is in code order while the search needs ascending characters. U+00A0, the code 0xFF,
// ends up first.
std::array<ReverseEntry, 128> makeReverse() {
  std::array<ReverseEntry, 128> table{};
  for (size_t i = 0; i < 128; ++i) table[i] = {kHighHalf[i], static_cast<uint8_t>(0x80 + i)};
  for (size_t i = 1; i < table.size(); ++i) {
    for (size_t j = i; j > 0 && table[j - 1].unicode > table[j].unicode; --j) {
      std::swap(table[j - 1], table[j]);
    }
  }
  return table;
}

// Returns -1 for a character without a code; the int result keeps that apart from code 255.
int unicodeToCp850(char32_t character) {
  if (character < 0x80) return static_cast<int>(character);
  // Built once, on the first character that is not ASCII, and shared by later calls.
  static const std::array<ReverseEntry, 128> reverse = makeReverse();
  size_t low = 0;
  size_t high = reverse.size();
  // Narrows to the first entry not below character. If all entries are smaller, low ends at 128,
  // which is why the range is tested before the entry is read.
  while (low < high) {
    const size_t middle = (low + high) / 2;
    if (reverse[middle].unicode < character) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  if (low < reverse.size() && reverse[low].unicode == character) return reverse[low].code;
  return -1;
}

}  // namespace

char32_t cp850ToUnicode(uint8_t code) {
  if (code < 0x80) return code;
  return kHighHalf[code - 0x80];
}

char32_t cp850GlyphToUnicode(uint8_t code) {
  if (code < 0x20) return kControlGlyphs[code];
  if (code == 0x7F) return kDeleteGlyph;
  return cp850ToUnicode(code);
}

// Puts the top bits in the lead byte and six bits in each following byte. U+2502 takes three
// bytes: 0xE0 | 2, 0x80 | 0x14 and 0x80 | 0x02, that is E2 94 82. The value is not checked, so
// callers must pass a valid Unicode character.
void appendUtf8(std::string& out, char32_t character) {
  if (character < 0x80) {
    out.push_back(static_cast<char>(character));
  } else if (character < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (character >> 6)));
    out.push_back(static_cast<char>(0x80 | (character & 0x3F)));
  } else if (character < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (character >> 12)));
    out.push_back(static_cast<char>(0x80 | ((character >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (character & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (character >> 18)));
    out.push_back(static_cast<char>(0x80 | ((character >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((character >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (character & 0x3F)));
  }
}

void appendCp850AsUtf8(std::string& out, std::string_view text) {
  size_t start = 0;
  while (start < text.size()) {
    // Runs of ASCII, nearly all of a name or a message, go in whole.
    size_t end = start;
    while (end < text.size() && static_cast<uint8_t>(text[end]) < 0x80) ++end;
    out.append(text.data() + start, end - start);
    // The text ended inside an ASCII run, so there is no high byte at end to convert.
    if (end == text.size()) break;
    appendUtf8(out, cp850ToUnicode(static_cast<uint8_t>(text[end])));
    start = end + 1;
  }
}

std::string cp850ToUtf8(std::string_view text) {
  std::string out;
  // Only a first guess: a high code grows to two or three bytes, and the string still expands when
  // there are many.
  out.reserve(text.size() + text.size() / 4);
  appendCp850AsUtf8(out, text);
  return out;
}

std::string utf8ToCp850(std::string_view text, bool& lossless) {
  // Set before the loop, so the caller's earlier value does not matter and an empty text counts as
  // lossless.
  lossless = true;
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<uint8_t>(text[i]);
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    size_t length = 0;
    char32_t character = 0;
    char32_t minimum = 0;
    // The lead byte gives the sequence length, its own payload bits and the smallest character
    // that needs this length. For C3 A9 that is length 2 and payload 3; the next byte makes (3 <<
    // 6) | 0x29 = 0xE9, which becomes code 0x82.
    if ((lead & 0xE0) == 0xC0) {
      length = 2, character = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, character = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, character = lead & 0x07, minimum = 0x10000;
    }
    // A stray continuation byte leaves length at 0, and a sequence cut off by the end of the text
    // fails the size test, so the loop below never reads past the end.
    bool valid = length != 0 && i + length <= text.size();
    for (size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<uint8_t>(text[i + k]);
      if ((next & 0xC0) != 0x80) {
        valid = false;
      } else {
        character = (character << 6) | (next & 0x3F);
      }
    }
    // Refuses overlong forms, values beyond Unicode and surrogates. C0 AF decodes to 0x2F, below
    // the two-byte minimum of 0x80, and so does not pass for a "/".
    if (valid && (character < minimum || character > 0x10FFFF ||
                  (character >= 0xD800 && character <= 0xDFFF))) {
      valid = false;
    }
    if (!valid) {
      // One invalid byte is dropped; decoding resumes at the next byte.
      lossless = false;
      ++i;
      continue;
    }
    const int code = unicodeToCp850(character);
    if (code < 0) {
      lossless = false;
    } else {
      out.push_back(static_cast<char>(code));
    }
    // A well-formed character is skipped whole even when it has no code, unlike an invalid
    // sequence, which gives up one byte at a time.
    i += length;
  }
  return out;
}

uint8_t upperCase850(uint8_t code) {
  if (code >= 'a' && code <= 'z') return static_cast<uint8_t>(code - 32);
  // A 0 in the table means no upper-case form, so codes such as 0x98 and 0xE1 fall through
  // unchanged.
  if (code >= 0x80 && kUpperHigh[code - 0x80] != 0) return kUpperHigh[code - 0x80];
  return code;
}

}  // namespace scrivel
