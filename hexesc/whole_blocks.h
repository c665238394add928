#pragma once
// The encoder's fast loop for processors with SSSE3 and POPCNT (asked of
// the processor once): sixteen input bytes at a time with no branch per
// byte, where every line end goes out as it came in (CR LF from a text
// input onto a text output, LF from binary onto binary). The escapes of a
// block go out in one expansion by shuffles; the soft break where the line
// fills up and the breaks that protect blanks before line ends are found
// from masks of the block. A block it cannot take (a CR or LF on its own
// on the text streams) is left to the byte-by-byte steps of the encoder.

#include "hexesc/byte_blocks.h"

namespace hexesc::whole_blocks {

/// Content bytes after which an encoded line gets a soft line break.
inline constexpr int kLineLimit = 72;

/// Where the encoder stands between two bytes.
struct EncodeState {
  int index = 0;            ///< content bytes in the current output line
  unsigned char pre = 'X';  ///< the last byte taken (a dropped CR is none)
  /// The block before ended in the CR of a CR LF, which went out with it;
  /// the LF that follows is still to go.
  bool lf_owed = false;
};

/// True when this processor runs the loop.
bool available();

/// Encodes whole blocks from p onwards while at least 32 bytes are left
/// before end and the blocks can be taken whole; text says whether line
/// ends are CR LF (text streams) or LF (binary streams). The output goes
/// to out, which is moved past it; up to 64 bytes per block may be
/// stored, of which at most 6 per input byte are kept. Returns where it
/// stopped.
const unsigned char* encode(const unsigned char* p, const unsigned char* end, bool text,
                            unsigned char*& out, EncodeState& st);

/// Bytes stored beyond the output kept, at most.
inline constexpr int kReach = 64;

}  // namespace hexesc::whole_blocks
