#pragma once
// The statistics of an input file: its bytes read once through the
// numbered input, counted by the text scanner.

#include <cstdint>
#include <optional>

#include "scrivel/text/text_statistics.h"
#include "scrivel/text/unicode_forms.h"

namespace scrivel {

struct ResolvedFile;

/// What a file holds, and whether the run takes it for binary.
struct FileStatistics {
  TextStatistics text;
  bool binary = false;  ///< as the binary check before a conversion sees it
  /// Decoded wide text: its form. The counts are then those of the text
  /// (bytes and mark aside), up to a fault.
  std::optional<WideForm> wideForm;
  TextFault fault = TextFault::kNone;
  std::uint64_t faultOffset = 0;  ///< in the file, of the fault's first byte
};

/// Reads the whole input and counts what it holds; nothing when it could
/// not be opened (gone meanwhile) or a read of it failed (the failure kept
/// for takeWriteFailures). decodesWide: text with a UTF-16 or
/// UTF-32 byte-order mark is counted as the conversion decodes it.
std::optional<FileStatistics> scanInputFile(const ResolvedFile& input, bool decodesWide);

}  // namespace scrivel
