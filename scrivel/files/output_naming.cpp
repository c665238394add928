#include "scrivel/files/output_naming.h"

#include "scrivel/console/dos_services.h"
#include "scrivel/console/screen_routines.h"
#include "scrivel/files/file_services.h"
#include "scrivel/files/resolved_file.h"
#include "scrivel/platform/console.h"
#include "scrivel/platform/dos_codes.h"
#include "scrivel/platform/program_end.h"
#include "scrivel/platform/terminal.h"
#include "scrivel/text/string_helpers.h"

namespace scrivel {

namespace {

/// Ends the whole run: the output must not be written.
[[noreturn]] void refuseOutput() {
  setExitCode(kExitError);
  platform::endProgram();
}

/// The overwrite prompt's answer for one key: Escape is Q, an extended key
/// is code 0, anything else its first character upper-cased.
char answerFor(const std::string& key) {
  if (key.empty() || key[0] == '\0') return '\0';
  if (key[0] == '\x1b') return 'Q';
  return static_cast<char>(upperCase(key.substr(0, 1))[0]);
}

}  // namespace

std::string outputNameFor(const OutputOptions& options, const std::string& inputName) {
  if (!options.multipleInputs) return options.outputSpec;
  int p = 0;
  RINSTR(inputName, "\\", p);
  if (p > 0) return options.outputSpec + inputName.substr(static_cast<size_t>(p - 1));
  return options.outputSpec + "\\" + inputName;
}

void prepareOutputFile(const OutputOptions& options, const ResolvedFile& output) {
  const std::string& outputName = output.name;
  if (!fileExists(output)) return;
  const std::string& mode = options.overwriteMode;
  // The name may only be the cut form of another file's long host name:
  // overwriting would destroy that file, so no answer can allow it.
  const std::string owner = otherFileHolding(output);
  if (!owner.empty()) {
    platform::printLine("Output file " + outputName + " is the short name of another file, " +
                        owner + ".  Not overwritten.");
    refuseOutput();
  }
  // Asking needs a question the user can see: with the keyboard a terminal
  // but the output going to a file or pipe, the question would sit unseen
  // while the program waits. Refuse then, as /-OVERWRITE does.
  const bool questionUnseen = !platform::consoleIsTerminal() && platform::stdinIsTerminal();
  if (mode == "N" || (mode.empty() && questionUnseen)) {
    platform::printLine("Output file already exists.  Specify /OVERWRITE next time");
    refuseOutput();
  }
  // Overwriting keeps the old file until the new one is complete: it is
  // written beside it and takes its place only then.
  if (mode == "O") return;

  // Ask until the answer is O, Q or N. The row is noted once, before
  // anything is printed: O and A clear that row and the next one, however
  // often the question was repeated.
  const int row = platform::cursorRow();
  for (;;) {
    platform::printLine("Output file " + outputName + " already exists.");
    platform::print("Overwrite or Quit (O,Q)? ");
    const char answer = answerFor(platform::waitKey());
    if (answer == 'O' || answer == 'A') {
      platform::locate(row, 1);
      clearToLineEnd();
      platform::locate(row + 1, 1);
      clearToLineEnd();
      platform::locate(row, 1);
    } else {
      // An extended key (code 0) shows as the blank DOS shows for it.
      platform::printLine(std::string(1, answer == '\0' ? ' ' : answer));
    }
    if (answer == 'O') return;
    if (answer == 'Q' || answer == 'N') refuseOutput();
  }
}

}  // namespace scrivel
