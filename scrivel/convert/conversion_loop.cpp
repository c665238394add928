// The conversion loop. The input is held in one large window; the
// reader's steps cut it into pieces (polled for Escape before each, the
// percentage shown where the reader refilled), and each piece goes through
// the line transforms, which count it and draw the status lines due. A
// large file is first converted in parts on other threads (see
// conversion_parts.h), each part through this same loop; the reader passes
// over the parts taken and this thread goes on from there.

#include "scrivel/convert/conversion_loop.h"

#include "scrivel/convert/conversion_parts.h"
#include "scrivel/convert/conversion_run.h"
#include "scrivel/convert/input_window.h"
#include "scrivel/convert/line_transforms.h"
#include "scrivel/convert/piece_loop.h"
#include "scrivel/convert/progress_display.h"
#include "scrivel/convert/text_form_steps.h"
#include "scrivel/platform/dos_file.h"

namespace scrivel {

PieceResult convertEveryPiece(ConversionRun& conversion, bool& grewTooLong) {
  grewTooLong = false;
  const ConvertOptions& s = conversion.options;
  ReaderState& display = conversion.reader;
  buildLinePlan(conversion);
  // A decoded input is read as one of unknown length: never in parts.
  startProgress(display, startTextForms(conversion));
  ReaderSteps steps(conversion.window, display, s.inRecordLength, s.wholeLines,
                    conversion.lines.plan.marksAndLineEnds);
  if (convertInParts(conversion, steps) == PartsEnd::kEscape) return {PieceEnd::kEscape, 0};
  const PieceResult result = convertPieces(conversion, steps, PieceLimits{}, grewTooLong);
  finishTextForms(conversion);
  return result;
}

}  // namespace scrivel
