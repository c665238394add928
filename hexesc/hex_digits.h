#pragma once
// The hex digits a quoted-printable escape is spelled with, as the decoder
// and the check of its input both take them.

#include <array>

namespace hexesc {

namespace detail {
constexpr std::array<bool, 256> make_hex_digits() {
  std::array<bool, 256> digits{};
  for (int c = '0'; c <= '9'; ++c) digits[c] = true;
  for (int c = 'A'; c <= 'F'; ++c) digits[c] = true;
  for (int c = 'a'; c <= 'f'; ++c) digits[c] = true;
  return digits;
}
}  // namespace detail

inline constexpr std::array<bool, 256> kIsHexDigit = detail::make_hex_digits();

/// True for the hex digits the decoder takes: 0 to 9, A to F, a to f.
inline bool is_hex_digit(unsigned char c) {
  return kIsHexDigit[c];
}

}  // namespace hexesc
