#pragma once
// What a file's conversion shows and asks while it runs: the percentage of
// the file read, the polling for Escape between pieces, the row of a
// message that ends a file, and the periodic status line of the counts.

#include <chrono>
#include <cstdint>
#include <string>

namespace scrivel {

struct ConversionRun;

/// Where the loop polls for a waiting key between pieces ("" = none, as
/// platform::inKey returns it). nullptr is platform::inKey; tests set their
/// own source to press Escape.
using KeySource = std::string (*)();

/// The display and polling state of the file being read; reset by
/// startProgress except for the settings at the top, which the owner sets.
struct ReaderState {
  bool useColor = true;           ///< the percentage display in colour
  KeySource keySource = nullptr;  ///< nullptr: platform::inKey
  /// Called (with messageContext) before a message that ends a file is
  /// printed, so that what is waiting to be drawn comes first.
  void (*beforeMessage)(void* context) = nullptr;
  void* messageContext = nullptr;

  int64_t fileSize = 0;   ///< platform::kLengthUnknown for an input read as it comes
  int64_t totalRead = 0;  ///< what the percentage was last worked out from
  int overallKind = 0;    ///< the line ends met so far (an EolKind)
  int progressRow = 0;
  int progressColumn = 0;  ///< 0 = no percentage display
  /// Row of the cursor when the file started: without a percentage display
  /// it is the row that the status lines and the Done line of the file use.
  int startRow = 0;
  /// Escape polling: pieces until the clock is looked at again, and when a
  /// key was last polled.
  int piecesUntilClockCheck = 0;
  std::chrono::steady_clock::time_point lastPoll;
  /// A digest of the read counts the percentage display was drawn with, in
  /// their order (tests compare it between runs).
  uint64_t percentageTrail = 0;
};

/// The file of fileSize bytes starts: the display position is remembered
/// from the cursor.
void startProgress(ReaderState& reader, int64_t fileSize);

/// The percentage of the file read with totalRead bytes read, at the
/// remembered position; nothing for an input of unknown length.
void showPercentage(ReaderState& reader, int64_t totalRead);

/// The polling once the countdown of pieces ran out: true when Escape was
/// pressed (the message is shown then).
bool pollForEscape(ReaderState& reader);

/// The polling before a piece: true when Escape was pressed (the message
/// is shown then). The clock is looked at only every few pieces.
inline bool escapeBeforePiece(ReaderState& reader) {
  if (--reader.piecesUntilClockCheck > 0) return false;
  return pollForEscape(reader);
}

/// Puts the cursor on a row of its own for a message that ends a file.
/// endPercentageLine: the message goes below the percentage's line (else
/// it runs on after it).
void startMessageRow(const ReaderState& reader, bool endPercentageLine);

/// The warning of a file cut short for a line without a line end.
void showNoLineEnd(const ReaderState& reader);

/// Counts along from one piece to the next whether a status line is due,
/// instead of dividing each time.
struct StatusCounter {
  int64_t expectedLines = -1;
  int seenInterval = 0;
  int64_t remainder = 0;  ///< lines % interval
};

/// The periodic status line: the counts of the last line it was due at,
/// drawn at once or, when the last drawing is very recent, left waiting for
/// the next chance (a status line due later, or drawWaitingStatus).
struct StatusDisplay {
  bool waiting = false;
  std::string time;
  int64_t lines = 0;
  int64_t changed = 0;
  int64_t zapped = 0;
  std::chrono::steady_clock::time_point lastDrawn{};
  /// A digest of the counts of every status line due, in their order
  /// (tests compare it between runs).
  uint64_t trail = 0;
  StatusCounter counter;
};

/// True when status lines are drawn between lines: on a screen, not quiet.
bool statusLinesDrawn(const ConversionRun& conversion);

/// The periodic status line after a piece was converted and counted:
/// recorded, and drawn when it is due.
void showStatusIfDue(ConversionRun& conversion);

/// Draws the status line left waiting, if any, where the status lines go;
/// the cursor stays where it is. Called before anything else is printed
/// and when a file ends, so the screen shows every line as if each one had
/// been drawn when it was due.
void drawWaitingStatus(ConversionRun& conversion);

}  // namespace scrivel
