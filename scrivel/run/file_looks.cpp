#include "scrivel/run/file_looks.h"

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "scrivel/convert/change_check.h"
#include "scrivel/convert/conversion_run.h"
#include "scrivel/files/binary_sniff.h"
#include "scrivel/files/file_statistics.h"
#include "scrivel/files/resolved_file.h"
#include "scrivel/platform/host_checks.h"
#include "scrivel/platform/host_paths.h"
#include "scrivel/platform/standard_streams.h"
#include "scrivel/platform/write_failures.h"
#include "scrivel/run/check_listing.h"
#include "scrivel/run/file_info.h"
#include "scrivel/run/run_settings.h"
#include "scrivel/run/unix_messages.h"
#include "scrivel/text/unicode_forms.h"

namespace scrivel {
namespace {

/// A line on standard output; false (with its message) when it failed.
bool writeListingLine(const std::string& line) {
  if (platform::writeStandardOutputData(line)) return true;
  unixMessage("standard output", platform::errorText(errno));
  return false;
}

const char* const kGone = "gone meanwhile";

/// A file the Unix mode would leave out as binary needs no change (the
/// DOS mode converts every file).
bool leftOutAsBinary(const RunSettings& settings, const std::string& typedName) {
  if (!settings.convert.unixMode || !settings.textMode || settings.force ||
      platform::isStandardStreamName(typedName))
    return false;
  return sniffFile(platform::hostWord(typedName).hostPath, settings.decodesWideText()).binary;
}

/// The line of wide text with a fault, as the conversion words it.
std::string textFaultLine(const FileStatistics& stats) {
  return textFaultText(*stats.wideForm, stats.fault, stats.faultOffset) + ", not converted";
}

/// The line of a file that could not be looked at: the error of its read
/// when one failed, else it is gone meanwhile.
void tellUnreadable(const std::string& typedName) {
  const std::vector<platform::WriteFailure> failures = platform::takeWriteFailures();
  unixMessage(typedName,
              failures.empty() ? std::string(kGone) : platform::errorText(failures.back().error));
}

LookOutcome checkFile(ConversionRun& conversion, const RunSettings& settings,
                      const std::string& typedName, const ResolvedFile& input) {
  if (leftOutAsBinary(settings, typedName)) return LookOutcome::kClean;
  // Nothing is written: no change report, no status lines.
  conversion.options.reportFile.clear();
  conversion.options.statusQuiet = true;
  switch (checkForChange(conversion, input)) {
    case CheckResult::kSame:
      return LookOutcome::kClean;
    case CheckResult::kGone:
      tellUnreadable(typedName);
      return LookOutcome::kFailed;
    case CheckResult::kCutShort:
      unixMessage(typedName, "would not be converted (a line too long)");
      return LookOutcome::kFailed;
    case CheckResult::kBadText:
      unixMessage(typedName, conversion.forms.fault);
      return LookOutcome::kFailed;
    case CheckResult::kChanged:
      break;
  }
  // Standard input is read once: its change is told without its counts.
  std::string what = "would change";
  if (!platform::isStandardStreamName(typedName)) {
    const std::optional<FileStatistics> stats = scanInputFile(input, settings.decodesWideText());
    if (!stats) {
      tellUnreadable(typedName);
      return LookOutcome::kFailed;
    }
    if (stats->fault != TextFault::kNone) {
      unixMessage(typedName, textFaultLine(*stats));
      return LookOutcome::kFailed;
    }
    what = changeDescription(stats->text, conversion.options);
  }
  if (!writeListingLine(typedName + ": " + what + "\n")) return LookOutcome::kFailed;
  return LookOutcome::kChanged;
}

LookOutcome listFile(const RunSettings& settings, const std::string& typedName,
                     const ResolvedFile& input) {
  const std::optional<FileStatistics> stats = scanInputFile(input, settings.decodesWideText());
  if (!stats) {
    tellUnreadable(typedName);
    return LookOutcome::kFailed;
  }
  const std::string line = settings.info == InfoForm::kJson ? infoJsonLine(typedName, *stats)
                                                            : infoTableLine(typedName, *stats);
  if (!writeListingLine(line)) return LookOutcome::kFailed;
  // Counted up to its fault, which the conversion would not pass.
  if (stats->fault == TextFault::kNone) return LookOutcome::kClean;
  unixMessage(typedName, textFaultLine(*stats));
  return LookOutcome::kFailed;
}

}  // namespace

void startLooks(const RunSettings& settings) {
  if (settings.info == InfoForm::kTable) writeListingLine(infoTableHeader());
}

LookOutcome lookAtFile(ConversionRun& conversion, const RunSettings& settings,
                       const std::string& typedName, const std::string& dosName) {
  const ResolvedFile input = resolveFile(dosName);
  if (settings.info != InfoForm::kNone) return listFile(settings, typedName, input);
  return checkFile(conversion, settings, typedName, input);
}

}  // namespace scrivel
