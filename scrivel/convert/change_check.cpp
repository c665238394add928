#include "scrivel/convert/change_check.h"

#include <string>

#include "scrivel/convert/conversion_loop.h"
#include "scrivel/convert/conversion_run.h"
#include "scrivel/convert/text_form_steps.h"
#include "scrivel/files/resolved_file.h"
#include "scrivel/platform/dos_file.h"

namespace scrivel {

CheckResult checkForChange(ConversionRun& conversion, const ResolvedFile& input) {
  using platform::kInputFile;
  using platform::kOutputFile;
  // A file that cannot be read to its end is one file not looked at: its
  // failure is kept for the caller, and the run goes on.
  if (!platform::openForInputIfThere(kInputFile, input.name, input.target, {false, input.name}))
    return CheckResult::kGone;
  platform::openDiscardingOutput(kOutputFile);
  // Where no line can stop the conversion before the end, the first
  // difference answers: the rest of the input is not read.
  platform::compareWhileWriting(kInputFile, kOutputFile, conversion.options.wholeLines);
  FileRunState& state = conversion.file;
  state.linesProcessed = 0;
  state.changedLines = 0;
  state.zappedLines = 0;
  conversion.reader.beforeMessage = nullptr;
  bool grewTooLong = false;
  const PieceResult result = convertEveryPiece(conversion, grewTooLong);
  state.inputKind = result.kind;
  const bool appendMark = conversion.options.appendEof;
  if (appendMark) writeEndOfFileMark(conversion);
  const bool readFailed = platform::inputFailed(kInputFile);
  platform::closeFile(kInputFile);
  platform::closeFile(kOutputFile);
  // As under /REPLACE: the mark appended at the end is no change on its own.
  const platform::ContentMatch match = platform::comparedContent(appendMark);
  if (readFailed) return CheckResult::kGone;
  if (match == platform::ContentMatch::kDifferent && conversion.options.wholeLines)
    return CheckResult::kChanged;
  if (!conversion.forms.fault.empty()) return CheckResult::kBadText;
  if (result.end != PieceEnd::kFileEnd) return CheckResult::kCutShort;
  return match == platform::ContentMatch::kSame ? CheckResult::kSame : CheckResult::kChanged;
}

}  // namespace scrivel
