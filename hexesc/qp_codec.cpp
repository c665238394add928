#include "hexesc/qp_codec.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "hexesc/byte_blocks.h"
#include "hexesc/hex_digits.h"
#include "hexesc/whole_blocks.h"

namespace hexesc {

namespace {

constexpr unsigned char LF = '\n';
constexpr unsigned char TAB = '\t';
constexpr unsigned char SP = ' ';

/// Content bytes after which an encoded line gets a soft line break.
constexpr int kLineLimit = whole_blocks::kLineLimit;

constexpr unsigned char CR = '\r';

/// Bytes the encoder always escapes: controls but tab and line end, bytes
/// above 127, and "=". (A dot is escaped only after a line end.)
constexpr std::array<bool, 256> make_escaped() {
  std::array<bool, 256> escaped{};
  for (int c = 0; c < 256; ++c) escaped[c] = c != LF && c != TAB && (c < 32 || c > 127 || c == '=');
  return escaped;
}
constexpr auto kEscaped = make_escaped();

/// The two digits of every byte, so that an escape is two loads.
constexpr std::array<std::array<unsigned char, 2>, 256> make_hex_pairs() {
  std::array<std::array<unsigned char, 2>, 256> pairs{};
  for (unsigned b = 0; b < 256; ++b) {
    unsigned hi = b >> 4, lo = b & 15u;
    pairs[b][0] = static_cast<unsigned char>(hi <= 9 ? '0' + hi : '0' + hi + 7);
    pairs[b][1] = static_cast<unsigned char>(lo <= 9 ? '0' + lo : '0' + lo + 7);
  }
  return pairs;
}
constexpr auto kHexPairs = make_hex_pairs();

unsigned digit_value(unsigned char c) {
  unsigned v = c;
  if (v >= 'a') v -= 32;
  if (v > '9') v -= 7;
  return v & 15;
}

/// Input bytes converted per round; room for the output of a whole round
/// is reserved in the output buffer before it starts.
constexpr std::size_t kChunk = std::size_t{16} * 1024;
/// Most output bytes per input byte: an escape and a soft break ("=E9",
/// "=", CR, LF), or a line end protected from the white space before it.
constexpr std::size_t kEncodeWorst = 6;
/// Decoding: a line end written as CR LF.
constexpr std::size_t kDecodeWorst = 2;
/// Room beyond that: a whole block stored, or expanded with its escapes,
/// where only part of it is kept, and an escape passed through whose "="
/// came in an earlier round.
constexpr std::size_t kSlack = whole_blocks::kReach + 2 * blocks::kBytes + 8;

/// Writes the line end as the output stream has it: LF, or CR LF.
inline unsigned char* put_line_end(unsigned char* out, bool crlf) {
  *out = CR;
  out += crlf;
  *out++ = LF;
  return out;
}

/// Writes a decoded byte; an LF spelled "=0A" is a line end like any other
/// and goes out as the output stream has it.
inline unsigned char* put_decoded(unsigned char* out, unsigned char byte, bool crlf) {
  *out = CR;
  out += crlf && byte == LF;
  *out++ = byte;
  return out;
}

}  // namespace

unsigned char* encode_hex(unsigned char* stream_ptr, unsigned char blivit) {
  stream_ptr[0] = '=';
  stream_ptr[1] = kHexPairs[blivit][0];
  stream_ptr[2] = kHexPairs[blivit][1];
  return stream_ptr + 3;
}

unsigned char decode_hex(const unsigned char* streamptr) {
  return static_cast<unsigned char>(digit_value(streamptr[0]) << 4 | digit_value(streamptr[1]));
}

namespace {

/// Counts the n content bytes just written towards the output line, and
/// ends the line with a soft break once they fill it.
inline unsigned char* count_on_line(unsigned char* out, int& index, int n, bool crlf) {
  index += n;
  if (index >= kLineLimit) {
    *out++ = '=';
    out = put_line_end(out, crlf);
    index = 0;
  }
  return out;
}

/// Plain bytes (32 to 127 but "=") of the block at p, at least a block
/// before the end: the whole block is stored, and as much of it kept as is
/// plain and fits on the line. A dot right after a line end is no plain
/// byte. True when that took the block (all of it plain, or the line
/// filled up in it); false when a byte that needs work comes next.
inline bool encode_plain_block(const unsigned char*& p, unsigned char*& out,
                               whole_blocks::EncodeState& st, bool crlf) {
  blocks::Block block = blocks::load(p);
  blocks::Mask specials = blocks::controls_high_or(block, '=');
  int plain = specials == 0 ? blocks::kBytes : blocks::first(specials);
  if (st.pre == LF && *p == '.') plain = 0;
  if (plain == 0) return false;
  blocks::store(out, block);
  int room = kLineLimit - st.index;  // the byte that fills it ends the line
  if (plain >= room) {
    out += room;
    p += room;
    st.pre = p[-1];
    *out++ = '=';
    out = put_line_end(out, crlf);
    st.index = 0;
    return true;
  }
  out += plain;
  p += plain;
  st.index += plain;
  st.pre = p[-1];
  return plain == blocks::kBytes;
}

/// A line end of the input: the trailing white space before it protected
/// by a soft break, then the line end as the output has it.
inline unsigned char* encode_line_end(unsigned char* out, whole_blocks::EncodeState& st,
                                      bool crlf) {
  if (st.pre == SP || st.pre == TAB) {
    *out++ = '=';
    out = put_line_end(out, crlf);
  }
  st.index = 0;
  return put_line_end(out, crlf);
}

/// One byte: one that needs work, or one of the last few of the chunk;
/// after an escaped byte, the run of escaped bytes that follows it. In
/// binary data (binary) an LF is escaped as any other control byte.
inline void encode_byte(const unsigned char*& p, const unsigned char* end, unsigned char*& out,
                        whole_blocks::EncodeState& st, bool crlf, bool drop_cr, bool binary) {
  unsigned char blivit = *p++;
  if (blivit == CR && drop_cr) {
    // Not part of a text input. Mostly it comes before a line end, which
    // is then taken at once.
    if (p == end || *p != LF) return;
    blivit = *p++;
  }
  if (blivit == LF && !binary) {
    out = encode_line_end(out, st, crlf);
  } else if (kEscaped[blivit] || blivit == LF || (blivit == '.' && st.pre == LF)) {
    out = count_on_line(encode_hex(out, blivit), st.index, 3, crlf);
    // Escaped bytes often come in runs (box drawing, text in another code
    // page): take the run here rather than one block scan each.
    while (p != end && kEscaped[*p] && !(*p == CR && drop_cr)) {
      blivit = *p++;
      out = count_on_line(encode_hex(out, blivit), st.index, 3, crlf);
    }
  } else {
    *out++ = blivit;
    out = count_on_line(out, st.index, 1, crlf);
  }
  st.pre = blivit;
}

}  // namespace

template <class Output>
void Encoder::feed(const unsigned char* data, std::size_t size, bool drop_cr, Output& fout) {
  const bool crlf = fout.text();
  // Line ends that go out as they came in let whole blocks go at once
  // where the processor runs that loop; the rest goes step by step.
  // (Binary data has no lines, which that loop knows nothing of.)
  const bool whole = drop_cr == crlf && whole_blocks_ && !binary_ && whole_blocks::available();
  whole_blocks::EncodeState st{index_, preblivit_, false};
  while (size > 0) {
    std::size_t chunk = std::min(size, kChunk);
    unsigned char* out = fout.reserve(chunk * kEncodeWorst + kSlack);
    const unsigned char* p = data;
    const unsigned char* end = data + chunk;
    while (p != end) {
      if (whole && end - p >= whole_blocks::kLeastInput) {
        // The loop moves copies: out and st, never handed out by address,
        // can stay in registers through the steps.
        unsigned char* moved = out;
        whole_blocks::EncodeState moved_st = st;
        const unsigned char* stopped = whole_blocks::encode(p, end, crlf, moved, moved_st);
        out = moved;
        st = moved_st;
        if (stopped != p) {
          p = stopped;
          continue;
        }
      }
      if (st.lf_owed) {
        // The LF of a CR LF whose CR went out with the block before.
        *out++ = LF;
        ++p;
        st = whole_blocks::EncodeState{0, LF, false};
        continue;
      }
      if (end - p >= blocks::kBytes && encode_plain_block(p, out, st, crlf)) continue;
      encode_byte(p, end, out, st, crlf, drop_cr, binary_);
    }
    fout.advance(out);
    data += chunk;
    size -= chunk;
  }
  index_ = st.index;
  preblivit_ = st.pre;
}

inline void Decoder::take_equals(const unsigned char*& p, const unsigned char* end,
                                 unsigned char*& out, bool crlf) {
  // The common escapes at once; anything else byte by byte.
  if (end - p >= 2 && kIsHexDigit[p[0]] && kIsHexDigit[p[1]]) {
    out = put_decoded(out, decode_hex(p), crlf);
    p += 2;
    // Escapes often come in runs: take the run here.
    while (end - p >= 3 && p[0] == '=' && kIsHexDigit[p[1]] && kIsHexDigit[p[2]]) {
      out = put_decoded(out, decode_hex(p + 1), crlf);
      p += 3;
    }
  } else if (p != end && *p == LF) {
    ++p;  // soft line break
  } else {
    state_ = 1;
    index_ = 0;
  }
}

inline unsigned char* Decoder::after_equals(unsigned char blivit, unsigned char* out, bool crlf) {
  if (blivit == LF) {
    // Soft line break: "=", any pending digit and the line end vanish.
    state_ = 0;
    index_ = 0;
  } else if (kIsHexDigit[blivit]) {
    if (index_ == 0) {
      buf_[0] = blivit;
      index_ = 1;
    } else {
      buf_[1] = blivit;
      out = put_decoded(out, decode_hex(buf_), crlf);
      state_ = 0;
      index_ = 0;
    }
  } else {
    // Malformed escape: pass it through as it stands.
    *out++ = '=';
    if (index_ != 0) *out++ = buf_[0];
    *out++ = blivit;
    state_ = 0;
    index_ = 0;
  }
  return out;
}

/// Where the decoder's copying stops: at "=", and at CR and LF where the
/// streams make work of them (an unused slot repeats "=").
struct CopyStops {
  bool drop_cr;
  bool crlf;
  unsigned char cr;
  unsigned char lf;
};

namespace {

/// Whole blocks from p on, where the processor runs that loop; false when
/// it took nothing. The loop moves copies: out and lf_owed, never handed
/// out by address, can stay in registers through the steps.
inline bool decode_whole_blocks(const unsigned char*& p, const unsigned char* end,
                                unsigned char*& out, bool crlf, bool& lf_owed) {
  unsigned char* moved = out;
  bool owed = lf_owed;
  const unsigned char* stopped = whole_blocks::decode(p, end, crlf, moved, owed);
  out = moved;
  lf_owed = owed;
  if (stopped == p) return false;
  p = stopped;
  return true;
}

}  // namespace

inline void Decoder::copy_step(const unsigned char*& p, const unsigned char* end,
                               unsigned char*& out, const CopyStops& stops) {
  if (end - p >= blocks::kBytes) {
    // Copy up to the next stop a block at a time.
    blocks::Block block = blocks::load(p);
    blocks::Mask found = blocks::any_of(block, '=', stops.cr, stops.lf);
    blocks::store(out, block);
    if (found == 0) {
      out += blocks::kBytes;
      p += blocks::kBytes;
      return;
    }
    int plain = blocks::first(found);
    out += plain;
    p += plain;
  }
  unsigned char blivit = *p++;
  if (blivit == '=') {
    take_equals(p, end, out, stops.crlf);
  } else if (blivit == LF) {
    out = put_line_end(out, stops.crlf);
  } else if (blivit != CR || !stops.drop_cr) {
    *out++ = blivit;
  } else if (p != end && *p == LF) {
    // A dropped CR mostly comes before a line end: take it at once.
    ++p;
    out = put_line_end(out, stops.crlf);
  }
}

inline unsigned char* Decoder::feed_chunk(const unsigned char* p, const unsigned char* end,
                                          unsigned char* out, const CopyStops& stops, bool whole,
                                          bool& lf_owed) {
  while (p != end) {
    if (whole && state_ == 0 && end - p >= whole_blocks::kLeastInput &&
        decode_whole_blocks(p, end, out, stops.crlf, lf_owed))
      continue;
    if (lf_owed) {
      // The LF of a CR LF whose CR went out with the block before.
      *out++ = LF;
      ++p;
      lf_owed = false;
    } else if (state_ == 0) {
      copy_step(p, end, out, stops);
    } else {
      // State 1, after "=".
      unsigned char blivit = *p++;
      if (blivit != CR || !stops.drop_cr) out = after_equals(blivit, out, stops.crlf);
    }
  }
  return out;
}

template <class Output>
void Decoder::feed(const unsigned char* data, std::size_t size, bool drop_cr, Output& fout) {
  const bool crlf = fout.text();
  const unsigned char equals = '=';
  const CopyStops stops{drop_cr, crlf, drop_cr ? CR : equals, crlf ? LF : equals};
  // As for the encoder: whole blocks where the processor runs that loop
  // and line ends go out as they came in.
  const bool whole = drop_cr == crlf && whole_blocks_ && whole_blocks::available();
  bool lf_owed = false;
  while (size > 0) {
    std::size_t chunk = std::min(size, kChunk);
    unsigned char* out = fout.reserve(chunk * kDecodeWorst + kSlack);
    fout.advance(feed_chunk(data, data + chunk, out, stops, whole, lf_owed));
    data += chunk;
    size -= chunk;
  }
}

template void Encoder::feed(const unsigned char*, std::size_t, bool, OutStream&);
template void Encoder::feed(const unsigned char*, std::size_t, bool, StretchOutput&);
template void Decoder::feed(const unsigned char*, std::size_t, bool, OutStream&);
template void Decoder::feed(const unsigned char*, std::size_t, bool, StretchOutput&);

void Encoder::start_after_line_end() {
  // Whatever came before, an LF leaves an empty output line behind it,
  // and is the byte a dot after it must be escaped for.
  index_ = 0;
  preblivit_ = LF;
}

void Decoder::start_after_line_end() {
  // In an escape or not, an LF leaves the decoder copying, with no digit
  // pending.
  state_ = 0;
  index_ = 0;
}

std::size_t worst_output(Direction whattodo, std::size_t size) {
  return size * (whattodo == ENCODE ? kEncodeWorst : kDecodeWorst) + kSlack + 16;
}

void StretchOutput::prepare(std::size_t capacity) {
  used_ = 0;
  if (capacity_ < capacity) {
    bytes_.reset(new unsigned char[capacity]);
    capacity_ = capacity;
  }
}

void StretchOutput::grow(std::size_t capacity) {
  capacity = std::max(capacity, 2 * capacity_);
  std::unique_ptr<unsigned char[]> bigger(new unsigned char[capacity]);
  if (used_ > 0) std::memcpy(bigger.get(), bytes_.get(), used_);
  bytes_ = std::move(bigger);
  capacity_ = capacity;
}

namespace {

/// Feeds the blocks of fin to the encoder or the decoder (and the check),
/// each block as next_block() or, with raw, next_raw_block() hands it out.
bool feed_blocks(InStream& fin, OutStream& fout, Direction whattodo, const PassOptions& options,
                 bool raw) {
  Encoder encoder(true, options.binary);
  Decoder decoder;
  const bool drop_cr = raw && fin.drops_carriage_returns();
  const unsigned char* data = nullptr;
  std::size_t size = 0;
  while (raw ? fin.next_raw_block(data, size) : fin.next_block(data, size)) {
    if (whattodo == ENCODE) {
      encoder.feed(data, size, drop_cr, fout);
      continue;
    }
    decoder.feed(data, size, drop_cr, fout);
    if (options.check != nullptr) options.check->feed(data, size, drop_cr);
  }
  if (options.check != nullptr) options.check->finish();
  return !fin.failed();
}

}  // namespace

bool convert_pass(InStream& fin, OutStream& fout, Direction whattodo, const PassOptions& options) {
  fout.prepare();
  // A text input onto a binary output (in place): without its CR bytes
  // the input has the output's line ends, which the whole-block loops
  // take as they come. Otherwise the CR bytes are dropped on the way.
  const bool raw = !fin.drops_carriage_returns() || fout.text();
  return feed_blocks(fin, fout, whattodo, options, raw);
}

}  // namespace hexesc
