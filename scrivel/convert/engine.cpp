// The conversion engine. It keeps a pending text of at most 24000 bytes,
// refilled from the file in blocks of at most 6000, and cuts it into lines
// (at CR LF, CR, LF or CR CR LF, or at a blank when no line end comes) or
// into records of a fixed length. Positions in the pending text are 1-based
// as in ReaderState; lines are found with memchr, and the positions of the
// next CR and LF are remembered until the next refill, so every byte is
// searched once.

#include "scrivel/convert/engine.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "scrivel/console/screen_routines.h"
#include "scrivel/convert/formatted_line.h"
#include "scrivel/platform/console.h"
#include "scrivel/platform/dos_file.h"
#include "scrivel/run/run_settings.h"

namespace scrivel {

namespace {

constexpr int kBlockSize = 6000;      // bytes read per refill at most
constexpr int kBlankCutLength = 12000;  // pending text beyond this is cut at a blank
constexpr int kPendingLimit = 24000;  // pending text this long without a line end stops the file

constexpr char kCr = 13;
constexpr char kLf = 10;

KeySource keySource = &platform::inKey;

// Escape polling: at most once every few milliseconds, checked every few pieces.
constexpr int kPiecesBetweenClockChecks = 16;
constexpr auto kPollInterval = std::chrono::milliseconds(2);
int piecesUntilClockCheck = 0;
std::chrono::steady_clock::time_point lastPoll;

// 1-based positions in the pending text of the next CR and LF at or after
// searchedFrom; 0 = none up to the end of the pending text. Valid while
// knownUntilRefill is true.
bool knownUntilRefill = false;
int nextCr = 0;
int nextLf = 0;

/// The percentage of the file read, at the remembered screen position.
void showPercentage(const ReaderState& r) {
  if (r.progressColumn <= 0) return;
  const double percent =
      r.fileSize > 0 ? static_cast<double>(r.totalRead) / static_cast<double>(r.fileSize) * 100.0
                     : 100.0;
  platform::locate(r.progressRow, r.progressColumn);
  setColorIfEnabled(9, 0);
  platform::printInPlace(formatLine("(###%)", {percent}));
  setColorIfEnabled(7, 0);
}

/// True when a key should be polled now.
bool pollDue() {
  if (--piecesUntilClockCheck > 0) return false;
  piecesUntilClockCheck = kPiecesBetweenClockChecks;
  const auto now = std::chrono::steady_clock::now();
  if (now - lastPoll < kPollInterval) return false;
  lastPoll = now;
  return true;
}

/// 1-based position of the first byte c at or after from, or 0.
int findByte(const ReaderState& r, int from, char c) {
  if (from > r.bufferLength) return 0;
  const char* base = r.buffer.data();
  const void* hit = std::memchr(base + from - 1, c, static_cast<size_t>(r.bufferLength - from + 1));
  return hit ? static_cast<int>(static_cast<const char*>(hit) - base) + 1 : 0;
}

/// The next CR (or LF) at or after position, using what earlier searches found.
int nextLineByte(const ReaderState& r, int& remembered, char c) {
  if (!knownUntilRefill || (remembered != 0 && remembered < r.position)) {
    remembered = findByte(r, r.position, c);
  }
  return remembered;
}

}  // namespace

ReaderState& readerState() {
  static ReaderState state;
  return state;
}

void setEngineKeySource(KeySource source) { keySource = source ? source : &platform::inKey; }

int readNextLine(int fileNumber, bool startCall, int recordLength, std::string& piece,
                 bool& endFlag) {
  ReaderState& r = readerState();
  endFlag = false;

  if (startCall) {
    r.fileSize = platform::fileLength(fileNumber);
    r.remaining = r.fileSize;
    r.totalRead = 0;
    r.buffer.clear();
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
    knownUntilRefill = false;
    piecesUntilClockCheck = 0;
    lastPoll = std::chrono::steady_clock::time_point{};
    return 1;
  }

  if (pollDue()) {
    const std::string key = keySource();
    if (key == "\x1b") {
      if (r.progressColumn > 0) platform::printLine();
      platform::printLine("Escape pressed.  Aborting...");
      return -27;
    }
  }

  r.pieceKind = kEolVaries;
  bool refill = r.bufferLength == 0;
  for (;;) {
    if (refill) {
      refill = false;
      showPercentage(r);
      if (r.remaining == 0) {
        showPercentage(r);
        return -r.overallKind;
      }
      const int64_t count = r.remaining < kBlockSize ? r.remaining : kBlockSize;
      const std::string block = platform::readBytes(fileNumber, count);
      if (r.position == 0) {
        r.buffer = block;
      } else {
        r.buffer.erase(0, static_cast<size_t>(r.position - 1));
        r.buffer += block;
      }
      r.position = 1;
      r.bufferLength = static_cast<int>(r.buffer.size());
      knownUntilRefill = false;
      if (r.bufferLength >= kPendingLimit) {
        platform::printLine("  (Warning...  No EOL within first 24000 characters.  Skipping...)");
        return -100;
      }
      r.totalRead += static_cast<int64_t>(block.size());
      // A file that shrank while it was read ends where its data ends.
      r.remaining = static_cast<int64_t>(block.size()) < count ? 0 : r.remaining - count;
    }

    // A lone end-of-file character at the very end of the file ends it. Only
    // at the end: one pending byte 26 with more of the file to come is data.
    if (r.bufferLength == r.position && r.buffer[static_cast<size_t>(r.position - 1)] == r.eofChar &&
        r.remaining == 0) {
      showPercentage(r);
      return -1;
    }
    if (r.bufferLength < r.position && r.remaining == 0) {
      endFlag = true;
      showPercentage(r);
      return -r.overallKind;
    }

    if (recordLength != 0) {
      const int n = std::abs(recordLength);
      r.overallKind = kEolCrLf;
      if (r.bufferLength - r.position < n) {
        if (r.remaining > 0) {
          refill = true;
          continue;
        }
        piece.assign(r.buffer, static_cast<size_t>(r.position - 1));
        r.buffer.clear();
        r.bufferLength = 0;
        r.position = 0;
      } else {
        piece.assign(r.buffer, static_cast<size_t>(r.position - 1), static_cast<size_t>(n));
        r.position += n;
      }
      // Only the file's last record loses a final end-of-file character;
      // inside the file a byte 26 at a record's end is data.
      const bool lastRecord = r.remaining == 0 && (r.bufferLength == 0 || r.position > r.bufferLength);
      if (lastRecord && !piece.empty() && piece.back() == r.eofChar) piece.pop_back();
      return r.pieceKind;
    }

    // Cutting a line. At least four bytes are pending while the file has more.
    if (r.bufferLength - r.position < 3 && r.remaining > 0) {
      refill = true;
      continue;
    }
    const int cr = nextLineByte(r, nextCr, kCr);
    const int lf = nextLineByte(r, nextLf, kLf);
    knownUntilRefill = true;
    const int v = (cr == 0) ? lf : (lf == 0 ? cr : (cr < lf ? cr : lf));

    if (v == 0) {
      if (r.remaining == 0) {
        // The last line, without a line end.
        piece.assign(r.buffer, static_cast<size_t>(r.position - 1));
        r.buffer.clear();
        r.bufferLength = 0;
        r.position = 0;
        knownUntilRefill = false;
      } else if (r.bufferLength <= kBlankCutLength) {
        refill = true;
        continue;
      } else {
        const void* blank = memrchr(r.buffer.data(), ' ', static_cast<size_t>(r.bufferLength));
        const int s =
            blank ? static_cast<int>(static_cast<const char*>(blank) - r.buffer.data()) + 1 : 0;
        if (s > 0 && r.position < s) {
          piece.assign(r.buffer, static_cast<size_t>(r.position - 1),
                       static_cast<size_t>(s - r.position));
          r.position = s + 1;
        } else {
          refill = true;
          continue;
        }
      }
    } else {
      // A CR LF or CR CR LF split between two blocks is seen whole.
      if (v >= r.bufferLength - 2 && r.remaining > 0) {
        refill = true;
        continue;
      }
      const char* at = r.buffer.data() + (v - 1);
      const int after = r.bufferLength - v;  // bytes pending after v
      int consumed = 1;
      int kind = kEolLf;
      if (at[0] == kCr) {
        if (after == 0) {
          kind = kEolCr;
        } else if (at[1] == kLf) {
          consumed = 2;
          kind = kEolCrLf;
        } else if (at[1] == kCr) {
          consumed = (after >= 2 && at[2] == kLf) ? 3 : 2;
          kind = kEolCrCrLf;
        } else {
          kind = kEolCr;
        }
      }
      r.pieceKind = kind;
      if (r.overallKind == 0) {
        r.overallKind = kind;
      } else if (r.overallKind != kind) {
        r.overallKind = kEolVaries;
      }
      piece.assign(r.buffer, static_cast<size_t>(r.position - 1), static_cast<size_t>(v - r.position));
      r.position = v + consumed;
    }

    if (!piece.empty() && piece.back() == r.eofChar) piece.pop_back();
    return r.pieceKind;
  }
}

}  // namespace scrivel
