#pragma once
// The runs that only look at files: --check (would the conversion change
// it?) and --info / --json (what does it hold?). Nothing is written but
// their lines on standard output.

#include <string>

namespace scrivel {

struct ConversionRun;
struct RunSettings;

/// What the look at one file found.
enum class LookOutcome {
  kClean,    ///< listed (--info), or nothing would change (--check)
  kChanged,  ///< the conversion would change it (listed)
  kFailed,   ///< it could not be read (its line on standard error)
};

/// Looks at the input typed as typedName (the DOS name dosName) as the
/// settings ask (--check or --info).
LookOutcome lookAtFile(ConversionRun& conversion, const RunSettings& settings,
                       const std::string& typedName, const std::string& dosName);

/// The header the listing begins with, written once before the first file.
void startLooks(const RunSettings& settings);

}  // namespace scrivel
