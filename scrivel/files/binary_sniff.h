#pragma once

// Telling a binary file from text by its first bytes, as Unix text tools
// do before they change a file.

#include <cstddef>
#include <string>
#include <string_view>

namespace scrivel {

/// How many bytes from a file's start are looked at.
inline constexpr size_t kSniffLength = size_t{32} * 1024;

/// What makes head (the first bytes of a file) binary, in a few words for a
/// user ("a NUL byte at offset 1234", "a UTF-16 byte-order mark"); "" when
/// it is text. A UTF-16 or UTF-32 byte-order mark makes it binary unless
/// decodesWide: then the decoded text is looked at, binary only when it
/// holds U+0000.
std::string binaryReason(std::string_view head, bool decodesWide);

/// True when binaryReason finds a reason.
bool looksBinary(std::string_view head, bool decodesWide);

/// What the look at a file found.
struct SniffResult {
  bool binary = false;
  std::string reason;  ///< binaryReason of the bytes looked at
  int error = 0;       ///< errno when the file could not be read
};

/// Reads the first kSniffLength bytes of the file at hostPath and looks.
SniffResult sniffFile(const std::string& hostPath, bool decodesWide);

/// Looks at the first kSniffLength bytes of standard input's data; read as
/// they come (a pipe), they are held for the conversion that follows, and
/// nothing more of the stream is read.
SniffResult sniffStandardInput(bool decodesWide);

}  // namespace scrivel
