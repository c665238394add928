#include "scrivel/platform/key_decoder.h"

#include "scrivel/text/cp850.h"

namespace scrivel::platform {
namespace {

constexpr char kEscape = '\x1b';

// DOS scan codes of the keys a terminal reports.
constexpr int kF1 = 59, kHome = 71, kUp = 72, kPageUp = 73, kLeft = 75, kCenter = 76, kRight = 77,
              kEnd = 79, kDown = 80, kPageDown = 81, kInsert = 82, kDelete = 83, kF11 = 133,
              kF12 = 134, kShiftTab = 15;

std::string extended(int code) {
  return std::string(1, '\0') + static_cast<char>(code);
}

// Scan code for the final letter of a CSI or SS3 sequence, 0 when unknown.
int letterKey(char final) {
  switch (final) {
    case 'A':
      return kUp;
    case 'B':
      return kDown;
    case 'C':
      return kRight;
    case 'D':
      return kLeft;
    case 'E':
      return kCenter;
    case 'H':
      return kHome;
    case 'F':
      return kEnd;
    case 'Z':
      return kShiftTab;
    case 'P':
      return kF1;
    case 'Q':
      return kF1 + 1;
    case 'R':
      return kF1 + 2;
    case 'S':
      return kF1 + 3;
    default:
      return 0;
  }
}

// Scan code for "CSI number ~", 0 when unknown.
int tildeKey(int number) {
  switch (number) {
    case 1:
    case 7:
      return kHome;
    case 2:
      return kInsert;
    case 3:
      return kDelete;
    case 4:
    case 8:
      return kEnd;
    case 5:
      return kPageUp;
    case 6:
      return kPageDown;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return kF1 + number - 11;
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return kF1 + 5 + number - 17;
    case 23:
      return kF11;
    case 24:
      return kF12;
    default:
      return 0;
  }
}

// The Linux console's F1-F5, ESC [ [ A-E, whose third byte starts bytes.
size_t decodeLinuxFunctionKey(std::string_view bytes, bool complete, std::string& key) {
  if (bytes.size() < 4) {
    if (!complete) return 0;
    key = extended(0);
    return bytes.size();
  }
  const char letter = bytes[3];
  key = extended(letter >= 'A' && letter <= 'E' ? kF1 + (letter - 'A') : 0);
  return 4;
}

// A parameter byte of a sequence: the first number is kept (up to 1000),
// the rest after a ';' are not.
void takeParameter(unsigned char c, int& number, bool& firstNumber) {
  if (c == ';') firstNumber = false;
  if (c >= '0' && c <= '9' && firstNumber && number < 1000) number = number * 10 + (c - '0');
}

// Decodes the CSI (ESC [) or SS3 (ESC O) sequence that starts bytes.
size_t decodeSequence(std::string_view bytes, bool complete, std::string& key) {
  const bool csi = bytes[1] == '[';
  if (csi && bytes.size() > 2 && bytes[2] == '[')
    return decodeLinuxFunctionKey(bytes, complete, key);
  int number = 0;
  bool firstNumber = true;
  for (size_t i = 2; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x30 && c <= 0x3f) {  // parameter bytes
      takeParameter(c, number, firstNumber);
      continue;
    }
    if (c >= 0x20 && c <= 0x2f) continue;  // intermediate bytes
    if (c >= 0x40 && c <= 0x7e) {
      const int tilde = csi ? tildeKey(number) : 0;
      key = extended(c == '~' ? tilde : letterKey(static_cast<char>(c)));
      return i + 1;
    }
    // Not part of a sequence: what came so far was one unknown key.
    key = extended(0);
    return i;
  }
  if (!complete) return 0;
  key = extended(0);
  return bytes.size();
}

// Length of the UTF-8 sequence that lead starts, 0 when it starts none.
size_t utf8Length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// A terminal sends a typed character as UTF-8: one key, its code page 850
// byte (an unknown extended key for a character code page 850 lacks).
// Returns 0 when more bytes are needed, or when bytes do not start a valid
// sequence (each byte is a key of its own then).
size_t decodeUtf8(std::string_view bytes, bool complete, std::string& key, bool& waiting) {
  waiting = false;
  const size_t length = utf8Length(static_cast<unsigned char>(bytes[0]));
  if (length == 0) return 0;
  for (size_t i = 1; i < length; ++i) {
    if (i >= bytes.size()) {
      waiting = !complete;
      return 0;
    }
    if ((static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80) return 0;
  }
  bool lossless = false;
  const std::string character = utf8ToCp850(bytes.substr(0, length), lossless);
  if (character.empty() && lossless) return 0;  // not a valid character after all
  key = lossless && character.size() == 1 ? character : extended(0);
  return length;
}

}  // namespace

size_t decodeKey(std::string_view bytes, bool complete, std::string& key) {
  if (bytes.empty()) return 0;
  if (bytes[0] != kEscape) {
    bool waiting = false;
    if (const size_t used = decodeUtf8(bytes, complete, key, waiting)) return used;
    if (waiting) return 0;
    key = bytes[0] == '\x7f' ? std::string(1, '\b') : std::string(1, bytes[0]);
    return 1;
  }
  if (bytes.size() == 1) {
    if (!complete) return 0;
    key = std::string(1, kEscape);
    return 1;
  }
  if (bytes[1] == '[' || bytes[1] == 'O') return decodeSequence(bytes, complete, key);
  key = std::string(1, kEscape);
  return 1;
}

}  // namespace scrivel::platform
