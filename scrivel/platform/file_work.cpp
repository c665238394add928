// The moments of the file work: points of the console output, held while
// work is behind. The rest of file_work.h is defined by its inner parts:
// inputs_ahead and input_read_ahead (inputs opened ahead), held_outputs (a
// closed output held in memory), output_commits
// (outputs finished behind, and the end), write_behind (a large output's
// blocks).

#include "scrivel/platform/file_work.h"

#include "scrivel/platform/console.h"
#include "scrivel/platform/program_end.h"

namespace scrivel::platform {

bool workMayGoBehind() {
  return consoleCanHold();
}

uint64_t workMoment() {
  return consoleHoldPoint();
}

void failAtMoment(uint64_t moment, std::string_view fileName, std::string_view what,
                  int errorNumber) {
  cutConsoleBack(moment);
  fatalFileError(fileName, what, errorNumber);
}

bool workHeldTooLong() {
  return heldConsoleOutputDue();
}

void releaseHeldOutput() {
  releaseConsole();
}

}  // namespace scrivel::platform
