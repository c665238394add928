// A small output closed before its file was made: held in memory until it
// is put in place, then finished behind the conversion of the next files
// (output_commits); or made here, on the main thread, when the work is
// settled before that.

#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "scrivel/platform/file_work.h"
#include "scrivel/platform/host_files.h"
#include "scrivel/platform/output_files.h"
#include "scrivel/platform/program_end.h"
#include "scrivel/platform/write_failures.h"

namespace scrivel::platform {

namespace {

std::optional<OutputBehind>& heldOutput() {
  static std::optional<OutputBehind> output;
  return output;
}

}  // namespace

void holdClosedOutput(OutputBehind output) {
  heldOutput() = std::move(output);
}

bool closedOutputHeld(std::string_view temporaryPath) {
  const std::optional<OutputBehind>& held = heldOutput();
  return held && (temporaryPath.empty() || held->temporaryPath == temporaryPath);
}

bool finishHeldOutput(std::string_view finishedName) {
  OutputBehind output = std::move(*heldOutput());
  heldOutput().reset();
  output.finishedName = std::string(finishedName);
  output.finished = workMoment();
  return finishOutputBehind(std::move(output));
}

void dropHeldOutput() {
  heldOutput().reset();
}

std::optional<MadeOutput> makeHeldOutput() {
  if (!heldOutput()) return std::nullopt;
  const OutputBehind output = std::move(*heldOutput());
  heldOutput().reset();
  MadeOutput made;
  made.handedOut = output.temporaryPath;
  made.path = output.temporaryPath;
  const int fd = createTemporaryBeside(output.targetPath, made.path, true, made.unnamed);
  if (fd < 0) {
    const int error = errno;
    if (output.failures.endsRun) failAtMoment(output.created, output.dosName, "creating", error);
    made.path = output.temporaryPath;  // never made: nothing of it to remove
    reportWriteFailure(output.failures, output.dosName, "creating", error);
    return made;
  }
  int error = writeEveryByte(fd, output.data.data(), output.data.size());
  const bool writeFailed = error != 0;
  const char* what = "writing";
  if (error == 0) {
    made.fd = closeKeepingCopy(fd);
    if (made.fd >= 0) return made;
    error = errno;
    what = "closing";
  }
  if (output.failures.endsRun) failAtMoment(output.closed, output.dosName, what, error);
  reportWriteFailure(output.failures, output.dosName, what, error);
  // Kept for the caller: the file goes (a failed close closed it already).
  if (writeFailed) ::close(fd);
  if (!made.unnamed) ::unlink(made.path.c_str());
  keepOnFailure(made.path);
  return made;
}

}  // namespace scrivel::platform
