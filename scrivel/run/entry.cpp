// The spine of the program: constants, screen, banner, parameters, the
// file work over the input files, and the one program end.

#include "scrivel/run/entry.h"

#include <string>

#include "scrivel/console/dos_services.h"
#include "scrivel/files/file_services.h"
#include "scrivel/files/input_expansion.h"
#include "scrivel/platform/console.h"
#include "scrivel/platform/program_end.h"
#include "scrivel/run/parameters.h"
#include "scrivel/run/run_settings.h"

namespace scrivel {

const char* const kContactLine =
    "Remarks and reports of faults are welcome at the SCRIVEL project's tracker.";

std::string makersNotice(const std::string& logo) {
  std::string notice = "by ";
  if (!logo.empty()) notice += logo + " ";
  notice += "the SCRIVEL project";
  return notice;
}

int runScrivel(int argc, char** argv) {
  setProgramArguments(argc, argv);

  // backspaceChar, formFeedChar and tabChar are constants of run_settings.h.
  if (stdoutRedirected() == 0) platform::clearScreen();
  platform::printLine("SCRIVEL (/? for help)  " + makersNotice("") + "  Revised 11/27/98");

  parseParameters(false);

  processedNames() = "^";
  if (!expandInput(settings().inputSpec, true)) setExitCode(250);
  platform::endProgram();
}

}  // namespace scrivel
