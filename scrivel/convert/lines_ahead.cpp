// Lines converted ahead of the reader. The input from where the reader
// stands is cut into chunks (of 128 KB, smaller while the lines grow much
// in the output); a worker reads a chunk with the bytes just before it,
// so that it finds the last LF before the chunk (its stretch starts after
// it) and the last LF in the chunk (its stretch ends after it). After an
// LF a line always starts, whatever came before. The output of a stretch
// has a room of its own (160 KB), and so have the notes its lines leave
// for the status lines (8,192 lines): the lines that do not fit are
// converted on the main thread once the ones before them are taken.
// The main thread takes the stretches in order. A stretch whose start is
// not where the reader's lines have got to is not used (a long line of the
// reader's ran past it); the reader's path takes the lines up to the next
// stretch that fits.
//
// What the reader does between lines is worked out from the lines: it
// reads the file in blocks of kRefillBlock, each refill made when a line's
// line end plus three bytes reaches what was read, and each shows the
// percentage; it polls for Escape by its countdown of pieces; on a screen
// it records a status line after every line whose count is a multiple of
// the interval, from the counts the workers note for each line, and draws
// it after the output before it. The lines converted ahead are never long
// enough to meet its other limits (the cut at a blank, the limit for a
// line without a line end); where a refill could meet the cut at a blank,
// the reader's path takes over.

#include "scrivel/convert/lines_ahead.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "scrivel/convert/block_loop.h"
#include "scrivel/convert/conversion_run.h"
#include "scrivel/convert/line_transforms.h"
#include "scrivel/platform/console.h"
#include "scrivel/platform/dos_file.h"
#include "scrivel/platform/worker_threads.h"

namespace scrivel {

namespace {

// Readable bytes after the text, for the block loop's scan.
constexpr size_t kReadSlack = 256;

LinesAheadTuning& tuning() {
  static LinesAheadTuning values;
  return values;
}
// Worker threads at most.
constexpr int kMostWorkers = 4;
// Times the chunks are halved at most, while the lines grow.
constexpr int kMostHalvings = 3;
// Output bytes handed to the output file at once.
constexpr size_t kWritePiece = size_t{64} * 1024;

/// Copies count bytes with stores that bypass the caches (both buffers
/// from new[], aligned to 16 bytes).
void copyPastCaches(char* to, const char* from, size_t count) {
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 64 <= count; i += 64) {
    const auto* f = reinterpret_cast<const __m128i*>(from + i);
    auto* t = reinterpret_cast<__m128i*>(to + i);
    const __m128i a = _mm_load_si128(f);
    const __m128i b = _mm_load_si128(f + 1);
    const __m128i c = _mm_load_si128(f + 2);
    const __m128i d = _mm_load_si128(f + 3);
    _mm_stream_si128(t, a);
    _mm_stream_si128(t + 1, b);
    _mm_stream_si128(t + 2, c);
    _mm_stream_si128(t + 3, d);
  }
  _mm_sfence();
#endif
  std::memcpy(to + i, from + i, count - i);
}

/// The output room of a stretch: the tuning's, or room for the longest
/// line converted ahead where the output's line end is long.
size_t stretchOutputRoom(const LineSettings& settings) {
  return std::max(tuning().outputBytes, aheadOutputRoom(settings, kAheadLineLimit + 8));
}

/// The lines of a stretch that keep notes: the tuning's, one at least.
size_t stretchNoteRoom() {
  return std::max<size_t>(1, tuning().noteLines);
}

/// One chunk's stretch and its converted lines.
struct Slot {
  std::unique_ptr<unsigned char[]> in;
  std::unique_ptr<char[]> out;
  std::vector<RefillMark> marks;
  /// A note per line, while status lines are drawn (else none).
  std::unique_ptr<AheadLineNote[]> notes;
  int64_t chunk = -1;      ///< the chunk whose result this holds (under the lock)
  int64_t chunkStart = 0;  ///< the chunk's bytes, as offsets of the file
  int64_t chunkEnd = 0;
  bool valid = false;  ///< false: the stretch could not be found or read
  int64_t start = 0;   ///< the stretch, as offsets of the file
  int64_t end = 0;
  const unsigned char* text = nullptr;
  AheadLines lines;
};

/// The worker threads and the chunks in flight.
class AheadWorkers {
 public:
  AheadWorkers(const LineSettings& settings, int descriptor, int64_t from, int64_t fileSize,
               int workers, bool lineNotes)
      : settings_(settings),
        descriptor_(descriptor),
        from_(from),
        fileSize_(fileSize),
        chunkBytes_(static_cast<int64_t>(tuning().chunkBytes)),
        lookBack_(static_cast<int64_t>(tuning().lookBack)),
        readRoom_(tuning().chunkBytes + tuning().lookBack),
        outRoom_(stretchOutputRoom(settings)),
        noteRoom_(lineNotes ? stretchNoteRoom() : 0) {
    nextStart_ = from;
    slots_.resize(static_cast<size_t>(workers) + 2);
    for (Slot& slot : slots_) {
      // Not cleared: the pages are touched only as far as they are used.
      slot.in.reset(new unsigned char[readRoom_ + kReadSlack]);
      std::memset(slot.in.get() + readRoom_, 0, kReadSlack);
      slot.out.reset(new char[outRoom_]);
      slot.marks.resize(readRoom_ / kRefillBlock + 8);
      // Not cleared either.
      if (lineNotes) slot.notes.reset(new AheadLineNote[noteRoom_]);
    }
    allowed_ = static_cast<int64_t>(slots_.size());
    // Each worker's own output buffer (see fill), made here: a worker
    // allocates nothing.
    own_.resize(static_cast<size_t>(workers));
    for (auto& buffer : own_) buffer.reset(new char[outRoom_]);
    threads_.reserve(own_.size());
    // As many workers as can be started; none throws, and the caller
    // converts on its own thread.
    try {
      for (auto& buffer : own_) {
        char* const own = buffer.get();
        threads_.push_back(platform::startQuietThread([this, own] { run(own); }));
      }
    } catch (const std::system_error&) {
      if (threads_.empty()) throw;
    } catch (const std::bad_alloc&) {
      if (threads_.empty()) throw;
    }
  }

