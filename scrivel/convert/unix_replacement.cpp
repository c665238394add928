#include "scrivel/convert/unix_replacement.h"

#include <string>

#include "scrivel/console/dos_services.h"
#include "scrivel/convert/conversion_run.h"
#include "scrivel/files/path_routines.h"
#include "scrivel/files/resolved_file.h"
#include "scrivel/platform/dos_codes.h"
#include "scrivel/platform/dos_file.h"
#include "scrivel/platform/host_checks.h"
#include "scrivel/text/string_helpers.h"

namespace scrivel {

void replaceKeepingHostBackup(ConversionRun& conversion, const ResolvedFile& input) {
  FileRunState& state = conversion.file;
  const std::string& inputHost = input.target.hostPath;
  if (conversion.options.unixBackup) {
    // A link (or copy) of the old file: its name never goes missing, and
    // the rename below leaves the old bytes under the backup's name.
    // Without its backup the file is not replaced: left as it was, it is
    // one skipped file, and the run goes on.
    const std::string backupHost = inputHost + ".bak";
    if (const int error = platform::keepBackupOf(inputHost, backupHost); error != 0) {
      platform::dropStagedOutput(state.staged);
      state.skipped = true;
      state.skipReason =
          "no backup could be kept (" + platform::errorText(error) + "), left as it was";
      return;
    }
  }
  platform::putStagedOutputInPlace(state.staged, input.name);
  conversion.created.note(upperCase(fullPathOf(input.name)), inputHost);
  setExitCode(kExitDone);
}

}  // namespace scrivel
