#pragma once
// What a file's conversion shows and asks while it runs: the percentage of
// the file read, the polling for Escape between pieces, the row of a
// message that ends a file, and the periodic status line of the counts.

#include <cstdint>

#include "scrivel/convert/reader_state.h"

namespace scrivel {

struct ConversionRun;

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
