#pragma once
// Telling a binary file from text by its first bytes, as Unix text tools
// do before they change a file.

#include <cstddef>
#include <string>
#include <string_view>

namespace scrivel {

/// How many bytes from a file's start are looked at.
inline constexpr size_t kSniffLength = size_t{32} * 1024;

/// True when head (the first bytes of a file) marks a binary file: a NUL
/// byte, or a UTF-16 or UTF-32 byte-order mark at the start. With
/// decodesWide such a mark starts text, binary only when the text decoded
/// from it holds a NUL.
bool looksBinary(std::string_view head, bool decodesWide);

/// What the look at a file found.
struct SniffResult {
  bool binary = false;
  int error = 0;  ///< errno when the file could not be read
};

/// Reads the first kSniffLength bytes of the file at hostPath and looks.
SniffResult sniffFile(const std::string& hostPath, bool decodesWide);

}  // namespace scrivel
