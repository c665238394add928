#pragma once
// The statistics of an input file: its bytes read once through the
// numbered input, counted by the text scanner.

#include <optional>

#include "scrivel/text/text_statistics.h"

namespace scrivel {

struct ResolvedFile;

/// What a file holds, and whether the run takes it for binary.
struct FileStatistics {
  TextStatistics text;
  bool binary = false;  ///< as the binary check before a conversion sees it
};

/// Reads the whole input and counts what it holds; nothing when it could
/// not be opened (gone meanwhile).
std::optional<FileStatistics> scanInputFile(const ResolvedFile& input);

}  // namespace scrivel
