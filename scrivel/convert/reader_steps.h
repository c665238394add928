#pragma once
// Where the pieces of a file are cut, and what happens between them, as
// offsets of the file. The cuts are those of a reader that keeps a pending
// text of at most 24000 bytes, refilled from the file in blocks of at most
// 6000: lines end at CR LF, CR, LF or CR CR LF, a pending text of more than
// 12000 bytes without a line end is cut at its last blank, and one of 24000
// stops the file; or records of a fixed length. Each refill shows the
// percentage of the file read. The bytes themselves are those of an
// InputWindow, which holds far more than the pending text: the refills are
// worked out from the offsets, not made.

#include <bit>
#include <cstdint>
#include <string_view>

#include "scrivel/convert/convert_options.h"
#include "scrivel/convert/input_window.h"
#include "scrivel/convert/progress_display.h"
#include "scrivel/convert/work_bytes.h"

namespace scrivel {

/// Bytes one refill reads at most: the file is read in blocks at offsets
/// that are multiples of it.
constexpr int kRefillBlock = 6000;
/// Pending text longer than this is cut at a blank when no line end comes.
constexpr int kBlankCutLength = 12000;
/// Pending text this long without a line end stops the file.
constexpr int kPendingLimit = 24000;
/// Lines shorter than this are cut at their line end whatever the refills
/// around them: no pending text of theirs reaches the blank cut.
constexpr int64_t kPassedLineLimit = 4096;
/// A line of any length is handed out in parts of this many bytes.
constexpr int64_t kLinePart = int64_t{64} * 1024;

/// How the cut of the next piece ended.
enum class PieceEnd {
  kPiece,      ///< a piece was cut
  kFileEnd,    ///< the file is done; kind is its overall EolKind (0: no line end met)
  kEscape,     ///< Escape was pressed; the message is shown
  kNoLineEnd,  ///< no line end within 24000 bytes; the warning is shown
};

struct PieceResult {
  PieceEnd end = PieceEnd::kPiece;
  int kind = 0;
  bool operator==(const PieceResult&) const = default;
};

/// A piece: bytes of the window, and whether they end their line (false
/// for a part of a line of any length that goes on).
struct Piece {
  std::string_view text;
  bool lineEnds = true;
  /// Index of the first byte that may need work, when the scan that cut
  /// the piece found it (text.size(): none); kUnknownWork when it did not.
  size_t firstWork = kUnknownWork;
  static constexpr size_t kUnknownWork = ~size_t{0};
  /// The file's last line, which has no line end.
  bool lineEndMissing = false;
};

/// A line the pending text holds whole with its line end and the three
/// bytes after it, so that no refill comes before it (see ReaderSteps).
struct HeldLine {
  int64_t from = 0;        ///< its first byte
  int64_t lineEnd = 0;     ///< where its line end starts
  int64_t next = 0;        ///< just after its line end
  int64_t firstWork = -1;  ///< the first byte before lineEnd that may need work (-1: none)
  int kind = 0;            ///< the EolKind of its line end
};

/// The kind of the line end at, with after bytes read behind it, and how
/// many bytes it takes.
inline int lineEndKind(const char* at, int64_t after, int& consumed) {
  constexpr char kCr = 13;
  constexpr char kLf = 10;
  consumed = 1;
  if (at[0] != kCr) return kEolLf;
  if (after == 0) return kEolCr;
  if (at[1] == kLf) {
    consumed = 2;
    return kEolCrLf;
  }
  if (at[1] == kCr) {
    consumed = (after >= 2 && at[2] == kLf) ? 3 : 2;
    return kEolCrCrLf;
  }
  return kEolCr;
}

class ReaderSteps {
 public:
  /// The file from its start. recordLength: 0 lines, else records of its
  /// absolute value; wholeLines: lines of any length pass whole, in parts,
  /// with every byte (a 26 before a line end too: only one at the very
  /// end of the file is dropped).
  /// lineEndsAndWork: the bytes that need work and CR and LF, for a scan
  /// that finds the line end and the first of them together.
  ReaderSteps(InputWindow& window, ReaderState& display, int recordLength, bool wholeLines,
              const WorkBytes& lineEndsAndWork);

  /// Cuts the next piece, with the refills (and their percentage display)
  /// the reader makes before it; or says how the file ends.
  PieceResult next(Piece& piece) {
    if (cutHeldLine(piece)) return {};
    return nextAfterSteps(piece);
  }

  /// The common case, for a loop that takes whole lines without a piece:
  /// the lines the pending text holds whole (see HeldLine) from position()
  /// on, each handed to take in turn, at most most of them. The reader
  /// goes on after each line take accepts (returns true for); the first
  /// one it refuses, or the first that is not held whole, ends the walk,
  /// for next() to cut. Gives the lines taken.
  template <class Take>
  int64_t takeHeldLines(int64_t most, Take&& take);
  /// The bytes the pending text holds from position() on.
  int64_t heldBytes() const { return readTo_ - next_; }
  /// The byte at offset, which the pending text holds.
  const char* at(int64_t offset) const { return window_.at(offset); }

  int overallKind() const { return overall_; }

  /// The offset of the next byte to hand out.
  int64_t position() const { return next_; }
  /// True once a piece was cut inside a line (at a blank, or a part of a
  /// line of any length) before the end of the file.
  bool cutInsideLine() const { return cutInsideLine_; }

