// The reader's cuts and refills, worked out from offsets of the file.

#include "scrivel/convert/reader_steps.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "scrivel/platform/dos_file.h"

namespace scrivel {

namespace {

constexpr char kCr = 13;
constexpr char kLf = 10;
constexpr char kEofChar = 26;

/// The CR and LF bytes of p[0, n), n at most 64: bit i for p[i].
uint64_t lineEndBits(const char* p, size_t n) {
  uint64_t bits = 0;
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8(kCr);
  const __m128i lf = _mm_set1_epi8(kLf);
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const auto mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))));
    bits |= uint64_t{mask} << i;
  }
#endif
  for (; i < n; ++i)
    if (p[i] == kCr || p[i] == kLf) bits |= uint64_t{1} << i;
  return bits;
}

/// Index of the first CR or LF of p[0, n), or n; 64 bytes at a time.
size_t firstLineEnd(const char* p, size_t n) {
  for (size_t at = 0; at < n; at += 64) {
    const uint64_t bits = lineEndBits(p + at, std::min<size_t>(64, n - at));
    if (bits != 0) return at + static_cast<size_t>(__builtin_ctzll(bits));
  }
  return n;
}

PieceResult fileEnd(int kind) {
  return {PieceEnd::kFileEnd, kind};
}

}  // namespace

ReaderSteps::ReaderSteps(InputWindow& window, ReaderState& display, int recordLength,
                         bool wholeLines, const WorkBytes& lineEndsAndWork)
    : window_(window),
      display_(display),
      lineEndsAndWork_(lineEndsAndWork),
      recordLength_(recordLength),
      wholeLines_(wholeLines),
      fileSize_(display.fileSize) {}

bool ReaderSteps::refill(bool completingLineEnd, PieceResult& end) {
  showPercentage(display_, readTo_);
  if (!more_) {
    showPercentage(display_, readTo_);
    end = fileEnd(overall_);
    return true;
  }
  const int64_t count =
      fileSize_ >= 0 ? std::min<int64_t>(fileSize_ - readTo_, kRefillBlock) : kRefillBlock;
  // The bytes handed out go; the block is read after the rest.
  heldFrom_ = empty_ ? readTo_ : next_;
  empty_ = false;
  const int64_t held = window_.fill(readTo_ + count, heldFrom_);
  const int64_t got = std::min(count, held - readTo_);
  if (readTo_ + got - heldFrom_ >= kPendingLimit && !completingLineEnd && !wholeLines_) {
    showNoLineEnd(display_);
    end = {PieceEnd::kNoLineEnd, 0};
    return true;
  }
  readTo_ += got;
  // A file that shrank while it was read ends where its data ends; one of
  // unknown length where no more comes.
  if (got < count) {
    more_ = false;
  } else {
    more_ = fileSize_ >= 0 ? readTo_ < fileSize_ : window_.hasMore();
  }
  return false;
}

bool ReaderSteps::endOfPending(PieceResult& end) {
  if (more_) return false;
  // A lone end-of-file character at the very end of the file ends it,
  // giving no piece of its own. Only at the end: one pending byte 26 with
  // more of the file to come is data. The result still tells the line
  // ends that were met (an LF file with an end-of-file mark is an LF file,
  // and is converted as one); before any line end, the mark makes it the
  // DOS text kind.
  if (readTo_ - next_ == 1 && *window_.at(next_) == kEofChar) {
    showPercentage(display_, readTo_);
    end = fileEnd(overall_ == kEolNone ? kEolCrLf : overall_);
    return true;
  }
  if (next_ >= readTo_) {
    showPercentage(display_, readTo_);
    end = fileEnd(overall_);
    return true;
  }
  return false;
}

bool ReaderSteps::cutRecord(Piece& piece) {
  const int64_t n = std::abs(recordLength_);
  overall_ = kEolCrLf;
  if (readTo_ - next_ <= n) {
    if (more_) return false;
    piece.text = bytes(next_, readTo_);
    next_ = readTo_;
    empty_ = true;
  } else {
    piece.text = bytes(next_, next_ + n);
    next_ += n;
  }
  // Only the file's last record loses a final end-of-file character;
  // inside the file a byte 26 at a record's end is data.
  const bool lastRecord = !more_ && next_ >= readTo_;
  if (lastRecord && !piece.text.empty() && piece.text.back() == kEofChar)
    piece.text.remove_suffix(1);
  return true;
}

int64_t ReaderSteps::findLineEnd() {
  const int64_t from = std::max(next_, scannedTo_);
  if (from >= readTo_) return -1;
  const size_t n = static_cast<size_t>(readTo_ - from);
  const size_t i = firstLineEnd(window_.at(from), n);
  if (i == n) {
    scannedTo_ = readTo_;
    return -1;
  }
  return from + static_cast<int64_t>(i);
}

