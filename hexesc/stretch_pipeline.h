#pragma once
// The conversion of a large file on several threads: the one place where
// hexesc works on more than one thread. The input is read in
// stretches cut right after a line end: there the encoder and the decoder
// stand where they would after any line end, whatever came before, so each
// stretch can be converted on its own. A few worker threads convert
// stretches at the same time, each into an output of its own, and the
// calling thread writes the outputs strictly in the order of the input,
// as many as are ready in one write. The workers take turns to read, each
// the stretch it converts next, so the input is read once, in order, into
// the cache of the core that converts it. A ring of a few stretches bounds
// the memory. A stretch is large enough that the hand-overs between the
// threads (each a wake-up of a sleeping thread) are few next to the work,
// and small enough that it and its output stay in the cache of its core
// until they are written.
//
// No thread is started on a single processor (one would only take turns
// with the others, at the cost of the hand-overs), and none where the
// threads or the memory of the ring cannot be had: the conversion then
// runs on the calling thread, as for a small file or a stream.

#include <cstddef>

#include "hexesc/dos_stream.h"
#include "hexesc/qp_codec.h"

namespace hexesc {

/// Sizes of the pipeline.
struct PipelineShape {
  /// Input bytes read for one stretch (the bytes carried over from the
  /// stretch before come on top).
  std::size_t stretch = std::size_t{512} * 1024;
  /// Most bytes after the last line end of a stretch carried over into
  /// the next one. A longer rest (a long line, a file without line ends)
  /// stays in its stretch, and the next stretch starts inside a line: it
  /// is converted from the state the one before ended in, once that is
  /// known.
  std::size_t carry = std::size_t{16} * 1024;
  /// Worker threads converting stretches (at least one).
  int workers = 4;
  /// Stretches in the ring (at least two): being read, converted,
  /// converted and waiting for their turn, being written.
  int slots = 8;
};

/// Input files from this size on go the way of the pipeline: below it the
/// threads cost more than they give. (A pipe or a terminal, whose size is
/// not known, is converted on the calling thread as its bytes come.)
inline constexpr long long kLeastForStretches = 2LL * 1024 * 1024;

/// Converts fin onto fout in direction whattodo as convert_pass() does
/// with options, with the same bytes and findings, in stretches on several
/// threads; on the calling thread, by convert_pass(), where no thread is
/// to be started (see above) and for binary data encoded (which has no
/// line ends to cut it at). Returns whether reading fin went well (false:
/// a read error, the pass stopped there). Every thread is joined before it
/// returns.
bool convert_in_stretches(InStream& fin, OutStream& fout, Direction whattodo,
                          const PipelineShape& shape = {}, const PassOptions& options = {});

}  // namespace hexesc
