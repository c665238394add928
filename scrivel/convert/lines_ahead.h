#pragma once
// Lines converted ahead of the reader on several threads. A big input is
// read in stretches that start just after a line end; worker threads
// convert the ordinary lines of each stretch with the block loop, and the
// main thread takes the results in order: it adds up the counts, writes
// the output, and does what the reader would have done meanwhile (its
// refills' percentage display, the Escape polling, the status lines)
// exactly where the reader would have done it. A line the workers leave alone goes through
// the reader's path, with the reader put where it would have stood.

#include <cstddef>
#include <cstdint>

#include "scrivel/convert/engine.h"

namespace scrivel {

struct ConversionRun;

/// The sizes the lines ahead work with; tests make them small.
struct LinesAheadTuning {
  /// Bytes of the input per chunk: small enough that the few chunks in
  /// flight keep the memory small, large enough that the hand-overs cost
  /// nothing.
  size_t chunkBytes = size_t{128} * 1024;
  /// Output bytes one stretch makes at most, before the rest of its lines
  /// is converted on the main thread, into the same buffer once it is
  /// written out: the buffers in flight stay this size whatever the lines
  /// grow to (a tab makes up to eight bytes). Room for the longest line
  /// converted ahead is the least taken.
  size_t outputBytes = size_t{160} * 1024;
  /// Lines of a stretch noted at most while status lines are drawn (a note
  /// of 4 bytes each): the lines after them are converted as those past
  /// the output room are, so that the notes in flight stay this many
  /// whatever the lines' lengths. The bench text's stretches hold some
  /// 3,400 lines. One line is the least taken.
  size_t noteLines = 8192;
  /// Bytes before a chunk read with it, to find the LF before it: a line
  /// longer than this is the reader's anyway.
  size_t lookBack = 8192;
  /// Inputs smaller than this keep the reader's path alone.
  int64_t smallestInput = 8 << 20;
  /// Worker threads (0: as many as pay, by the processors).
  int workers = 0;
  /// Processors needed at least (the main thread and the output's writer
  /// take one each).
  int fewestProcessors = 3;
};
void setLinesAheadTuning(const LinesAheadTuning& values);

/// True when the input is worth converting ahead: big, read from a file
/// that can be read at offsets, with processors to spare. The block loop
/// must apply.
bool linesAheadApply(const ConversionRun& conversion);

/// Every piece of the open input after the start call, as
/// convertEveryPiece converts it, with lines converted ahead.
PieceResult convertWithLinesAhead(ConversionRun& conversion, bool& grewTooLong);

}  // namespace scrivel
