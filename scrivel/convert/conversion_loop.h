#pragma once
// The conversion loop: every piece of the open input, cut where the
// reader's steps cut it, through the line transforms into the output.

#include "scrivel/convert/reader_steps.h"

namespace scrivel {

struct ConversionRun;

/// Every piece of the open input (platform::kInputFile) through the line
/// transforms into the output. How the file ended; grewTooLong set when
/// the lookups would make a line too long (kNoLineEnd, nothing of that
/// line written).
PieceResult convertEveryPiece(ConversionRun& conversion, bool& grewTooLong);

}  // namespace scrivel
