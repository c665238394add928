// The conversion engine. It keeps a pending text of at most 24000 bytes,
// refilled from the file in blocks of at most 6000, and cuts it into lines
// (at CR LF, CR, LF or CR CR LF, or at a blank when no line end comes) or
// into records of a fixed length. Positions in the pending text are 1-based
// as in ReaderState; line ends are found by a block search for CR and LF
// together.

#include "scrivel/convert/engine.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "scrivel/console/screen_routines.h"
#include "scrivel/convert/convert_options.h"
#include "scrivel/platform/console.h"
#include "scrivel/platform/dos_file.h"
#include "scrivel/text/formatted_line.h"

namespace scrivel {

namespace {

constexpr int kBlockSize = kRefillBlock;  // bytes read per refill at most
constexpr int kPendingLimit = 24000;  // pending text this long without a line end stops the file
// The pending text exceeds the limit by at most the block that completes a
// line end found at its very end: the buffer is allocated once that large.
// A block scan of the caller's may read kScanSlack bytes past the pending
// text.
constexpr size_t kScanSlack = 128;
constexpr size_t kBufferCapacity = kPendingLimit + 2 * kBlockSize + 64 + kScanSlack;

constexpr char kCr = 13;
constexpr char kLf = 10;

// Escape polling: at most once every few milliseconds, checked every few pieces.
constexpr int kPiecesBetweenClockChecks = 64;
constexpr auto kPollInterval = std::chrono::milliseconds(2);

/// remaining for an input of unknown length that has more to come: how
/// much is not known, only that a block may be asked for.
constexpr int64_t kMoreToCome = INT64_MAX / 2;

/// remaining for an input of unknown length: more to come, or nothing.
int64_t streamRemaining(int fileNumber) {
  return platform::inputHasMore(fileNumber) ? kMoreToCome : 0;
}

/// The percentage of the file read, at the remembered screen position;
/// nothing for an input of unknown length.
void showPercentage(ReaderState& r) {
  if (r.progressColumn <= 0 || r.fileSize < 0) return;
  r.percentageTrail = r.percentageTrail * 1000003 + static_cast<uint64_t>(r.totalRead) + 1;
  const double percent =
      r.fileSize > 0 ? static_cast<double>(r.totalRead) / static_cast<double>(r.fileSize) * 100.0
                     : 100.0;
  platform::locate(r.progressRow, r.progressColumn);
  setColorIfEnabled(r.useColor, 9, 0);
  platform::printInPlace(formatLine("(###%)", {percent}));
  setColorIfEnabled(r.useColor, 7, 0);
}

/// Puts the cursor on a row of its own for a message that ends a file,
/// below the status row (the status line drawn in place there, or the Done
/// line still to come there), rather than running on after the text on that
/// row or being overwritten by the Done line. With the percentage shown the
/// Done line goes over the Reading line instead: the Escape message goes
/// below that line (endPercentageLine), the warning runs on after it.
void startMessageRow(const ReaderState& r, bool endPercentageLine) {
  if (r.beforeMessage != nullptr) r.beforeMessage(r.messageContext);
  if (r.progressColumn > 0) {
    if (endPercentageLine) platform::printLine();
  } else if (platform::cursorColumn() > 1 || platform::cursorRow() == r.startRow) {
    platform::printInPlace("\r\n");
  }
}

/// True when a key should be polled now.
bool pollDue(ReaderState& r) {
  if (--r.piecesUntilClockCheck > 0) return false;
  r.piecesUntilClockCheck = kPiecesBetweenClockChecks;
  const auto now = std::chrono::steady_clock::now();
  if (now - r.lastPoll < kPollInterval) return false;
  r.lastPoll = now;
  return true;
}

/// 1-based position of the first CR or LF at or after position, or 0.
/// One pass over the pending text, sixteen bytes at a time where it can.
int findLineEnd(const ReaderState& r) {
  if (r.position < 1 || r.position > r.bufferLength) return 0;
  const char* p = r.buffer.data() + (r.position - 1);
  const size_t n = static_cast<size_t>(r.bufferLength) - static_cast<size_t>(r.position) + 1;
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8(kCr);
  const __m128i lf = _mm_set1_epi8(kLf);
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
    if (mask != 0)
      return r.position + static_cast<int>(i) + __builtin_ctz(static_cast<unsigned>(mask));
  }
#endif
  for (; i < n; ++i) {
    if (p[i] == kCr || p[i] == kLf) return r.position + static_cast<int>(i);
  }
  return 0;
}

/// A file end, and a piece handed out.
/// The pending bytes from 1-based position first, count of them.
std::string_view pendingText(const ReaderState& r, int first, int count) {
  return {r.buffer.data() + (first - 1), static_cast<size_t>(count)};
}

PieceResult fileEnd(int kind) {
  return {PieceEnd::kFileEnd, kind};
}
PieceResult pieceOf(int kind) {
  return {PieceEnd::kPiece, kind};
}

/// The start call: the file from its start, the display position remembered.
PieceResult startFile(ReaderState& r, int fileNumber) {
  r.fileSize = platform::fileLength(fileNumber);
  r.remaining = r.fileSize >= 0 ? r.fileSize : streamRemaining(fileNumber);
  r.totalRead = 0;
  if (r.buffer.size() < kBufferCapacity) r.buffer.resize(kBufferCapacity);
  r.bufferLength = 0;
  r.position = 0;
  r.eofChar = 26;
  r.overallKind = 0;
  r.pieceKind = 0;
  if (platform::cursorColumn() >= 2) {
    r.progressRow = platform::cursorRow();
    r.progressColumn = platform::cursorColumn();
  } else {
    r.progressRow = 0;
    r.progressColumn = 0;
  }
  r.startRow = platform::cursorRow();
  r.piecesUntilClockCheck = 0;
  r.lastPoll = std::chrono::steady_clock::time_point{};
  r.polledForNextPiece = false;
  r.percentageTrail = 0;
  return {};
}

/// True (with the message shown) when a key polled now is Escape.
bool escapePressed(ReaderState& r) {
  if (!pollDue(r)) return false;
  const std::string key = r.keySource != nullptr ? r.keySource() : platform::inKey();
  if (key != "\x1b") return false;
  startMessageRow(r, true);
  platform::printLine("Escape pressed.  Aborting...");
  return true;
}

/// Reads the next block after the pending bytes not yet handed out. Gives
/// how the file ends when it ends here: at its end, or (with the warning
/// shown) when the pending text reaches the limit without a line end.
std::optional<PieceResult> refillPending(ReaderState& r, int fileNumber, bool completingLineEnd) {
  showPercentage(r);
  if (r.remaining == 0) {
    showPercentage(r);
    return fileEnd(r.overallKind);
  }
  const int64_t count = r.remaining < kBlockSize ? r.remaining : kBlockSize;
  // The bytes handed out go; the block is read straight after the rest.
  int kept = 0;
  if (r.position != 0) {
    kept = r.bufferLength - (r.position - 1);
    if (kept > 0 && r.position > 1)
      std::memmove(r.buffer.data(), r.buffer.data() + (r.position - 1), static_cast<size_t>(kept));
  }
  const size_t got =
      platform::readInto(fileNumber, r.buffer.data() + kept, static_cast<size_t>(count));
  r.position = 1;
  r.bufferLength = kept + static_cast<int>(got);
  if (r.bufferLength >= kPendingLimit && !completingLineEnd) {
    startMessageRow(r, false);
    platform::printLine("  (Warning...  No EOL within first 24000 characters.  Skipping...)");
    return PieceResult{PieceEnd::kNoLineEnd, 0};
  }
  r.totalRead += static_cast<int64_t>(got);
  // A file that shrank while it was read ends where its data ends; one of
  // unknown length where no more comes.
  if (static_cast<int64_t>(got) < count) {
    r.remaining = 0;
  } else {
    r.remaining = r.fileSize >= 0 ? r.remaining - count : streamRemaining(fileNumber);
  }
  return std::nullopt;
}

/// How the file ends when nothing but (at most) its end-of-file mark is
/// pending and nothing more is to come.
std::optional<PieceResult> endOfPending(ReaderState& r) {
  if (r.remaining != 0) return std::nullopt;
  // A lone end-of-file character at the very end of the file ends it,
  // giving no piece of its own. Only at the end: one pending byte 26 with
  // more of the file to come is data. The result still tells the line
  // ends that were met (an LF file with an end-of-file mark is an LF file,
  // and is converted as one); before any line end, the mark makes it the
  // DOS text kind.
  if (r.bufferLength == r.position && r.buffer[static_cast<size_t>(r.position - 1)] == r.eofChar) {
    showPercentage(r);
    return fileEnd(r.overallKind == kEolNone ? kEolCrLf : r.overallKind);
  }
  if (r.bufferLength < r.position) {
    showPercentage(r);
    return fileEnd(r.overallKind);
  }
  return std::nullopt;
}

/// Cuts the next record into piece; false when more of the file must be
/// read first.
bool cutRecord(ReaderState& r, int recordLength, std::string_view& piece) {
  const int n = std::abs(recordLength);
  r.overallKind = kEolCrLf;
  if (r.bufferLength - r.position < n) {
    if (r.remaining > 0) return false;
    piece = pendingText(r, r.position, r.bufferLength - r.position + 1);
    r.bufferLength = 0;
    r.position = 0;
  } else {
    piece = pendingText(r, r.position, n);
    r.position += n;
  }
  // Only the file's last record loses a final end-of-file character;
  // inside the file a byte 26 at a record's end is data.
  const bool lastRecord = r.remaining == 0 && (r.bufferLength == 0 || r.position > r.bufferLength);
  if (lastRecord && !piece.empty() && piece.back() == r.eofChar) piece.remove_suffix(1);
  return true;
}

enum class LineCut {
  kPiece,            ///< a line was cut
  kRefill,           ///< more of the file must be read first
  kCompleteLineEnd,  ///< a line end at the very end may go on in the next block
};

/// The pending text without a line end: the last line, or a cut at its
/// last blank once it is long.
LineCut cutWithoutLineEnd(ReaderState& r, std::string_view& piece) {
  if (r.remaining == 0) {
    // The last line, without a line end.
    piece = pendingText(r, r.position, r.bufferLength - r.position + 1);
    r.bufferLength = 0;
    r.position = 0;
    return LineCut::kPiece;
  }
  if (r.bufferLength <= kBlankCutLength) return LineCut::kRefill;
  const void* blank = memrchr(r.buffer.data(), ' ', static_cast<size_t>(r.bufferLength));
  const int s = blank ? static_cast<int>(static_cast<const char*>(blank) - r.buffer.data()) + 1 : 0;
  if (s <= 0 || r.position >= s) return LineCut::kRefill;
  piece = pendingText(r, r.position, s - r.position);
  r.position = s + 1;
  return LineCut::kPiece;
}

/// The kind of the line end at 1-based position v, and how many bytes it
/// takes.
int lineEndAt(const ReaderState& r, int v, int& consumed) {
  const char* at = r.buffer.data() + (v - 1);
  const int after = r.bufferLength - v;  // bytes pending after v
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

/// Cuts the next line into piece.
LineCut cutLine(ReaderState& r, std::string_view& piece) {
  // At least four bytes are pending while the file has more.
  if (r.bufferLength - r.position < 3 && r.remaining > 0) return LineCut::kRefill;
  const int v = findLineEnd(r);
  if (v == 0) return cutWithoutLineEnd(r, piece);
  // A CR LF or CR CR LF split between two blocks is seen whole.
  if (v >= r.bufferLength - 2 && r.remaining > 0) return LineCut::kCompleteLineEnd;
  int consumed = 1;
  const int kind = lineEndAt(r, v, consumed);
  r.pieceKind = kind;
  if (r.overallKind == 0) {
    r.overallKind = kind;
  } else if (r.overallKind != kind) {
    r.overallKind = kEolVaries;
  }
  piece = pendingText(r, r.position, v - r.position);
  r.position = v + consumed;
  return LineCut::kPiece;
}

}  // namespace

PieceResult readNextLine(ReaderState& r, int fileNumber, bool startCall, int recordLength,
                         std::string_view& piece) {
  if (startCall) return startFile(r, fileNumber);
  if (r.polledForNextPiece) {
    r.polledForNextPiece = false;
  } else if (escapePressed(r)) {
    return {PieceEnd::kEscape, 0};
  }

  r.pieceKind = kEolVaries;
  bool refill = r.bufferLength == 0;
  // True while a refill only completes a line end already found at the end
  // of the pending text: that text has a line end, so the limit for text
  // without one does not apply to it.
  bool completingLineEnd = false;
  for (;;) {
    if (refill) {
      if (const auto end = refillPending(r, fileNumber, completingLineEnd)) return *end;
    }
    if (const auto end = endOfPending(r)) return *end;
    if (recordLength != 0) {
      if (cutRecord(r, recordLength, piece)) return pieceOf(r.pieceKind);
      refill = true;
      continue;
    }
    const LineCut cut = cutLine(r, piece);
    if (cut == LineCut::kPiece) {
      if (!piece.empty() && piece.back() == r.eofChar) piece.remove_suffix(1);
      return pieceOf(r.pieceKind);
    }
    refill = true;
    completingLineEnd = completingLineEnd || cut == LineCut::kCompleteLineEnd;
  }
}

PendingLines pendingLines(const ReaderState& r) {
  PendingLines pending;
  if (r.position < 1 || r.position > r.bufferLength) return pending;
  pending.text = r.buffer.data() + (r.position - 1);
  const size_t left = static_cast<size_t>(r.bufferLength - r.position + 1);
  // cutLine takes a line end at v only while three bytes follow it (a CR
  // LF or CR CR LF split between blocks is seen whole): with them pending,
  // nothing is read first and no file end or limit is met.
  pending.lineEndLimit = left > 3 ? left - 3 : 0;
  pending.readable = r.buffer.size() - static_cast<size_t>(r.position - 1);
  return pending;
}

bool pollBeforePiece(ReaderState& r) {
  return escapePressed(r);
}

void takeLines(ReaderState& r, size_t consumed, int overallKind, int pieceKind) {
  r.position += static_cast<int>(consumed);
  r.overallKind = overallKind;
  r.pieceKind = pieceKind;
}

ReaderWindow readerWindow(const ReaderState& r) {
  ReaderWindow window;
  window.readTo = r.totalRead;
  window.readEnd = r.totalRead + r.remaining;
  if (r.position == 0) {
    window.heldFrom = r.totalRead;
    window.lineStart = r.totalRead;
  } else {
    window.heldFrom = r.totalRead - r.bufferLength;
    window.lineStart = r.totalRead - (r.bufferLength - r.position + 1);
  }
  return window;
}

void placeReader(ReaderState& r, const ReaderWindow& window, const char* held) {
  const auto length = static_cast<size_t>(window.readTo - window.heldFrom);
  if (r.buffer.size() < kBufferCapacity) r.buffer.resize(kBufferCapacity);
  if (length > 0) std::memcpy(r.buffer.data(), held, length);
  r.totalRead = window.readTo;
  r.remaining = window.readEnd - window.readTo;
  if (window.readTo == 0) {
    // Nothing read yet: as the start call leaves it.
    r.bufferLength = 0;
    r.position = 0;
    return;
  }
  r.bufferLength = static_cast<int>(length);
  r.position = static_cast<int>(window.lineStart - window.heldFrom) + 1;
}

void showRefillPercentage(ReaderState& r, int64_t totalRead) {
  r.totalRead = totalRead;
  showPercentage(r);
}

}  // namespace scrivel
