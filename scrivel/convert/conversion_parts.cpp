// The parts of a large file on worker threads, joined in order here.

#include "scrivel/convert/conversion_parts.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "scrivel/convert/conversion_run.h"
#include "scrivel/convert/line_transforms.h"
#include "scrivel/convert/piece_loop.h"
#include "scrivel/convert/progress_display.h"
#include "scrivel/platform/dos_file.h"
#include "scrivel/platform/worker_threads.h"

namespace scrivel {

namespace {

/// Bytes of a part, before it is moved to the next line end.
constexpr int64_t kPartBytes = int64_t{128} * 1024;
/// The next line end a part ends at is looked for this far.
constexpr int64_t kBoundarySearch = int64_t{4} * 1024;
/// A file is converted in parts from this size on.
constexpr int64_t kSmallestParted = 16 * kPartBytes;
/// The end of the file this thread always converts itself: whatever the
/// reader does at the end of the file happens here.
constexpr int64_t kTail = 2 * kBoundarySearch;
constexpr int kMostWorkers = 6;
/// A part's output goes to the output's buffer in slices of this size.
constexpr size_t kOutputSlice = size_t{64} * 1024;
/// Parts converted ahead of the one written, besides one per worker.
constexpr int kPartsAhead = 2;

constexpr char kCr = 13;
constexpr char kLf = 10;

bool isLineEndByte(char c) {
  return c == kCr || c == kLf;
}

/// Where a part starts or ends: right after a line end that no line end
/// byte comes before (x LF or x CR LF), so that the reader's cut there does
/// not depend on the bytes before it.
struct Boundary {
  int64_t at = -1;       ///< -1: none within the search
  int64_t lineEnd = -1;  ///< where the line end before it starts
};

/// The first boundary at or after from (the file's start is one).
Boundary boundaryFrom(int descriptor, int64_t from, int64_t fileSize, std::string& bytes) {
  if (from == 0) return {0, -1};
  const int64_t first = from - 3;
  const int64_t count = std::min(kBoundarySearch + 3, fileSize - first);
  bytes.resize(static_cast<size_t>(std::max<int64_t>(count, 0)));
  bool failed = false;
  const size_t got = platform::readInputAt(descriptor, first, bytes.data(), bytes.size(), failed);
  if (failed) return {};
  for (size_t i = 3; i < got; ++i) {
    if (bytes[i - 1] != kLf) continue;
    if (!isLineEndByte(bytes[i - 2]))
      return {first + static_cast<int64_t>(i), first + static_cast<int64_t>(i) - 1};
    if (bytes[i - 2] == kCr && !isLineEndByte(bytes[i - 3]))
      return {first + static_cast<int64_t>(i), first + static_cast<int64_t>(i) - 2};
  }
  return {};
}

/// One part: where it lies, what it gave.
struct Part {
  bool done = false;
  bool taken = false;  ///< converted whole; else this thread converts from start on
  Boundary start;
  Boundary end;
  int kind = 0;  ///< the overall EolKind of its line ends
  int64_t lines = 0;
  int64_t changed = 0;
  int64_t zapped = 0;
  std::string output;
  /// Every line's mark, when status lines are drawn: a status line due at
  /// one of them is drawn from it.
  std::vector<LineMark> marks;
  /// Signalled when the part is done and when its slot is free again: only
  /// the thread waiting for this slot wakes.
  std::condition_variable signal;
};

/// What the workers and this thread share.
struct PartsShared {
  std::mutex lock;
  std::unique_ptr<Part[]> slots;
  int64_t slotCount = 0;
  int64_t partCount = 0;
  int64_t written = 0;  ///< parts written out (their slots are free again)
  std::atomic<int64_t> nextPart{0};
  std::atomic<bool> stop{false};
  int descriptor = -1;
  int64_t fileSize = 0;
  /// The file's leading byte-order mark goes: only the first part starts the file.
  bool removeByteOrderMark = false;
  bool markLines = false;  ///< the parts keep their lines' marks
};

/// A worker's own conversion records, made from those of the run.
std::unique_ptr<ConversionRun> workerRun(const ConversionRun& conversion) {
  auto run = std::make_unique<ConversionRun>();
  run->options = conversion.options;
  // Nothing is shown from a worker.
  run->options.statusQuiet = true;
  run->lookup = conversion.lookup;
  run->reader.silent = true;
  buildLinePlan(*run);
  return run;
}

/// Converts part number index into part through the one loop.
void convertPart(PartsShared& shared, ConversionRun& run, int64_t index, Part& part) {
  std::string search;
  part.start = boundaryFrom(shared.descriptor, index * kPartBytes, shared.fileSize, search);
  part.end = boundaryFrom(shared.descriptor, (index + 1) * kPartBytes, shared.fileSize, search);
  part.taken = false;
  part.output.clear();
  part.marks.clear();
  // Room for the part and some tabs, taken once: the slot keeps it.
  part.output.reserve(static_cast<size_t>(kPartBytes + kPartBytes / 4));
  if (part.start.at < 0 || part.end.at < 0) return;
  const int64_t length = part.end.at - part.start.at;
  run.window.startPart(shared.descriptor, part.start.at, length);
  run.reader.fileSize = length;
  run.file.linesProcessed = 0;
  run.file.changedLines = 0;
  run.file.zappedLines = 0;
  run.lines.line = LineState{};
  run.lines.heldOutput = &part.output;
  run.options.removeByteOrderMark = shared.removeByteOrderMark && part.start.at == 0;
  ReaderSteps steps(run.window, run.reader, 0, run.options.wholeLines,
                    run.lines.plan.marksAndLineEnds);
  bool grewTooLong = false;
  const PieceResult result = convertPieces(
      run, steps, PieceLimits{false, kPassedLineLimit, shared.markLines ? &part.marks : nullptr},
      grewTooLong);
  run.lines.heldOutput = nullptr;
  part.taken = result.end == PieceEnd::kFileEnd && !grewTooLong && !steps.cutInsideLine() &&
               !run.window.failed() && steps.position() == length;
  part.kind = result.kind;
  part.lines = run.file.linesProcessed;
  part.changed = run.file.changedLines;
  part.zapped = run.file.zappedLines;
}

/// A worker: the next part not taken yet, once its slot is free, until
/// the parts run out or this thread stops them.
void runWorker(PartsShared& shared, ConversionRun& run) {
  for (;;) {
    const int64_t index = shared.nextPart.fetch_add(1);
    if (index >= shared.partCount) return;
    Part* part = &shared.slots[index % shared.slotCount];
    {
      std::unique_lock<std::mutex> held(shared.lock);
      part->signal.wait(held,
                        [&] { return shared.stop || index - shared.written < shared.slotCount; });
      if (shared.stop) return;
    }
    try {
      convertPart(shared, run, index, *part);
    } catch (const std::exception&) {
      // Out of memory, most likely: this thread converts the file from
      // this part on, with the memory it holds already.
      part->taken = false;
    }
    {
      const std::lock_guard<std::mutex> held(shared.lock);
      part->done = true;
    }
    part->signal.notify_all();
  }
}

/// True when the parts would convert the file as this thread does and
/// show the same: the reader's cuts are lines, and what the screen shows
/// while the file runs is worked out from offsets and the lines' marks.
bool partsApply(const ConversionRun& conversion, int64_t fileSize) {
  const ConvertOptions& s = conversion.options;
  return fileSize >= kSmallestParted && s.inRecordLength == 0 && s.reportFile.empty();
}

/// Stops the workers and waits for them.
void stopWorkers(PartsShared& shared, std::vector<std::thread>& workers) {
  {
    const std::lock_guard<std::mutex> held(shared.lock);
    shared.stop = true;
  }
  for (int64_t k = 0; k < shared.slotCount; ++k) shared.slots[k].signal.notify_all();
  for (std::thread& worker : workers) worker.join();
}

/// A part's output through the output's buffer, so that its blocks are
/// written as every other block is (behind the conversion where they can
/// be), rather than straight out as one large write.
void writeInSlices(std::string_view output) {
  while (!output.empty()) {
    const std::string_view slice = output.substr(0, kOutputSlice);
    platform::writeBytes(platform::kOutputFile, slice);
    output.remove_prefix(slice.size());
  }
}

/// Passes the reader over a part and draws the status lines due in it, each
/// after the refills the reader makes before that line is counted, from
/// the counts its mark holds, as this thread's loop would have.
void passPart(ConversionRun& conversion, ReaderSteps& steps, const Part& part) {
  FileRunState& file = conversion.file;
  const int64_t interval = conversion.options.statusInterval;
  if (!part.marks.empty() && interval > 0) {
    const int64_t lines = file.linesProcessed;
    const int64_t changed = file.changedLines;
    const int64_t zapped = file.zappedLines;
    const auto count = static_cast<int64_t>(part.marks.size());
    // The first line of the part whose number is a multiple of interval.
    for (int64_t k = (interval - (lines + 1) % interval) % interval; k < count; k += interval) {
      const LineMark& mark = part.marks[static_cast<size_t>(k)];
      steps.passLines(part.start.at + mark.end, part.start.at + mark.lineEnd, 0);
      file.linesProcessed = lines + k + 1;
      file.changedLines = changed + mark.changed;
      file.zappedLines = zapped + mark.zapped;
      showStatusIfDue(conversion);
    }
    file.linesProcessed = lines;
    file.changedLines = changed;
    file.zappedLines = zapped;
  }
  file.linesProcessed += part.lines;
  file.changedLines += part.changed;
  file.zappedLines += part.zapped;
  steps.passLines(part.end.at, part.end.lineEnd, part.kind);
}

/// Joins the parts in their order: written, counted, the reader passed
/// over them. Stops at the first part given back.
PartsEnd joinParts(ConversionRun& conversion, ReaderSteps& steps, PartsShared& shared) {
  for (int64_t index = 0; index < shared.partCount; ++index) {
    Part& part = shared.slots[index % shared.slotCount];
    {
      std::unique_lock<std::mutex> held(shared.lock);
      part.signal.wait(held, [&] { return part.done; });
    }
    if (!part.taken) return PartsEnd::kGoOn;
    writeInSlices(part.output);
    passPart(conversion, steps, part);
    conversion.reader.overallKind = steps.overallKind();
    {
      const std::lock_guard<std::mutex> held(shared.lock);
      part.done = false;
      shared.written = index + 1;
    }
    part.signal.notify_all();
    if (pollForEscape(conversion.reader)) return PartsEnd::kEscape;
  }
  return PartsEnd::kGoOn;
}

}  // namespace

PartsEnd convertInParts(ConversionRun& conversion, ReaderSteps& steps) {
  const int64_t fileSize = conversion.reader.fileSize;
  if (!partsApply(conversion, fileSize)) return PartsEnd::kGoOn;
  const int workerCount = std::min(platform::processorsAvailable(), kMostWorkers);
  if (workerCount < 2) return PartsEnd::kGoOn;
  const int descriptor = platform::positionalInput(platform::kInputFile);
  if (descriptor < 0) return PartsEnd::kGoOn;

  PartsShared shared;
  shared.descriptor = descriptor;
  shared.fileSize = fileSize;
  shared.removeByteOrderMark = conversion.options.removeByteOrderMark;
  shared.markLines = statusLinesDrawn(conversion);
  shared.partCount = (fileSize - kTail) / kPartBytes;
  shared.slotCount = workerCount + kPartsAhead;
  shared.slots = std::make_unique<Part[]>(static_cast<size_t>(shared.slotCount));
  std::vector<std::unique_ptr<ConversionRun>> runs;
  std::vector<std::thread> workers;
  try {
    for (int k = 0; k < workerCount; ++k) {
      runs.push_back(workerRun(conversion));
      workers.push_back(platform::startQuietThread(
          [&shared, run = runs.back().get()] { runWorker(shared, *run); }));
    }
  } catch (const std::exception&) {
    // No more threads or memory: those started do the work.
  }
  if (workers.empty()) return PartsEnd::kGoOn;
  const PartsEnd end = joinParts(conversion, steps, shared);
  stopWorkers(shared, workers);
  if (end == PartsEnd::kGoOn) steps.holdPending();
  return end;
}

}  // namespace scrivel
