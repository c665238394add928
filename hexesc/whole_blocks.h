#pragma once
// The fast loops of the encoder and the decoder for processors with SSSE3
// and POPCNT (asked of the processor once): sixteen input bytes at a time
// with no branch per byte, where every line end goes out as it came in (CR
// LF from a text input onto a text output, LF from binary onto binary).
// The encoder's escapes of a block go out in one expansion by shuffles;
// the soft break where the line fills up and the breaks that protect
// blanks before line ends are found from masks of the block. The decoder
// decodes a block's escapes in place and packs the bytes kept together by
// shuffles. A block they cannot take (a CR or LF on its own on the text
// streams, a malformed escape) is left to the step-by-step loops.

#include <cstddef>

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

/// Decodes whole blocks from p onwards while at least 32 bytes are left
/// before end and the blocks can be taken whole: every "=" in them starts
/// two hex digits or a soft line break, and (text) every CR and LF is part
/// of a CR LF and no escape spells an LF. The escapes are decoded and the
/// soft breaks dropped in one go, the rest copied. The decoder stands
/// outside an escape before and after. lf_owed is as for the encoder.
/// Stores up to 32 bytes per block and keeps at most 16 (plus the LF
/// owed). Returns where it stopped.
const unsigned char* decode(const unsigned char* p, const unsigned char* end, bool text,
                            unsigned char*& out, bool& lf_owed);

/// Drops every CR byte of data[0 .. size - 1] in place, the rest moved
/// together, as a text input drops them; returns the bytes left. (Sixteen
/// bytes at a time where the processor runs these loops, one by one
/// elsewhere.) A text input without its CR bytes has the LF line ends of
/// a binary stream, which the whole-block loops take.
std::size_t drop_carriage_returns(unsigned char* data, std::size_t size);

/// Drops the CR of every CR LF in data[0 .. size - 1] in place, the rest
/// moved together; returns the bytes left. Every other CR stays, a last
/// one too (whether an LF follows it is for the caller to know). Input
/// whose line ends are CR LF or LF then has LF line ends alone.
std::size_t drop_crlf_carriage_returns(unsigned char* data, std::size_t size);

/// Input bytes the loops need left before the end to take a block.
inline constexpr std::ptrdiff_t kLeastInput = std::ptrdiff_t{2} * blocks::kBytes;

/// Bytes stored beyond the output kept, at most.
inline constexpr int kReach = 64;

}  // namespace hexesc::whole_blocks
