// Small outputs held in memory before their files are made: one open,
// whose bytes wait with the caller, and one closed, complete, held until it
// is put in place and then finished behind the conversion of the next files
// (output_commits); either is made here, on the main thread, when the work
// is settled before that.

#include <unistd.h>

#include <cerrno>
#include <map>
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

// The output held open (its data empty) and the one held closed.
struct HeldOutputs {
  std::optional<OutputBehind> open;
  std::optional<OutputBehind> closed;
};

HeldOutputs& held() {
  static HeldOutputs outputs;
  return outputs;
}

// Held outputs whose files were made under another name than the one
// handed out (it was taken by then): handed-out name to real one.
std::map<std::string, std::string>& madeNames() {
  static std::map<std::string, std::string> names;
  return names;
}

// Makes the file of a held output, as its open would have made it; its
// descriptor, or -1 when that failed (reported at the moment of its
// creation). path: the name it was made under.
int createHeldFile(const OutputBehind& output, MadeOutput& made, std::string& path) {
  made.handedOut = output.temporaryPath;
  path = output.temporaryPath;
  const int fd = createTemporaryBeside(output.targetPath, path, true, made.unnamed);
  if (fd < 0) {
    const int error = errno;
    if (output.failures.endsRun) failAtMoment(output.created, output.dosName, "creating", error);
    reportWriteFailure(output.failures, output.dosName, "creating", error);
    return -1;
  }
  if (path != output.temporaryPath) madeNames()[output.temporaryPath] = path;
  return fd;
}

}  // namespace

void holdOutput(OutputBehind output) {
  held().open = std::move(output);
}

MadeOutput makeOpenHeldOutput() {
  MadeOutput made;
  if (!held().open) return made;
  const OutputBehind output = std::move(*held().open);
  held().open.reset();
  std::string path;
  made.fd = createHeldFile(output, made, path);
  return made;
}

void closeHeldOutput(std::string_view data) {
  std::string bytes(data);  // first: without room, nothing changes
  HeldOutputs& outputs = held();
  outputs.closed = std::move(outputs.open);
  outputs.open.reset();
  outputs.closed->data = std::move(bytes);
  outputs.closed->closed = workMoment();
}

bool closedOutputHeld(std::string_view temporaryPath) {
  const std::optional<OutputBehind>& closed = held().closed;
  return closed && (temporaryPath.empty() || closed->temporaryPath == temporaryPath);
}

bool finishHeldOutput(std::string_view finishedName) {
  OutputBehind output = std::move(*held().closed);
  held().closed.reset();
  output.finishedName = std::string(finishedName);
  output.finished = workMoment();
  return finishOutputBehind(std::move(output));
}

void dropHeldOutput() {
  held().closed.reset();
}

std::optional<MadeOutput> makeClosedHeldOutput() {
  if (!held().closed) return std::nullopt;
  const OutputBehind output = std::move(*held().closed);
  held().closed.reset();
  MadeOutput made;
  std::string path;
  const int fd = createHeldFile(output, made, path);
  if (fd < 0) return made;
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
  if (!made.unnamed) ::unlink(path.c_str());
  keepOnFailure(path);
  return made;
}

std::string heldOutputPath(const std::string& handedOut) {
  auto found = madeNames().find(handedOut);
  return found == madeNames().end() ? handedOut : found->second;
}

}  // namespace scrivel::platform
