#pragma once
// The state of what a file's conversion shows and asks while it runs: the
// percentage display and the Escape polling, and the periodic status line.

#include <chrono>
#include <cstdint>
#include <string>

namespace scrivel {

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
  /// Nothing is shown: the file is a part converted on a thread of its own.
  bool silent = false;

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

}  // namespace scrivel