  /// The lines from position() up to offset to were converted elsewhere:
  /// each shorter than kPassedLineLimit, cut at its line end only, the
  /// last one's line end starting at lastLineEnd, kind the overall EolKind
  /// of their line ends (0: none). The reader goes on after them as if it
  /// had cut them, with the refills (and their percentage display) it
  /// would have made on the way.
  void passLines(int64_t to, int64_t lastLineEnd, int kind);
  /// After passLines: the window holds the pending text again, read from
  /// the file, for the pieces to come.
  void holdPending();

 private:
  enum class Cut { kPiece, kRefill, kCompleteLineEnd };
  /// The common case: a line whose line end the pending text holds, with
  /// the three bytes after it, so that no refill comes before it.
  bool cutHeldLine(Piece& piece);
  /// The first of the flagged bytes (bit i for the byte at at + i) is the
  /// line's first byte that may need work, unless it has one already.
  static void noteFirstWork(HeldLine& line, int64_t at, uint64_t flagged) {
    if (line.firstWork < 0 && flagged != 0) line.firstWork = at + std::countr_zero(flagged);
  }
  /// The masks of the (up to) 64 bytes held from offset on.
  void classifyFrom(int64_t offset);
  PieceResult nextAfterSteps(Piece& piece);
  /// true, with end set, when the file ends at this refill.
  bool refill(bool completingLineEnd, PieceResult& end);
  bool endOfPending(PieceResult& end);
  bool cutRecord(Piece& piece);
  Cut cutLine(Piece& piece);
  Cut cutWithoutLineEnd(Piece& piece);
  /// Offset of the first CR or LF at or after next_ before readTo_, or -1.
  int64_t findLineEnd();
  std::string_view bytes(int64_t from, int64_t to) const {
    return {window_.at(from), static_cast<size_t>(to - from)};
  }

  InputWindow& window_;
  ReaderState& display_;
  const WorkBytes& lineEndsAndWork_;
  const int recordLength_;
  const bool wholeLines_;
  const int64_t fileSize_;
  int64_t heldFrom_ = 0;   ///< the first byte of the pending text
  int64_t readTo_ = 0;     ///< the end of what the reader has read
  int64_t next_ = 0;       ///< the next byte to hand out
  int64_t scannedTo_ = 0;  ///< no line end lies in [next_, scannedTo_)
  bool more_ = true;       ///< the file has more to read
  bool empty_ = true;      ///< nothing pending: the first read or the file's end comes next
  bool cutInsideLine_ = false;
  int overall_ = 0;
  // The bytes [maskFrom_, maskFrom_ + maskLength_) classified: bit i of
  // a mask stands for the byte at maskFrom_ + i.
  int64_t maskFrom_ = 0;
  int64_t maskLength_ = 0;
  ByteClasses classes_;  ///< flags: the bytes lineEndsAndWork_ flags
};

template <class Take>
int64_t ReaderSteps::takeHeldLines(int64_t most, Take&& take) {
  // Only a line end before the last three bytes read is cut without a step.
  const int64_t limit = readTo_ - 3;
  if (recordLength_ != 0 || empty_ || next_ >= limit) return 0;
  // The walk keeps what it reads in locals: take writes bytes through
  // pointers, after which members would be read again.
  int64_t taken = 0;
  int overall = overall_;
  int64_t at = next_;  // where the scan goes on
  int64_t maskFrom = maskFrom_;
  int64_t maskEnd = maskFrom_ + maskLength_;
  uint64_t lineEnds = classes_.lineEnds;
  uint64_t work = classes_.flags;
  HeldLine line;
  line.from = next_;
  line.firstWork = -1;
  while (taken < most && at < limit) {
    // Each 64 bytes are classified once, in masks the lines after them read
    // on; bit i of a mask stands for the byte at maskFrom + i.
    if (at < maskFrom || at >= maskEnd) {
      classifyFrom(at);
      maskFrom = maskFrom_;
      maskEnd = maskFrom_ + maskLength_;
      lineEnds = classes_.lineEnds;
      work = classes_.flags;
    }
    const auto shift = static_cast<unsigned>(at - maskFrom);
    const uint64_t ends = lineEnds >> shift;
    const uint64_t flagged = work >> shift;
    if (ends == 0) {
      noteFirstWork(line, at, flagged);
      at = maskEnd;
      continue;
    }
    line.lineEnd = at + std::countr_zero(ends);
    if (line.lineEnd >= limit) break;
    // Only bytes before the line end count as work.
    const uint64_t before = flagged & ((ends & (~ends + 1)) - 1);
    noteFirstWork(line, at, before);
    int consumed = 1;
    line.kind = lineEndKind(window_.at(line.lineEnd), readTo_ - line.lineEnd - 1, consumed);
    line.next = line.lineEnd + consumed;
    if (!take(line)) break;
    if (line.kind != overall) overall = overall == 0 ? line.kind : kEolVaries;
    ++taken;
    at = line.next;
    line.from = at;
    line.firstWork = -1;
  }
  if (taken > 0) {
    next_ = line.from;
    overall_ = overall;
  }
  return taken;
}

}  // namespace scrivel
