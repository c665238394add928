#pragma once
// The conversion engine: reads an open input file and hands it out one
// piece (a line without its line end, or a record) per call.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace scrivel {

/// Where the engine polls for a waiting key between pieces ("" = none, as
/// platform::inKey returns it). nullptr is platform::inKey; tests set their
/// own source to press Escape.
using KeySource = std::string (*)();

/// State of the file being read; reset by every start call except for the
/// two settings at the top, which the owner sets.
struct ReaderState {
  bool useColor = true;           ///< the percentage display in colour
  KeySource keySource = nullptr;  ///< nullptr: platform::inKey
  /// Called (with messageContext) before the engine prints a message, so
  /// that what is waiting to be drawn comes first; nullptr: nothing waits.
  void (*beforeMessage)(void* context) = nullptr;
  void* messageContext = nullptr;

  int64_t fileSize = 0;  ///< platform::kLengthUnknown for an input read as it comes
  int64_t remaining = 0;
  int64_t totalRead = 0;
  std::string buffer;  ///< the pending text is bytes 1 to bufferLength; allocated once
  int bufferLength = 0;
  int position = 0;  ///< 1-based index of the next byte to hand out; 0 = empty
  int overallKind = 0;
  int pieceKind = 0;
  int progressRow = 0;
  int progressColumn = 0;  ///< 0 = no percentage display
  char eofChar = 26;
  /// Row of the cursor at the start call: without a percentage display it
  /// is the row that the status lines and the Done line of the file use.
  int startRow = 0;
  /// Escape polling: pieces until the clock is looked at again, and when a
  /// key was last polled.
  int piecesUntilClockCheck = 0;
  std::chrono::steady_clock::time_point lastPoll;
  /// The polling before the next piece is done (by escapeBeforePiece): the
  /// next call does not poll again.
  bool polledForNextPiece = false;
  /// A digest of the read counts the percentage display was drawn with, in
  /// their order (tests compare it between paths).
  uint64_t percentageTrail = 0;
};

/// How a call of readNextLine ended.
enum class PieceEnd {
  kPiece,      ///< a piece was handed out; kind is its EolKind
  kFileEnd,    ///< the file is done; kind is its overall EolKind (0: no line end met)
  kEscape,     ///< Escape was pressed; the message is shown
  kNoLineEnd,  ///< no line end within 24000 bytes; the warning is shown
};

struct PieceResult {
  PieceEnd end = PieceEnd::kPiece;
  int kind = 0;
  bool operator==(const PieceResult&) const = default;
};

/// Start call (startCall true): takes the open file fileNumber from its
/// start and returns a piece of kind 0 without text. Later calls hand out
/// the next piece, or say how the file ended. The final end-of-file mark of
/// a file without any line end makes it a CR LF file.
PieceResult readNextLine(ReaderState& reader, int fileNumber, bool startCall, int recordLength,
                         std::string_view& piece);

// A caller that cuts many ordinary lines itself (the block loop of the
// per-file run) works on the pending text between two calls of
// readNextLine: it polls for Escape before each line as readNextLine does,
// cuts only lines whose line end lies before lineEndLimit, and hands the
// bytes it took back with takeLines. Everything else (refills, the file
// end, the limits, records) stays with readNextLine.

/// The pending text from the reader's position on.
struct PendingLines {
  const char* text = nullptr;
  /// A CR or LF found before text + lineEndLimit ends a line that
  /// readNextLine would cut there, reading nothing more (0: none may be cut).
  size_t lineEndLimit = 0;
  /// Bytes that may be read from text on: the pending ones and the slack
  /// after them, so that a scan may load whole blocks past the limit.
  size_t readable = 0;
};
PendingLines pendingLines(const ReaderState& reader);

/// The pieces until the clock is looked at again ran out: the polling
/// itself (see escapeBeforePiece).
bool pollBeforePiece(ReaderState& reader);

/// The polling for Escape that readNextLine does before each piece, for a
/// piece the caller cuts itself. true: Escape was pressed and the message
/// is shown; the caller ends the file as on kEscape. The next readNextLine
/// does not poll again for the same piece: a caller that cuts that piece
/// itself clears polledForNextPiece.
inline bool escapeBeforePiece(ReaderState& reader) {
  reader.polledForNextPiece = true;
  if (reader.piecesUntilClockCheck > 1) {
    --reader.piecesUntilClockCheck;
    return false;
  }
  return pollBeforePiece(reader);
}

/// The caller cut lines of the pending text itself: consumed bytes from the
/// position on are handed out, the last line's end was of kind pieceKind and
/// the file's line ends so far are of kind overallKind.
void takeLines(ReaderState& reader, size_t consumed, int overallKind, int pieceKind);

// A caller that converts ordinary lines of the file ahead of the reader
// (on other threads, from bytes it reads itself) keeps the reader's
// bookkeeping for them: it knows where the reader would stand, and puts
// the reader there before it hands a line to readNextLine again.

/// Bytes one refill reads at most: the file is read in blocks at offsets
/// that are multiples of it.
constexpr int kRefillBlock = 6000;
/// Pending text longer than this is cut at a blank when no line end comes.
constexpr int kBlankCutLength = 12000;

/// Where the reader stands, as offsets in the file.
struct ReaderWindow {
  int64_t lineStart = 0;  ///< the next byte to hand out
  int64_t heldFrom = 0;   ///< the first byte the pending text holds
  int64_t readTo = 0;     ///< the end of what was read
  int64_t readEnd = 0;    ///< where the reads end (the length the file had)
};
ReaderWindow readerWindow(const ReaderState& reader);

/// Puts the reader where it stands after the lines of the file before
/// window.lineStart were handed out, its pending text the file's bytes
/// from window.heldFrom to window.readTo (given in held). The file itself
/// must be read on from window.readTo.
void placeReader(ReaderState& reader, const ReaderWindow& window, const char* held);

/// The percentage display of a refill, as readNextLine shows it before it
/// reads, with totalRead bytes of the file read.
void showRefillPercentage(ReaderState& reader, int64_t totalRead);

}  // namespace scrivel