ReaderSteps::Cut ReaderSteps::cutWithoutLineEnd(Piece& piece) {
  if (!more_) {
    // The last line, without a line end.
    piece.text = bytes(next_, readTo_);
    piece.lineEndMissing = true;
    next_ = readTo_;
    empty_ = true;
    return Cut::kPiece;
  }
  if (wholeLines_) {
    // A part of a line of any length, never its last byte read.
    if (readTo_ - next_ <= kLinePart) return Cut::kRefill;
    piece.text = bytes(next_, next_ + kLinePart);
    piece.lineEnds = false;
    cutInsideLine_ = true;
    next_ += kLinePart;
    return Cut::kPiece;
  }
  if (readTo_ - heldFrom_ <= kBlankCutLength) return Cut::kRefill;
  const char* held = window_.at(heldFrom_);
  const void* blank = memrchr(held, ' ', static_cast<size_t>(readTo_ - heldFrom_));
  if (blank == nullptr) return Cut::kRefill;
  const int64_t at = heldFrom_ + (static_cast<const char*>(blank) - held);
  if (next_ >= at) return Cut::kRefill;
  piece.text = bytes(next_, at);
  next_ = at + 1;
  cutInsideLine_ = true;
  return Cut::kPiece;
}

ReaderSteps::Cut ReaderSteps::cutLine(Piece& piece) {
  // At least four bytes are pending while the file has more.
  if (readTo_ - next_ < 4 && more_) return Cut::kRefill;
  const int64_t v = findLineEnd();
  if (v < 0) return cutWithoutLineEnd(piece);
  // A CR LF or CR CR LF split between two blocks is seen whole.
  if (v >= readTo_ - 3 && more_) return Cut::kCompleteLineEnd;
  int consumed = 1;
  const int kind = lineEndKind(window_.at(v), readTo_ - v - 1, consumed);
  overall_ = overall_ == 0 || overall_ == kind ? kind : kEolVaries;
  piece.text = bytes(next_, v);
  next_ = v + consumed;
  return Cut::kPiece;
}

void ReaderSteps::classifyFrom(int64_t offset) {
  const auto n = static_cast<size_t>(std::min<int64_t>(64, window_.end() - offset));
  maskFrom_ = offset;
  maskLength_ = static_cast<int64_t>(n);
  lineEndsAndWork_.classify(window_.at(offset), n, classes_);
}

bool ReaderSteps::cutHeldLine(Piece& piece) {
  HeldLine line;
  if (takeHeldLines(1, [&line](const HeldLine& held) {
        line = held;
        return true;
      }) == 0)
    return false;
  const char* text = window_.at(line.from);
  const auto lineEnd = static_cast<size_t>(line.lineEnd - line.from);
  const size_t flagged =
      line.firstWork < 0 ? lineEnd : static_cast<size_t>(line.firstWork - line.from);
  piece.text = {text, lineEnd};
  piece.lineEnds = true;
  piece.firstWork = flagged;
  // A byte 26 that ends a line is dropped, unless lines pass whole: then
  // it is data, and only a mark at the very end of the file goes.
  if (!wholeLines_ && lineEnd > 0 && text[lineEnd - 1] == kEofChar) {
    piece.text.remove_suffix(1);
    piece.firstWork = std::min(flagged, lineEnd - 1);
  }
  return true;
}

void ReaderSteps::passLines(int64_t to, int64_t lastLineEnd, int kind) {
  if (kind != 0) overall_ = overall_ == 0 || overall_ == kind ? kind : kEolVaries;
  if (to <= next_) return;
  // The reader refills until the line end and the three bytes after it
  // are read: in whole blocks, the percentage shown before each. Lines this
  // short leave no pending text that matters: the next refill holds from
  // the next byte on.
  const int64_t needed = lastLineEnd + 4;
  int64_t readTo = empty_ ? 0 : readTo_;
  bool first = empty_;
  while (first || (readTo < needed && readTo < fileSize_)) {
    showPercentage(display_, readTo);
    readTo = std::min<int64_t>(readTo + kRefillBlock, fileSize_);
    first = false;
  }
  readTo_ = readTo;
  more_ = readTo_ < fileSize_;
  empty_ = false;
  next_ = to;
  heldFrom_ = to;
  scannedTo_ = to;
}

void ReaderSteps::holdPending() {
  window_.skipTo(next_);
  const int64_t held = window_.fill(readTo_, next_);
  // An input whose read failed (or that shrank) ends where its bytes end.
  if (held < readTo_) {
    readTo_ = held;
    more_ = false;
  }
}

PieceResult ReaderSteps::nextAfterSteps(Piece& piece) {
  piece = Piece{};
  bool refilling = empty_;
  // True while a refill only completes a line end already found at the end
  // of the pending text: that text has a line end, so the limit for text
  // without one does not apply to it.
  bool completingLineEnd = false;
  PieceResult end;
  for (;;) {
    if (refilling && refill(completingLineEnd, end)) return end;
    if (endOfPending(end)) return end;
    if (recordLength_ != 0) {
      if (cutRecord(piece)) return {};
      refilling = true;
      continue;
    }
    const Cut cut = cutLine(piece);
    if (cut == Cut::kPiece) {
      // Lines that pass whole lose only the mark that ends the file.
      const bool markDropped = !wholeLines_ || piece.lineEndMissing;
      if (markDropped && piece.lineEnds && !piece.text.empty() && piece.text.back() == kEofChar)
        piece.text.remove_suffix(1);
      return {};
    }
    refilling = true;
    completingLineEnd = completingLineEnd || cut == Cut::kCompleteLineEnd;
  }
}

}  // namespace scrivel
