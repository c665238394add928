// The loop over the pieces of a file: polled for Escape before each piece,
// each piece through the line transforms.

#include "scrivel/convert/piece_loop.h"

#include "scrivel/convert/conversion_run.h"
#include "scrivel/convert/line_transforms.h"
#include "scrivel/convert/progress_display.h"

namespace scrivel {

PieceResult convertPieces(ConversionRun& conversion, ReaderSteps& steps, const PieceLimits& limits,
                          bool& grewTooLong) {
  ReaderState& display = conversion.reader;
  Piece piece;
  int64_t lineStart = steps.position();
  for (;;) {
    if (limits.pollEscape && escapeBeforePiece(display)) return {PieceEnd::kEscape, 0};
    const PieceResult result = steps.next(piece);
    display.overallKind = steps.overallKind();
    if (result.end != PieceEnd::kPiece) return result;
    conversion.lines.lineEndMissing = piece.lineEndMissing;
    if (!processPart(conversion, piece.text, piece.lineEnds, piece.firstWork)) {
      grewTooLong = true;
      return {PieceEnd::kNoLineEnd, 0};
    }
    if (limits.lineLength > 0) {
      if (steps.position() - lineStart >= limits.lineLength) return {PieceEnd::kNoLineEnd, 0};
      lineStart = steps.position();
    }
  }
}

}  // namespace scrivel
