#pragma once
// Per-file values shared by the per-file run and the line transforms.

#include <cstdint>
#include <string>

#include "scrivel/platform/dos_file.h"

namespace scrivel {

struct FileRunState {
  std::string outputName;
  std::string tempName;
  std::string backupName;
  /// Where the output is written until it is complete: beside the output,
  /// or beside the input under /REPLACE.
  platform::StagedOutput staged;
  int statusRow = 1;
  std::string statusFormat;
  int64_t linesProcessed = 0;
  int64_t changedLines = 0;
  int64_t zappedLines = 0;
  int inputKind = 0;
  bool eolChanged = false;
  /// The file was left out without a conversion (gone meanwhile, held by
  /// another run, another user's): set by the per-file run, read by its caller.
  bool skipped = false;
  /// Why, when the per-file run knows it in a few words ("" otherwise).
  std::string skipReason;
  /// The caller's own name of the input (the Unix mode's name as typed):
  /// kept with a failed write of its output that lets the run go on.
  std::string callerName;
};

}  // namespace scrivel
