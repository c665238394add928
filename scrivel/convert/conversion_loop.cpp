// The conversion loop. The input is held in one large window; the
// reader's steps cut it into pieces (polled for Escape before each, the
// percentage shown where the reader refilled), and each piece goes through
// the line transforms, which count it and draw the status lines due.

#include "scrivel/convert/conversion_loop.h"

#include "scrivel/convert/conversion_run.h"
#include "scrivel/convert/input_window.h"
#include "scrivel/convert/line_transforms.h"
#include "scrivel/convert/progress_display.h"
#include "scrivel/platform/dos_file.h"

namespace scrivel {

PieceResult convertEveryPiece(ConversionRun& conversion, bool& grewTooLong) {
  grewTooLong = false;
  const ConvertOptions& s = conversion.options;
  ReaderState& display = conversion.reader;
  buildLinePlan(conversion);
  startProgress(display, platform::fileLength(platform::kInputFile));
  InputWindow& window = conversion.window;
  window.start(platform::kInputFile, display.fileSize);
  ReaderSteps steps(window, display, s.inRecordLength, s.wholeLines,
                    conversion.lines.plan.marksAndLineEnds);
  Piece piece;
  for (;;) {
    if (escapeBeforePiece(display)) return {PieceEnd::kEscape, 0};
    const PieceResult result = steps.next(piece);
    display.overallKind = steps.overallKind();
    if (result.end != PieceEnd::kPiece) return result;
    conversion.lines.lineEndMissing = piece.lineEndMissing;
    if (!processPart(conversion, piece.text, piece.lineEnds, piece.firstWork)) {
      grewTooLong = true;
      return {PieceEnd::kNoLineEnd, 0};
    }
  }
}

}  // namespace scrivel
