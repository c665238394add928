#include "scrivel/text/unicode_forms.h"

#include <bit>
#include <cstring>

namespace scrivel {
namespace {

constexpr char32_t kHighFirst = 0xD800;
constexpr char32_t kLowFirst = 0xDC00;
constexpr char32_t kLowLast = 0xDFFF;
constexpr char32_t kLargest = 0x10FFFF;
constexpr char32_t kPlaneOne = 0x10000;

bool isBigEndian(WideForm form) {
  return form == WideForm::kUtf16Be || form == WideForm::kUtf32Be;
}

bool isUtf16(WideForm form) {
  return form == WideForm::kUtf16Le || form == WideForm::kUtf16Be;
}

const unsigned char* bytesOf(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

/// The code unit of Unit bytes at p in the byte order asked.
template <size_t Unit, bool Big>
char32_t unitAt(const unsigned char* p) {
  char32_t unit = 0;
  for (size_t k = 0; k < Unit; ++k) unit = (unit << 8) | p[Big ? k : Unit - 1 - k];
  return unit;
}

/// Puts the code unit as size bytes at p in the byte order asked.
void putUnit(char32_t unit, unsigned char* p, size_t size, bool bigEndian) {
  for (size_t k = 0; k < size; ++k) {
    const size_t at = bigEndian ? size - 1 - k : k;
    p[at] = static_cast<unsigned char>(unit >> (8 * k));
  }
}

/// Puts code point c as UTF-8 at out; how many bytes.
size_t putUtf8(char32_t c, char* out) {
  auto* p = reinterpret_cast<unsigned char*>(out);
  if (c < 0x80) {
    p[0] = static_cast<unsigned char>(c);
    return 1;
  }
  if (c < 0x800) {
    p[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
    p[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < kPlaneOne) {
    p[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
    p[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    p[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 3;
  }
  p[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
  p[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
  p[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
  p[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
  return 4;
}

/// Bytes handled at once by the plain-ASCII stretch.
constexpr size_t kStretchBytes = 32;

/// The bits of a 64-bit load of units that must be clear for every unit
/// in it to be below 128: per unit, all but its low seven bits.
template <size_t Unit, bool Big>
constexpr std::uint64_t asciiMask() {
  std::uint64_t mask = 0;
  for (size_t byte = 0; byte < 8; ++byte) {
    const size_t inUnit = byte % Unit;
    const bool low = Big ? inUnit == Unit - 1 : inUnit == 0;
    const std::uint64_t bits = low ? 0x80 : 0xFF;
    const size_t shift = std::endian::native == std::endian::little ? byte : 7 - byte;
    mask |= bits << (8 * shift);
  }
  return mask;
}

/// True when the kStretchBytes bytes at p are units all below 128.
template <size_t Unit, bool Big>
bool asciiStretch(const unsigned char* p) {
  std::uint64_t any = 0;
  for (size_t at = 0; at < kStretchBytes; at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, p + at, sizeof word);
    any |= word;
  }
  return (any & asciiMask<Unit, Big>()) == 0;
}

/// The character at p that is no ASCII, left bytes from there on, put
/// as UTF-8 at out (its length in written); how many bytes it took. 0 when
/// a surrogate's partner may come with the next bytes, or at a fault
/// (fault set then).
template <size_t Unit, bool Big>
size_t decodeCharacter(const unsigned char* p, size_t left, char* out, size_t& written,
                       TextFault& fault) {
  char32_t c = unitAt<Unit, Big>(p);
  size_t taken = Unit;
  if (c >= kHighFirst && c <= kLowLast) {
    if (Unit != 2 || c >= kLowFirst) {
      fault = TextFault::kLoneSurrogate;
      return 0;
    }
    if (left < 2 * Unit) return 0;
    const char32_t low = unitAt<Unit, Big>(p + Unit);
    if (low < kLowFirst || low > kLowLast) {
      fault = TextFault::kLoneSurrogate;
      return 0;
    }
    c = kPlaneOne + ((c - kHighFirst) << 10) + (low - kLowFirst);
    taken = 2 * Unit;
  } else if (c > kLargest) {
    fault = TextFault::kAboveRange;
    return 0;
  }
  written = putUtf8(c, out);
  return taken;
}

/// decodeWide for one form.
template <size_t Unit, bool Big>
TranscodeStep decodeForm(const unsigned char* p, size_t size, bool last, char* out) {
  constexpr size_t kLowByte = Big ? Unit - 1 : 0;
  TranscodeStep step;
  size_t i = 0;
  size_t o = 0;
  while (i + Unit <= size) {
    // Plain ASCII, the bulk of most text, a stretch at a time.
    while (i + kStretchBytes <= size && asciiStretch<Unit, Big>(p + i)) {
      for (size_t k = 0; k < kStretchBytes / Unit; ++k)
        out[o + k] = static_cast<char>(p[i + k * Unit + kLowByte]);
      i += kStretchBytes;
      o += kStretchBytes / Unit;
    }
    if (i + Unit > size) break;
    if (const char32_t c = unitAt<Unit, Big>(p + i); c < 0x80) {
      out[o++] = static_cast<char>(c);
      i += Unit;
      continue;
    }
    size_t written = 0;
    const size_t taken = decodeCharacter<Unit, Big>(p + i, size - i, out + o, written, step.fault);
    if (taken == 0) break;
    i += taken;
    o += written;
  }
  step.read = i;
  step.written = o;
  if (step.fault == TextFault::kNone && last && i < size) {
    // Whole units left over are a high surrogate without its partner;
    // else a unit is cut.
    step.fault = size - i >= Unit ? TextFault::kLoneSurrogate : TextFault::kCutShort;
  }
  return step;
}

/// The bytes of the UTF-8 character that starts with lead, 0 for a byte
/// no character starts with; low and high bound its second byte.
size_t utf8Length(unsigned char lead, unsigned char& low, unsigned char& high) {
  low = 0x80;
  high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
    return 4;
  }
  return 0;
}

/// The code point of the UTF-8 character of length bytes at p, or nothing
/// when its bytes are no character. A character cut at the end of the
/// available bytes gives its length in needed.
std::optional<char32_t> utf8Character(const unsigned char* p, size_t available, size_t& needed) {
  unsigned char low = 0;
  unsigned char high = 0;
  needed = utf8Length(p[0], low, high);
  if (needed == 0) return std::nullopt;
  char32_t c = p[0] & (0x7F >> needed);
  for (size_t k = 1; k < needed && k < available; ++k) {
    const unsigned char next = p[k];
    if (next < low || next > high) return std::nullopt;
    low = 0x80;
    high = 0xBF;
    c = (c << 6) | (next & 0x3F);
  }
  return c;
}

}  // namespace

std::optional<WideForm> wideFormOfMark(std::string_view head) {
  for (const WideForm form :
       {WideForm::kUtf32Le, WideForm::kUtf32Be, WideForm::kUtf16Le, WideForm::kUtf16Be}) {
    if (head.starts_with(wideMark(form))) return form;
  }
  return std::nullopt;
}

std::string_view wideMark(WideForm form) {
  switch (form) {
    case WideForm::kUtf16Le:
      return {"\xFF\xFE", 2};
    case WideForm::kUtf16Be:
      return {"\xFE\xFF", 2};
    case WideForm::kUtf32Le:
      return {"\xFF\xFE\0\0", 4};
    case WideForm::kUtf32Be:
      return {"\0\0\xFE\xFF", 4};
  }
  return {};
}

std::string_view wideFormName(WideForm form) {
  switch (form) {
    case WideForm::kUtf16Le:
      return "UTF-16LE";
    case WideForm::kUtf16Be:
      return "UTF-16BE";
    case WideForm::kUtf32Le:
      return "UTF-32LE";
    case WideForm::kUtf32Be:
      return "UTF-32BE";
  }
  return {};
}

size_t wideUnitSize(WideForm form) {
  return isUtf16(form) ? 2 : 4;
}

namespace {

std::string_view textFaultName(TextFault fault, WideForm form) {
  switch (fault) {
    case TextFault::kLoneSurrogate:
      return "a lone surrogate";
    case TextFault::kAboveRange:
      return "a value above 0x10FFFF";
    case TextFault::kCutShort:
      return isUtf16(form) ? "an odd byte count" : "a byte count that is no multiple of 4";
    case TextFault::kNotUtf8:
      return "bytes that are no UTF-8 character";
    case TextFault::kNone:
      break;
  }
  return "no fault";
}

}  // namespace

std::string textFaultText(WideForm form, TextFault fault, std::uint64_t offset) {
  return "invalid " + std::string(wideFormName(form)) + " at offset " + std::to_string(offset) +
         " (" + std::string(textFaultName(fault, form)) + ")";
}

TranscodeStep decodeWide(WideForm form, std::string_view in, bool last, char* out) {
  const unsigned char* p = bytesOf(in);
  switch (form) {
    case WideForm::kUtf16Le:
      return decodeForm<2, false>(p, in.size(), last, out);
    case WideForm::kUtf16Be:
      return decodeForm<2, true>(p, in.size(), last, out);
    case WideForm::kUtf32Le:
      return decodeForm<4, false>(p, in.size(), last, out);
    case WideForm::kUtf32Be:
      return decodeForm<4, true>(p, in.size(), last, out);
  }
  return {};
}

TranscodeStep encodeWide(WideForm form, std::string_view in, bool last, char* out) {
  const unsigned char* p = bytesOf(in);
  const size_t size = in.size();
  const size_t unit = wideUnitSize(form);
  const bool big = isBigEndian(form);
  auto* q = reinterpret_cast<unsigned char*>(out);
  TranscodeStep step;
  size_t& i = step.read;
  size_t& o = step.written;
  while (i < size) {
    if (p[i] < 0x80) {
      putUnit(p[i], q + o, unit, big);
      o += unit;
      ++i;
      continue;
    }
    size_t needed = 0;
    const std::optional<char32_t> c = utf8Character(p + i, size - i, needed);
    if (!c) {
      step.fault = TextFault::kNotUtf8;
      return step;
    }
    if (i + needed > size) {
      if (last) step.fault = TextFault::kNotUtf8;
      return step;
    }
    if (unit == 2 && *c >= kPlaneOne) {
      putUnit(kHighFirst + ((*c - kPlaneOne) >> 10), q + o, unit, big);
      putUnit(kLowFirst + ((*c - kPlaneOne) & 0x3FF), q + o + unit, unit, big);
      o += 2 * unit;
    } else {
      putUnit(*c, q + o, unit, big);
      o += unit;
    }
    i += needed;
  }
  return step;
}

}  // namespace scrivel
