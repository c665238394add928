// The loop over the pieces of a file: polled for Escape before each piece,
// each piece through the line transforms.

#include "scrivel/convert/piece_loop.h"

#include <algorithm>
#include <limits>

#include "scrivel/convert/conversion_run.h"
#include "scrivel/convert/line_transforms.h"
#include "scrivel/convert/progress_display.h"

namespace scrivel {

namespace {

/// The marks of the lines the piece from start on ended (none for a part
/// of a line that goes on).
void markLines(const ConversionRun& conversion, const ReaderSteps& steps, const Piece& piece,
               int64_t start, int64_t linesBefore, std::vector<LineMark>& marks) {
  const FileRunState& file = conversion.file;
  const LineMark mark{static_cast<uint32_t>(steps.position()),
                      static_cast<uint32_t>(start + static_cast<int64_t>(piece.text.size())),
                      static_cast<uint32_t>(file.changedLines),
                      static_cast<uint32_t>(file.zappedLines)};
  for (int64_t line = linesBefore; line < file.linesProcessed; ++line) marks.push_back(mark);
}

/// The lines steps hold that need at most the one pass, as one run of
/// pieces: each line counts as a piece for the Escape polling, so that the
/// polls come before the same lines as they would one piece at a time, and
/// a run ends at a line a status line is due at, which is drawn after it as
/// after that piece. False when the next line is a piece of its own.
bool takeHeldLines(ConversionRun& conversion, ReaderSteps& steps, const PieceLimits& limits) {
  ReaderState& display = conversion.reader;
  // This line's poll is made; the polls of the ones after it are due when
  // the countdown runs out, so the run ends before that line.
  int64_t most =
      limits.pollEscape ? display.piecesUntilClockCheck : std::numeric_limits<int64_t>::max();
  const bool drawn = statusLinesDrawn(conversion);
  if (drawn) {
    const int64_t interval = conversion.options.statusInterval;
    most = std::min(most, interval - conversion.file.linesProcessed % interval);
  }
  const int64_t taken = convertHeldLines(conversion, steps, most, limits.lineLength, limits.marks);
  if (taken == 0) return false;
  if (limits.pollEscape) display.piecesUntilClockCheck -= static_cast<int>(taken - 1);
  display.overallKind = steps.overallKind();
  if (drawn) showStatusIfDue(conversion);
  return true;
}

}  // namespace

PieceResult convertPieces(ConversionRun& conversion, ReaderSteps& steps, const PieceLimits& limits,
                          bool& grewTooLong) {
  ReaderState& display = conversion.reader;
  Piece piece;
  int64_t lineStart = steps.position();
  for (;;) {
    if (limits.pollEscape && escapeBeforePiece(display)) return {PieceEnd::kEscape, 0};
    if (takeHeldLines(conversion, steps, limits)) {
      lineStart = steps.position();
      continue;
    }
    const int64_t pieceStart = steps.position();
    const PieceResult result = steps.next(piece);
    display.overallKind = steps.overallKind();
    if (result.end != PieceEnd::kPiece) return result;
    conversion.lines.lineEndMissing = piece.lineEndMissing;
    const int64_t linesBefore = conversion.file.linesProcessed;
    if (!processPart(conversion, piece.text, piece.lineEnds, piece.firstWork)) {
      grewTooLong = true;
      return {PieceEnd::kNoLineEnd, 0};
    }
    if (limits.marks != nullptr)
      markLines(conversion, steps, piece, pieceStart, linesBefore, *limits.marks);
    if (limits.lineLength > 0) {
      if (steps.position() - lineStart >= limits.lineLength) return {PieceEnd::kNoLineEnd, 0};
      lineStart = steps.position();
    }
  }
}

}  // namespace scrivel
