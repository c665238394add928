#pragma once
// Turns the bytes a terminal sends for keys into DOS keys: one byte for an
// ordinary key, "\0" + scan code for a function or cursor key.

#include <cstddef>
#include <string>
#include <string_view>

namespace scrivel::platform {

/// Decodes the first key in bytes into key and returns how many bytes it
/// took. Returns 0 (and leaves key alone) when bytes is empty, or when it
/// may be the start of an escape sequence whose rest has not arrived yet and
/// complete is false. With complete true, a lone Escape is Escape and an
/// unfinished sequence is one extended key of code 0. Escape sequences of
/// keys the DOS keyboard lacks give extended code 0 as well. Backspace (127)
/// is the DOS Backspace, 8. A character typed as UTF-8 is one key, its code
/// page 850 byte (extended code 0 when code page 850 lacks it); like an
/// escape sequence, an unfinished one waits unless complete is true. Bytes
/// that are not valid UTF-8 are keys of their own.
size_t decodeKey(std::string_view bytes, bool complete, std::string& key);

}  // namespace scrivel::platform
