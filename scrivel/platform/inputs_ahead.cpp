// Which inputs of a search are opened ahead of their turn: the next few
// regular files of a listed folder on a local file system, asked for in
// batches while the run converts one file after another (see
// input_read_ahead.h for how a file opened ahead serves at its turn). A run
// that locks its inputs before reading them (in place) opens nothing ahead.

#include <algorithm>
#include <string>
#include <utility>

#include "scrivel/platform/descriptor_budget.h"
#include "scrivel/platform/dos_fs.h"
#include "scrivel/platform/file_work.h"
#include "scrivel/platform/input_read_ahead.h"

namespace scrivel::platform {
namespace {

// The inputs of the search under way that were asked to be opened ahead.
struct ReadAheadWindow {
  std::string hostDirectory;  // empty: the folder is not listed
  size_t asked = 0;           // names before this one were asked for (or passed)
};
ReadAheadWindow readAheadWindow;
// Set once the run locks an input before reading it (a replacement in
// place): such a run reads an input only once it is locked, so nothing is
// opened ahead from then on.
bool inputsLocked = false;
// How many files ahead of the one converted: enough to keep the reading
// thread busy while the main thread converts, few enough to hold little.
// They are asked for in batches (when half of them are taken), so that
// the thread wakes once for several files.
constexpr size_t kFilesReadAhead = 32;

}  // namespace

void inputsFound(std::string_view dosDirectory, const std::vector<std::string>& names,
                 size_t current, bool first) {
  // Each file opened ahead holds its descriptor until its turn.
  const size_t ahead = descriptorsAheadFor(kFilesReadAhead);
  if (ahead == 0 || inputsLocked) return;
  ReadAheadWindow& window = readAheadWindow;
  if (first) {
    dropInputsReadAhead();
    window = {};
    const std::string hostFolder = listedHostFolder(dosDirectory);
    if (!hostFolder.empty() && readAheadServesFolder(hostFolder)) window.hostDirectory = hostFolder;
    // Nothing is asked for before the first file has had its turn, which
    // shows whether the run locks its inputs.
    window.asked = current + 1;
    return;
  }
  if (window.hostDirectory.empty() || !hostFolderListed(window.hostDirectory)) return;
  window.asked = std::max(window.asked, current + 1);
  if (window.asked < names.size() && window.asked > current + ahead / 2) return;
  const size_t from = window.asked;
  window.asked = std::max(from, std::min(names.size(), current + ahead + 1));
  readInputsAhead(listedFilePaths(window.hostDirectory, names, from, window.asked));
}

void inputsLockedBeforeReading() {
  if (inputsLocked) return;
  inputsLocked = true;
  readAheadWindow = {};
  dropInputsReadAhead();
}

}  // namespace scrivel::platform
