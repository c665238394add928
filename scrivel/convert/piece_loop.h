#pragma once
// The loop over the pieces of a file, from where the reader's steps stand:
// each piece through the line transforms into the output.

#include <cstdint>
#include <vector>

#include "scrivel/convert/line_scratch.h"
#include "scrivel/convert/reader_steps.h"

namespace scrivel {

struct ConversionRun;

/// What the loop looks at besides the pieces.
struct PieceLimits {
  bool pollEscape = true;  ///< poll for Escape before each piece
  /// Above 0: a line of this many bytes or more (with its line end) stops
  /// the loop, as kNoLineEnd, right after it.
  int64_t lineLength = 0;
  /// When set, a mark for every line counted goes here, in order.
  std::vector<LineMark>* marks = nullptr;
};

/// The loop itself: the pieces of steps from where they stand on, until
/// the file ends, Escape is pressed or a limit is met.
PieceResult convertPieces(ConversionRun& conversion, ReaderSteps& steps, const PieceLimits& limits,
                          bool& grewTooLong);

}  // namespace scrivel
