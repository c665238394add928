#pragma once
// The block loop of the per-file run: ordinary lines converted many at a
// time, straight from the engine's pending text into the room at the end of
// the output's buffer, with one scan that finds line ends and the bytes
// needing work together. What it takes comes out exactly as readNextLine
// and processLine make it one line at a time; every line it does not take
// (backspaces, multi-character lookups, an end-of-file mark, a line end not
// yet read in, an overlong line) goes through them instead.

#include "scrivel/convert/engine.h"

namespace scrivel {

struct ConversionRun;

/// True when the block loop may take lines of a file with the run's
/// options: lines in and line ends out, no change report, no blanks
/// trimmed on the left.
bool blockLoopApplies(const ConversionRun& conversion);

/// How a call of convertOrdinaryLines ended.
enum class BlockEnd {
  kMore,    ///< the next piece is readNextLine's
  kEscape,  ///< Escape was pressed before a line; the message is shown
};

/// Converts and writes the ordinary lines that the reader holds pending
/// from its position on, counting them and drawing the status lines due
/// as processLine does; stops before the first line it cannot take. The
/// line plan is held for the file (holdLinePlan).
BlockEnd convertOrdinaryLines(ConversionRun& conversion);

/// Every piece of the open input (platform::kInputFile) through the line
/// transforms into the output, from the start call on, with the line plan
/// held meanwhile: one by one through readNextLine and processLine, and
/// with blocks true the ordinary lines between them through the block
/// loop. How the file ended; grewTooLong set when processLine refused a
/// line (kNoLineEnd, nothing of that line written).
PieceResult convertEveryPiece(ConversionRun& conversion, bool blocks, bool& grewTooLong);

}  // namespace scrivel
