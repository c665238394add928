#pragma once
// UTF-16 and UTF-32 text (either byte order) to UTF-8 and back, in blocks
// as they come: each call takes the whole characters of its bytes and
// leaves a character cut at the end for the next call. Nothing is guessed:
// a lone surrogate, a value above 0x10FFFF or a cut character at the very
// end is a fault, reported at its offset.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace scrivel {

/// The wide forms of Unicode text a byte-order mark names.
enum class WideForm : std::uint8_t { kUtf16Le, kUtf16Be, kUtf32Le, kUtf32Be };

/// UTF-8's byte-order mark.
inline constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

/// The length of the longest byte-order mark (UTF-32's).
inline constexpr size_t kLongestWideMark = 4;

/// The wide form whose byte-order mark starts head (its first four bytes
/// or all there are), or nothing. UTF-32LE is tried before UTF-16LE, whose
/// mark its own begins with.
std::optional<WideForm> wideFormOfMark(std::string_view head);

/// The form's byte-order mark, as its bytes.
std::string_view wideMark(WideForm form);

/// The form's name as messages show it ("UTF-16LE").
std::string_view wideFormName(WideForm form);

/// Bytes of one code unit: 2 or 4.
size_t wideUnitSize(WideForm form);

/// What went wrong at a fault.
enum class TextFault : std::uint8_t {
  kNone,
  kLoneSurrogate,  ///< a surrogate without its partner (or one in UTF-32)
  kAboveRange,     ///< a UTF-32 value above 0x10FFFF
  kCutShort,       ///< the text ends inside a character (an odd byte count for UTF-16)
  kNotUtf8,        ///< bytes to encode that are no UTF-8 character
};

/// What a fault in text of the form is, and where it lies: "invalid
/// UTF-16LE at offset 6 (a lone surrogate)".
std::string textFaultText(WideForm form, TextFault fault, std::uint64_t offset);

/// How far a call got.
struct TranscodeStep {
  size_t read = 0;     ///< bytes taken from the input (at a fault: where it lies)
  size_t written = 0;  ///< bytes put out
  TextFault fault = TextFault::kNone;
};

/// The most bytes of UTF-8 that size bytes of the form decode to.
constexpr size_t decodedRoom(size_t size) {
  return size / 2 * 3 + 4;
}

/// The most bytes of the form that size bytes of UTF-8 encode to.
constexpr size_t encodedRoom(size_t size, WideForm form) {
  return size * (form == WideForm::kUtf16Le || form == WideForm::kUtf16Be ? 2 : 4);
}

/// Decodes the whole characters of the form from in into out (room for
/// decodedRoom(in.size()) bytes). A character cut at the end is left
/// unread, a fault only when last says no more bytes follow.
TranscodeStep decodeWide(WideForm form, std::string_view in, bool last, char* out);

/// Encodes the whole UTF-8 characters of in as the form into out (room for
/// encodedRoom(in.size(), form) bytes), the same way round.
TranscodeStep encodeWide(WideForm form, std::string_view in, bool last, char* out);

}  // namespace scrivel
