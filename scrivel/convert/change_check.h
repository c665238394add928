#pragma once
// Whether a conversion would change a file: the one conversion loop runs
// over the input into an output that writes nothing and compares each byte
// with the input's as it passes.

namespace scrivel {

struct ConversionRun;
struct ResolvedFile;

/// What the comparison found.
enum class CheckResult {
  kSame,      ///< the output would hold the input's bytes (a final mark aside)
  kChanged,   ///< the output would differ
  kGone,      ///< the input could not be opened (gone meanwhile), or a read of it failed
              ///< (the failure kept for takeWriteFailures)
  kCutShort,  ///< the conversion would stop before the end (a line too long)
  kBadText,   ///< wide text with a fault: not converted (conversion.forms.fault says why)
};

/// Converts the input as the run's options say, writing nothing; no line
/// is shown for it.
CheckResult checkForChange(ConversionRun& conversion, const ResolvedFile& input);

}  // namespace scrivel
