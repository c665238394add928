#include "scrivel/platform/file_work.h"

#include <memory>
#include <new>
#include <system_error>
#include <utility>

#include "scrivel/platform/console.h"
#include "scrivel/platform/input_read_ahead.h"
#include "scrivel/platform/inputs_ahead.h"
#include "scrivel/platform/output_commits.h"
#include "scrivel/platform/program_end.h"
#include "scrivel/platform/write_behind.h"

namespace scrivel::platform {
namespace {

// Buffers a large output may have waiting for its thread to write them.
constexpr size_t kWriteBehindBlocks = 2;

// The one output whose blocks are written behind, or null.
std::unique_ptr<WriteBehind>& blockWriter() {
  static std::unique_ptr<WriteBehind> writer;
  return writer;
}

}  // namespace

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

void inputsFound(std::string_view dosDirectory, const std::vector<std::string>& names,
                 size_t current, bool first) {
  readAheadFound(dosDirectory, names, current, first);
}

void inputsLockedBeforeReading() {
  lockInputsBeforeReading();
}

bool takeInputOpenedAhead(const std::string& hostPath, const HostFileId& checked, int& fd,
                          struct stat& opened) {
  InputReadAhead ahead;
  if (!takeInputReadAhead(hostPath, checked, ahead)) return false;
  fd = ahead.fd;
  opened = ahead.opened;
  return true;
}

bool finishOutputBehind(OutputBehind output) {
  OutputCommit commit;
  commit.dosName = std::move(output.dosName);
  commit.finishedName = std::move(output.finishedName);
  commit.temporaryPath = std::move(output.temporaryPath);
  commit.targetPath = std::move(output.targetPath);
  commit.replacesOld = output.replacesOld;
  commit.data = std::move(output.data);
  commit.created = output.created;
  commit.closed = output.closed;
  commit.finished = output.finished;
  return queueOutputCommit(std::move(commit));
}

bool outputsBehindPending() {
  return outputCommitsQueued();
}

bool outputBehindPendingOn(std::string_view hostPath) {
  return outputCommitPending(hostPath);
}

bool settleOutputsBehind() {
  return settleOutputCommits();
}

bool startWritingBehind(int fd, bool overExisting) {
  std::unique_ptr<WriteBehind>& writer = blockWriter();
  writer.reset();
  try {
    writer = std::make_unique<WriteBehind>(fd, kWriteBehindBlocks, overExisting);
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  return writer != nullptr;
}

void writeBehind(std::vector<char>& buffer, size_t count) {
  blockWriter()->write(buffer, count, workMoment());
}

bool writingBehindFailed() {
  const std::unique_ptr<WriteBehind>& writer = blockWriter();
  return writer && writer->failed();
}

bool settleWritingBehind(int& error, uint64_t& moment) {
  const std::unique_ptr<WriteBehind>& writer = blockWriter();
  return !writer || writer->finish(error, moment);
}

void stopWritingBehind() {
  blockWriter().reset();
}

void endFileWork() {
  blockWriter().reset();
  endOutputCommits();
  endInputReadAhead();
}

}  // namespace scrivel::platform