  AheadWorkers(const AheadWorkers&) = delete;
  AheadWorkers& operator=(const AheadWorkers&) = delete;

  ~AheadWorkers() {
    {
      const std::lock_guard<std::mutex> held(lock_);
      stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  size_t outRoom() const { return outRoom_; }
  size_t noteRoom() const { return noteRoom_; }

  /// The slot of chunk (the next one taken), once its result is in; null
  /// when the chunks before it reach the end of the file.
  Slot* wait(int64_t chunk) {
    Slot& slot = slots_[static_cast<size_t>(chunk) % slots_.size()];
    std::unique_lock<std::mutex> held(lock_);
    done_.wait(held,
               [&] { return slot.chunk == chunk || (chunk >= next_ && nextStart_ >= fileSize_); });
    return slot.chunk == chunk ? &slot : nullptr;
  }

  /// The chunk is taken: its slot may hold a later one.
  void release(int64_t chunk) {
    {
      const std::lock_guard<std::mutex> held(lock_);
      allowed_ = chunk + 1 + static_cast<int64_t>(slots_.size());
    }
    work_.notify_one();
  }

 private:
  void run(char* own) {
    for (;;) {
      int64_t chunk = 0;
      {
        std::unique_lock<std::mutex> held(lock_);
        work_.wait(held, [&] { return stopping_ || (next_ < allowed_ && nextStart_ < fileSize_); });
        if (stopping_) return;
        chunk = next_++;
        // The slot is free: its last chunk was released.
        Slot& slot = slots_[static_cast<size_t>(chunk) % slots_.size()];
        slot.chunkStart = nextStart_;
        slot.chunkEnd =
            std::min(nextStart_ + std::max<int64_t>(1, chunkBytes_ >> shift_), fileSize_);
        nextStart_ = slot.chunkEnd;
      }
      Slot& slot = slots_[static_cast<size_t>(chunk) % slots_.size()];
      fill(slot, own);
      {
        const std::lock_guard<std::mutex> held(lock_);
        resize(slot);
        slot.chunk = chunk;
      }
      done_.notify_all();
    }
  }

  /// The size of the chunks taken next, by how the stretch came out (under
  /// the lock): halved while a stretch's output or its notes fill their
  /// room, so that lines that grow (tabs) or are short keep all workers
  /// busy within the same rooms; doubled again, up to chunkBytes, while
  /// twice the output and twice the notes would fit.
  void resize(const Slot& slot) {
    if (!slot.valid) return;
    if (slot.lines.full) {
      shift_ = std::min(shift_ + 1, kMostHalvings);
    } else if (shift_ > 0 && slot.lines.written * 2 <= outRoom_ - outRoom_ / 8 &&
               (noteRoom_ == 0 ||
                static_cast<size_t>(slot.lines.lines) * 2 <= noteRoom_ - noteRoom_ / 8)) {
      --shift_;
    }
  }

  /// Reads the chunk with the bytes before it, finds its stretch and
  /// converts the stretch's lines.
  void fill(Slot& slot, char* own) const {
    slot.valid = false;
    const int64_t chunkStart = slot.chunkStart;
    const int64_t chunkEnd = slot.chunkEnd;
    // The first chunk starts where the reader stands, at a line start.
    const int64_t readFrom = chunkStart == from_ ? from_ : std::max(from_, chunkStart - lookBack_);
    const auto wanted = static_cast<size_t>(chunkEnd - readFrom);
    bool failed = false;
    char* const in = reinterpret_cast<char*>(slot.in.get());
    const size_t got = platform::readInputAt(descriptor_, readFrom, in, wanted, failed);
    // An error or a file that shrank: the reader's path meets it itself.
    if (failed || got != wanted) return;
    size_t first = 0;
    if (chunkStart != from_) {
      const void* lf = memrchr(in, '\n', static_cast<size_t>(chunkStart - readFrom));
      if (lf == nullptr) return;
      first = static_cast<size_t>(static_cast<const char*>(lf) - in) + 1;
    }
    const void* lastLf = memrchr(in + first, '\n', got - first);
    const size_t last =
        lastLf == nullptr ? first : static_cast<size_t>(static_cast<const char*>(lastLf) - in) + 1;
    slot.start = readFrom + static_cast<int64_t>(first);
    slot.end = readFrom + static_cast<int64_t>(last);
    slot.text = slot.in.get() + first;
    // Converted into the worker's own buffer, which stays in its cache,
    // then copied past the caches into the slot: the main thread reads the
    // slot, and a worker storing into lines another processor holds would
    // wait for each of them.
    slot.lines =
        convertAhead(settings_, slot.text, last - first, slot.start, own, outRoom_, INT64_MAX,
                     slot.marks.data(), slot.marks.size(), slot.notes.get(), noteRoom_);
    copyPastCaches(slot.out.get(), own, slot.lines.written);
    slot.valid = true;
  }

  const LineSettings& settings_;
  const int descriptor_;
  const int64_t from_;
  const int64_t fileSize_;
  const int64_t chunkBytes_;
  const int64_t lookBack_;
  const size_t readRoom_;
  const size_t outRoom_;
  const size_t noteRoom_;  ///< 0: no notes kept
  std::vector<Slot> slots_;
  std::vector<std::unique_ptr<char[]>> own_;
  std::vector<std::thread> threads_;
  std::mutex lock_;
  std::condition_variable work_;
  std::condition_variable done_;
  int64_t next_ = 0;       ///< the next chunk a worker takes
  int64_t nextStart_ = 0;  ///< where it starts in the file
  int shift_ = 0;          ///< its size: chunkBytes halved this many times
  int64_t allowed_ = 0;    ///< chunks before this one may be taken
  bool stopping_ = false;
};

/// Where the reader stands: in the reader itself (live), or, while lines
/// are taken ahead of it, in window.
struct Standing {
  ReaderWindow window;
  bool live = true;
};

int64_t lineStartOf(const ConversionRun& conversion, const Standing& at) {
  return at.live ? readerWindow(conversion.reader).lineStart : at.window.lineStart;
}

/// Puts the reader where the lines taken ahead have left it: its pending
/// text read again from the file, which is then read on after it.
void goLive(ConversionRun& conversion, Standing& at) {
  if (at.live) return;
  ReaderState& reader = conversion.reader;
  ReaderWindow window = at.window;
  const auto held = static_cast<size_t>(window.readTo - window.heldFrom);
  if (reader.buffer.size() < held) reader.buffer.resize(held);
  platform::repositionInput(platform::kInputFile, window.heldFrom);
  const size_t got = platform::readInto(platform::kInputFile, reader.buffer.data(), held);
  // A file that shrank meanwhile ends where its data ends.
  if (got < held) {
    window.readTo = window.heldFrom + static_cast<int64_t>(got);
    window.readEnd = window.readTo;
    window.lineStart = std::min(window.lineStart, window.readTo);
  }
  placeReader(reader, window, reader.buffer.data());
  at.live = true;
}

/// The reader's path until it stands at stopAt or beyond; how the file
/// ended when it ends first.
std::optional<PieceResult> readerUntil(ConversionRun& conversion, Standing& at, bool& grewTooLong,
                                       int64_t stopAt) {
  goLive(conversion, at);
  return convertUntil(conversion, true, grewTooLong, stopAt);
}

void writeOutput(const char* data, size_t count) {
  while (count > 0) {
    const size_t piece = std::min(count, kWritePiece);
    platform::writeBytes(platform::kOutputFile, std::string_view(data, piece));
    data += piece;
    count -= piece;
  }
}

/// The output of a stretch, handed on in order.
struct StretchOutput {
  const char* data = nullptr;
  size_t written = 0;  ///< bytes handed on

  /// Hands on the bytes before end.
  void upTo(size_t end) {
    if (end <= written) return;
    writeOutput(data + written, end - written);
    written = end;
  }
};

/// The status lines due among the lines of a stretch, from the lines'
/// notes: each recorded and drawn as the reader's path does it after its
/// line, with the output of the lines before it handed on first.
class StatusReplay {
 public:
  StatusReplay(ConversionRun& conversion, const AheadLineNote* notes)
      : conversion_(conversion), notes_(notes) {
    if (notes == nullptr) return;
    const FileRunState& run = conversion.file;
    interval_ = conversion.options.statusInterval;
    before_ = {run.linesProcessed, run.changedLines, run.zappedLines};
    next_ = interval_ - run.linesProcessed % interval_;
  }

  bool noted() const { return notes_ != nullptr; }
  /// Lines of the stretch taken when the next status line is due.
  int64_t next() const { return next_; }
  /// Where the output of the stretch's first lines ends.
  size_t outputAfter(int64_t lines) const {
    return lines == 0 ? 0 : notes_[lines - 1] & kNoteOutputEnd;
  }

  /// The status line due now that next() lines are taken.
  void show(StretchOutput& output) {
    for (; counted_ < next_; ++counted_) {
      const AheadLineNote note = notes_[counted_];
      changed_ += (note & kNoteChanged) != 0 ? 1 : 0;
      zapped_ += (note & kNoteZapped) != 0 ? 1 : 0;
    }
    const StatusCounts counts{before_.lines + next_, before_.changed + changed_,
                              before_.zapped + zapped_};
    std::chrono::steady_clock::time_point now;
    if (recordDueStatus(conversion_, counts, now)) {
      output.upTo(outputAfter(next_));
      drawDueStatus(conversion_, now);
    }
    next_ += interval_;
  }

 private:
  ConversionRun& conversion_;
  const AheadLineNote* notes_;
  int64_t interval_ = 0;
  StatusCounts before_;
  int64_t next_ = INT64_MAX;  ///< none without notes
  int64_t counted_ = 0;       ///< lines whose notes are added up
  int64_t changed_ = 0;
  int64_t zapped_ = 0;
};

enum class Applied {
  kWhole,   ///< every line of the stretch is taken
  kReader,  ///< the next line is the reader's
  kEscape,  ///< Escape was pressed before a line; the message is shown
};

/// Takes the lines of the slot's stretch, which starts where the reader's
/// lines have got to: the Escape polling and the refills the reader would
/// have made meanwhile, in the order of the lines, the output and the
/// counts.
Applied takeStretch(ConversionRun& conversion, const LineSettings& settings, Slot& slot,
                    size_t outRoom, Standing& at) {
  ReaderState& reader = conversion.reader;
  const AheadLines& got = slot.lines;
  const int64_t count = got.lines;
  const int64_t fileSize = at.window.readEnd;
  int64_t readTo = at.window.readTo;
  int64_t heldFrom = at.window.heldFrom;
  int countdown = reader.piecesUntilClockCheck;
  bool polled = reader.polledForNextPiece;
  StretchOutput output{slot.out.get()};
  StatusReplay status(conversion, slot.notes.get());
  size_t markIndex = 0;
  int64_t stopLine = count;
  bool escape = false;
  int64_t line = 0;
  for (;;) {
    // The next line polled for Escape (escapeBeforePiece's countdown), and
    // the next one noted for a refill.
    const int64_t poll = line + (polled ? 1 : 0) + (countdown > 1 ? countdown - 1 : 0);
    const int64_t noted = markIndex < got.markCount ? slot.marks[markIndex].line : count;
    const int64_t next = std::min({poll, noted, count, status.next()});
    if (next > line) {
      if (polled) {
        polled = false;
        ++line;
      }
      countdown -= static_cast<int>(next - line);
      line = next;
    }
    // The status line due after the line before comes before this line's
    // polling and refill.
    if (line == status.next()) status.show(output);
    if (line == count) break;
    if (line == poll) {
      // The output before the line is handed on before a key is taken in
      // (or the Escape message shown), as on the reader's path.
      if (status.noted()) output.upTo(status.outputAfter(line));
      reader.piecesUntilClockCheck = countdown;
      const bool pressed = pollBeforePiece(reader);
      countdown = reader.piecesUntilClockCheck;
      polled = true;
      if (pressed) {
        stopLine = line;
        escape = true;
        break;
      }
    }
    if (line == noted) {
      const RefillMark& mark = slot.marks[markIndex];
      if (readTo <= mark.mark && readTo < fileSize) {
        // The reader refills before this line. Pending text held from far
        // back may be cut at a blank there: the reader's own path.
        if (readTo - heldFrom > kBlankCutLength) {
          stopLine = line;
          break;
        }
        output.upTo(mark.outputAt);
        showRefillPercentage(reader, readTo);
        heldFrom = mark.lineStart;
        readTo = std::min<int64_t>(readTo + kRefillBlock, fileSize);
      }
      ++markIndex;
    }
    // The line is taken: its polling is done.
    if (polled) {
      polled = false;
    } else {
      --countdown;
    }
    ++line;
  }
  reader.piecesUntilClockCheck = countdown;
  reader.polledForNextPiece = polled;

  AheadLines taken = got;
  if (stopLine < count) {
    // The lines before stopLine again, for their output and counts.
    taken =
        convertAhead(settings, slot.text, static_cast<size_t>(slot.end - slot.start), slot.start,
                     slot.out.get(), outRoom, stopLine, slot.marks.data(), slot.marks.size());
  }
  output.upTo(taken.written);
  FileRunState& run = conversion.file;
  run.linesProcessed += taken.lines;
  run.changedLines += taken.changedLines;
  run.zappedLines += taken.zappedLines;
  if (taken.lines > 0) {
    const int kind = taken.overallKind;
    reader.overallKind = reader.overallKind == 0 || reader.overallKind == kind ? kind : kEolVaries;
    reader.pieceKind = taken.pieceKind;
  }
  at.window.lineStart = slot.start + static_cast<int64_t>(taken.consumed);
  at.window.heldFrom = heldFrom;
  at.window.readTo = readTo;
  if (escape) return Applied::kEscape;
  return at.window.lineStart == slot.end ? Applied::kWhole : Applied::kReader;
}

/// The rest of a stretch whose output or notes filled their room, once the
/// lines converted are taken (the reader stands at lineStart): its next
/// lines converted here into the slot's buffers, written out and drawn
/// from by now. False when the lines left are not for the lines ahead.
bool convertRest(const LineSettings& settings, Slot& slot, const AheadWorkers& rooms,
                 int64_t lineStart) {
  if (!slot.lines.full || lineStart != slot.start + static_cast<int64_t>(slot.lines.consumed))
    return false;
  slot.text += slot.lines.consumed;
  slot.start = lineStart;
  slot.lines =
      convertAhead(settings, slot.text, static_cast<size_t>(slot.end - slot.start), slot.start,
                   slot.out.get(), rooms.outRoom(), INT64_MAX, slot.marks.data(), slot.marks.size(),
                   slot.notes.get(), rooms.noteRoom());
  return slot.lines.lines > 0;
}

int workerCount() {
  if (tuning().workers > 0) return tuning().workers;
  return std::min(kMostWorkers, platform::processorsAvailable() - 1);
}

}  // namespace

void setLinesAheadTuning(const LinesAheadTuning& values) {
  tuning() = values;
}

bool linesAheadApply(const ConversionRun& conversion) {
  const ReaderState& reader = conversion.reader;
  return reader.fileSize >= tuning().smallestInput &&
         platform::processorsAvailable() >= tuning().fewestProcessors &&
         platform::positionalInput(platform::kInputFile) >= 0;
}

PieceResult convertWithLinesAhead(ConversionRun& conversion, bool& grewTooLong) {
  LineSettings settings;
  lineSettingsFor(conversion, settings);
  // Status lines between lines: each line converted ahead leaves a note of
  // its counts and where its output ends.
  const bool lineNotes = statusLinesDrawn(conversion);
  if (lineNotes &&
      aheadOutputRoom(settings, tuning().chunkBytes + tuning().lookBack) > size_t{kNoteOutputEnd})
    return *convertUntil(conversion, true, grewTooLong, INT64_MAX);
  // Without the memory for the chunks in flight or a thread to convert
  // them, the reader's path converts every line.
  std::optional<AheadWorkers> started;
  try {
    started.emplace(settings, platform::positionalInput(platform::kInputFile),
                    readerWindow(conversion.reader).lineStart, conversion.reader.fileSize,
                    workerCount(), lineNotes);
  } catch (const std::bad_alloc&) {
  } catch (const std::system_error&) {
  }
  if (!started) return *convertUntil(conversion, true, grewTooLong, INT64_MAX);
  AheadWorkers& workers = *started;
  Standing at;
  for (int64_t chunk = 0;; ++chunk) {
    Slot* const taken = workers.wait(chunk);
    if (taken == nullptr) break;
    Slot& slot = *taken;
    if (slot.valid) {
      if (lineStartOf(conversion, at) < slot.start) {
        if (const auto end = readerUntil(conversion, at, grewTooLong, slot.start)) return *end;
      }
      if (lineStartOf(conversion, at) == slot.start) {
        if (at.live) {
          at.window = readerWindow(conversion.reader);
          at.live = false;
        }
        Applied applied = takeStretch(conversion, settings, slot, workers.outRoom(), at);
        while (applied == Applied::kReader &&
               convertRest(settings, slot, workers, at.window.lineStart)) {
          applied = takeStretch(conversion, settings, slot, workers.outRoom(), at);
        }
        if (applied == Applied::kEscape) return {PieceEnd::kEscape, 0};
        if (applied == Applied::kReader) {
          if (const auto end = readerUntil(conversion, at, grewTooLong, slot.end)) return *end;
        }
      }
    }
    workers.release(chunk);
  }
  goLive(conversion, at);
  return *convertUntil(conversion, true, grewTooLong, INT64_MAX);
}

}  // namespace scrivel
