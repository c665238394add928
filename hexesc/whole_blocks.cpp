#include "hexesc/whole_blocks.h"

#include <array>
#include <cstddef>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define HEXESC_WHOLE_BLOCKS 1
#define HEXESC_FAST __attribute__((target("popcnt,ssse3")))
#endif

namespace hexesc::whole_blocks {

namespace {

/// The CR bytes dropped one by one (for processors without the loops).
[[maybe_unused]] std::size_t drop_cr_bytes(unsigned char* data, std::size_t size) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < size; ++i) {
    data[kept] = data[i];
    kept += data[i] != '\r';
  }
  return kept;
}

/// The CR bytes of CR LF line ends dropped one by one (for processors
/// without the loops, and the last bytes of a block).
std::size_t drop_crlf_cr_bytes(unsigned char* data, std::size_t size, std::size_t from,
                               std::size_t kept) {
  for (std::size_t i = from; i < size; ++i) {
    data[kept] = data[i];
    kept += data[i] != '\r' || i + 1 == size || data[i + 1] != '\n';
  }
  return kept;
}

}  // namespace

#if defined(HEXESC_WHOLE_BLOCKS)

namespace {

using blocks::Mask;

constexpr unsigned char LF = '\n';
constexpr unsigned char CR = '\r';
constexpr unsigned char TAB = '\t';
constexpr unsigned char SP = ' ';
constexpr Mask kAll = 0xFFFFu;

/// How a group of four input bytes goes out for one pattern of escapes:
/// where each output byte comes from in the block (bytes), in the
/// interleaved digits of its half of the block (digits), or the "=" it is
/// (equals); 0x80 takes nothing. length is the output bytes of the group.
struct alignas(16) GroupShuffle {
  unsigned char bytes[16];
  unsigned char digits[16];
  unsigned char equals[16];
  int length;
};

constexpr std::array<std::array<GroupShuffle, 16>, 4> make_shuffles() {
  std::array<std::array<GroupShuffle, 16>, 4> table{};
  for (int g = 0; g < 4; ++g) {
    for (int m = 0; m < 16; ++m) {
      GroupShuffle s{};
      for (int i = 0; i < 16; ++i) s.bytes[i] = s.digits[i] = 0x80, s.equals[i] = 0;
      int at = 0;
      for (int j = 0; j < 4; ++j) {
        int byte = 4 * g + j;
        if (m >> j & 1) {
          // The digits of byte i of a half lie at 2 i and 2 i + 1.
          int local = 2 * (byte % 8);
          s.equals[at++] = '=';
          s.digits[at++] = static_cast<unsigned char>(local);
          s.digits[at++] = static_cast<unsigned char>(local + 1);
        } else {
          s.bytes[at++] = static_cast<unsigned char>(byte);
        }
      }
      s.length = at;
      table[static_cast<std::size_t>(g)][static_cast<std::size_t>(m)] = s;
    }
  }
  return table;
}
constexpr auto kShuffles = make_shuffles();

HEXESC_FAST inline int count(Mask mask) {
  return __builtin_popcount(mask);
}

HEXESC_FAST inline __m128i load(const unsigned char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

HEXESC_FAST inline Mask mask_of(__m128i v) {
  return static_cast<Mask>(_mm_movemask_epi8(v));
}

HEXESC_FAST inline __m128i equal(__m128i v, unsigned char c) {
  return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(c)));
}

/// Stores the 16 bytes of block at out, each one whose bit is set in
/// escaped as "=" and its two digits; up to 64 bytes are stored.
HEXESC_FAST inline void expand(unsigned char* out, __m128i block, Mask escaped) {
  const __m128i digit_chars =
      _mm_setr_epi8('0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F');
  const __m128i nibble = _mm_set1_epi8(15);
  __m128i hi = _mm_shuffle_epi8(digit_chars, _mm_and_si128(_mm_srli_epi16(block, 4), nibble));
  __m128i lo = _mm_shuffle_epi8(digit_chars, _mm_and_si128(block, nibble));
  // Each byte's two digits side by side: bytes 0 to 7, then 8 to 15.
  const __m128i digits[2] = {_mm_unpacklo_epi8(hi, lo), _mm_unpackhi_epi8(hi, lo)};
  for (int g = 0; g < 4; ++g) {
    const GroupShuffle& s = kShuffles[static_cast<std::size_t>(g)][escaped >> (4 * g) & 15u];
    const __m128i* shuffle = reinterpret_cast<const __m128i*>(s.bytes);
    __m128i v = _mm_shuffle_epi8(block, _mm_load_si128(shuffle));
    v = _mm_or_si128(v, _mm_shuffle_epi8(digits[g >> 1], _mm_load_si128(shuffle + 1)));
    v = _mm_or_si128(v, _mm_load_si128(shuffle + 2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
    out += s.length;
  }
}

/// The bytes of block as expand() stores them, and as they are without
/// escapes.
HEXESC_FAST inline void put_piece(unsigned char* out, __m128i block, Mask escaped) {
  if (escaped == 0)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), block);
  else
    expand(out, block, escaped);
}

/// Stores a soft line break ("=" and the line end; four bytes stored) at
/// out and returns its end.
inline unsigned char* put_break(unsigned char* out, bool crlf) {
  out[0] = '=';
  out[1] = crlf ? CR : LF;
  out[2] = LF;
  return out + (crlf ? 3 : 2);
}

/// What the encoder needs to know of one block of input.
struct BlockMasks {
  Mask escaped;     ///< bytes that go out as escapes
  Mask ends;        ///< the first byte of each line end
  Mask content;     ///< the bytes that count towards the line limit
  Mask protect;     ///< blanks right before a line end, protected by a soft break after them
  Mask first_line;  ///< the line going on from the block before, up to the first line end
  Mask last_line;   ///< what follows the last line end
};

/// The masks of block (at p); pre is the byte before it, owed whether the
/// LF of a CR LF whose CR ended the block before comes first. False when
/// the block is left to the steps: a CR or LF on its own on the text
/// streams.
template <bool kText>
HEXESC_FAST inline bool masks_of(__m128i block, const unsigned char* p, Mask owed,
                                 unsigned char pre, BlockMasks& m) {
  constexpr int kEndSize = kText ? 2 : 1;  // bytes of a line end
  const __m128i is_lf = equal(block, LF);
  const Mask lf = mask_of(is_lf);
  // Controls but tab and LF, bytes from 128 up (below 32 as signed
  // bytes), and "=".
  __m128i escapes =
      _mm_andnot_si128(_mm_or_si128(is_lf, equal(block, TAB)),
                       _mm_or_si128(_mm_cmplt_epi8(block, _mm_set1_epi8(32)), equal(block, '=')));
  if constexpr (kText) {
    const __m128i is_cr = equal(block, CR);
    const Mask cr = mask_of(is_cr);
    const Mask lf_next = mask_of(equal(load(p + 1), LF));
    // Each CR is followed by an LF and each LF follows a CR, or the
    // block is left to the steps.
    if (((cr & ~lf_next) | (lf & ~((cr << 1 | owed) & kAll))) != 0) return false;
    escapes = _mm_andnot_si128(is_cr, escapes);
    m.ends = cr;
    m.content = kAll & ~(cr | lf);
  } else {
    m.ends = lf;
    m.content = kAll & ~lf;
  }
  // A dot right after a line end is escaped too.
  m.escaped = mask_of(escapes) | (mask_of(equal(block, '.')) & (lf << 1 | (pre == LF)));
  const Mask blanks = mask_of(_mm_or_si128(equal(block, SP), equal(block, TAB)));
  m.protect = blanks & (m.ends >> 1);
  m.first_line = (Mask{1} << __builtin_ctz(m.ends | Mask{1} << blocks::kBytes)) - 1;
  m.last_line = kAll & (kAll << (31 - __builtin_clz(m.ends | 1u) + kEndSize));
  return true;
}

/// Where the line going on from the block before fills up: the byte of
/// the block after which the soft break goes, with room content bytes
/// left on the line.
/// There is room on the line at the start of every block: the steps end
/// a line as it fills up, and what a block leaves on the line (after its
/// last line end or its soft break) is at most three output bytes for
/// each of its 16 input bytes, 48. So the byte that fills the line is one
/// of this block, its first one or a later one; the search for it takes
/// at least the first. (It is at most one in a block: a line end starts
/// each later line with less than the limit to go.)
HEXESC_FAST inline int fill_position(const BlockMasks& m, int room) {
  if ((m.escaped & m.first_line) == 0) {
    // Plain bytes: the room-th of them, after the LF owed if any (the
    // only byte of the first part that is no content).
    return room - 1 + static_cast<int>(~m.content & 1u);
  }
  int at = -1;
  int filled = 0;
  do {
    ++at;
    filled += static_cast<int>(m.content >> at & 1u) + 2 * static_cast<int>(m.escaped >> at & 1u);
  } while (filled < room);
  return at;
}

/// Stores the block at p with its escapes, a soft break after each byte
/// of soft (where the line fills up) and of protect (a blank before a line
/// end); returns the end of the output.
template <bool kText>
HEXESC_FAST inline unsigned char* put_with_breaks(unsigned char* out, const unsigned char* p,
                                                  Mask escaped, Mask soft, Mask protect) {
  // The bytes up to each break, the break, and the rest.
  int start = 0;
  for (Mask breaks = protect | soft; breaks != 0; breaks &= breaks - 1) {
    const int at = __builtin_ctz(breaks);
    const Mask piece = ((Mask{2} << at) - 1) & ~((Mask{1} << start) - 1);
    put_piece(out, load(p + start), escaped >> start);
    out += at + 1 - start + 2 * count(escaped & piece);
    if (soft >> at & 1u) out = put_break(out, kText);
    if (protect >> at & 1u) out = put_break(out, kText);
    start = at + 1;
  }
  if (start < blocks::kBytes) {
    put_piece(out, load(p + start), escaped >> start);
    out += blocks::kBytes - start + 2 * count(escaped >> start);
  }
  return out;
}

/// A block with escapes, breaks, or the end of the line in it; index is
/// the content bytes on the line before it, and after it on return.
/// first_plain and last_plain are the plain bytes of its first and last
/// line parts; break_first puts a soft break before it (the blank that
/// ended the block before comes before a line end). Returns the end of
/// the output.
template <bool kText>
HEXESC_FAST inline unsigned char* encode_worked_block(unsigned char* out, const unsigned char* p,
                                                      __m128i block, const BlockMasks& m,
                                                      bool break_first, int first_plain,
                                                      int last_plain, int& index) {
  const int first_length = first_plain + 2 * count(m.escaped & m.first_line);
  int next_index =
      m.ends != 0 ? last_plain + 2 * count(m.escaped & m.last_line) : index + first_length;
  unsigned char* after_first = put_break(out, kText);
  if (break_first) out = after_first;
  Mask soft = 0;
  if (index + first_length >= kLineLimit) {
    // The line fills up in its first part: the byte that fills it is the
    // last one before the soft break.
    soft = Mask{1} << fill_position(m, kLineLimit - index);
    const Mask rest = kAll & ~((soft << 1) - 1);
    if (m.ends == 0) next_index = count(m.content & rest) + 2 * count(m.escaped & rest);
  }
  index = next_index;
  if ((m.protect | soft) == 0) {
    expand(out, block, m.escaped);
    out += blocks::kBytes + 2 * count(m.escaped);
    return out;
  }
  return put_with_breaks<kText>(out, p, m.escaped, soft, m.protect);
}

template <bool kText>
HEXESC_FAST const unsigned char* encode_blocks(const unsigned char* p, const unsigned char* end,
                                               unsigned char*& out_io, EncodeState& st) {
  int index = st.index;
  unsigned char pre = st.pre;
  Mask owed = st.lf_owed ? 1u : 0u;
  unsigned char* out = out_io;
  for (; end - p >= kLeastInput; p += blocks::kBytes) {
    const __m128i block = load(p);
    BlockMasks m;
    if (!masks_of<kText>(block, p, owed, pre, m)) break;
    // A blank that ended the block before, before a line end, gets its
    // soft break first.
    const bool break_first = (m.ends & 1u) != 0 && (pre == SP || pre == TAB);
    // (Lengths without the escapes first: most blocks have none.)
    const int first_plain = count(m.content & m.first_line);
    const int last_plain = count(m.last_line);
    pre = p[blocks::kBytes - 1];
    owed = kText ? m.ends >> 15 : 0u;
    if ((m.escaped | m.protect) == 0 && !break_first && index + first_plain < kLineLimit) {
      // Most blocks: the bytes as they are.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), block);
      out += blocks::kBytes;
      index = m.ends != 0 ? last_plain : index + first_plain;
      continue;
    }
    out = encode_worked_block<kText>(out, p, block, m, break_first, first_plain, last_plain, index);
  }
  st.index = index;
  st.pre = pre;
  st.lf_owed = owed != 0;
  out_io = out;
  return p;
}

/// For each pattern of 8 bytes kept, where the kept bytes come from, packed
/// to the front.
constexpr std::array<std::array<unsigned char, 8>, 256> make_packs() {
  std::array<std::array<unsigned char, 8>, 256> table{};
  for (unsigned m = 0; m < 256; ++m) {
    int at = 0;
    for (unsigned i = 0; i < 8; ++i)
      if (m >> i & 1u) table[m][static_cast<std::size_t>(at++)] = static_cast<unsigned char>(i);
  }
  return table;
}
alignas(16) constexpr auto kPacks = make_packs();

/// Stores the bytes of block whose bit is set in kept packed together at
/// out (up to 16 bytes past out are stored), and returns the end of those
/// kept.
HEXESC_FAST inline unsigned char* pack_kept(unsigned char* out, __m128i block, Mask kept) {
  const __m128i low = _mm_shuffle_epi8(
      block, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kPacks[kept & 0xFFu].data())));
  const __m128i high = _mm_shuffle_epi8(
      block,
      _mm_add_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(kPacks[kept >> 8].data())),
                   _mm_set1_epi8(8)));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), low);
  out += count(kept & 0xFFu);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), high);
  return out + count(kept >> 8);
}

/// The hex digits among the bytes of v (either case).
HEXESC_FAST inline __m128i hex_digits(__m128i v) {
  const __m128i digit = _mm_sub_epi8(v, _mm_set1_epi8('0'));
  const __m128i letter = _mm_sub_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
  return _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(digit, _mm_set1_epi8(9)), digit),
                      _mm_cmpeq_epi8(_mm_min_epu8(letter, _mm_set1_epi8(5)), letter));
}

/// The values of hex digits (either case): the low four bits, plus 9 for
/// a letter.
HEXESC_FAST inline __m128i digit_values(__m128i v) {
  const __m128i letters =
      _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(0x40)), _mm_set1_epi8(0x40));
  return _mm_add_epi8(_mm_and_si128(v, _mm_set1_epi8(15)),
                      _mm_and_si128(letters, _mm_set1_epi8(9)));
}

template <bool kText>
HEXESC_FAST const unsigned char* decode_blocks(const unsigned char* p, const unsigned char* end,
                                               unsigned char*& out_io, bool& lf_owed) {
  Mask owed = lf_owed ? 1u : 0u;
  unsigned char* out = out_io;
  while (end - p >= kLeastInput) {
    const __m128i block = load(p);
    const __m128i next = load(p + 1);   // the byte after each one
    const __m128i after = load(p + 2);  // and the one after that
    const Mask equals = mask_of(equal(block, '='));
    Mask lone = 0;
    Mask owed_now = 0;
    if constexpr (kText) {
      const Mask cr = mask_of(equal(block, CR));
      const Mask lf = mask_of(equal(block, LF));
      const Mask lf_next = mask_of(equal(next, LF));
      lone = (cr & ~lf_next) | (lf & ~((cr << 1 | owed) & kAll));
      owed_now = cr >> 15;
    }
    if ((equals | lone) == 0) {
      // Most blocks: the bytes as they are.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), block);
      out += blocks::kBytes;
      p += blocks::kBytes;
      owed = owed_now;
      continue;
    }
    if (lone != 0) break;
    const __m128i is_escape =
        _mm_and_si128(equal(block, '='), _mm_and_si128(hex_digits(next), hex_digits(after)));
    const Mask escapes = mask_of(is_escape);
    Mask soft;  // "=" and the line end after it
    Mask gone;  // bytes that go: the digits of escapes and the soft breaks
    if constexpr (kText) {
      soft = equals & mask_of(equal(next, CR)) & mask_of(equal(after, LF));
      gone = escapes << 1 | escapes << 2 | soft | soft << 1 | soft << 2;
    } else {
      soft = equals & mask_of(equal(next, LF));
      gone = escapes << 1 | escapes << 2 | soft | soft << 1;
    }
    if ((equals & ~(escapes | soft)) != 0) break;  // a malformed escape
    const __m128i values = _mm_or_si128(_mm_slli_epi16(digit_values(next), 4), digit_values(after));
    // An LF decoded onto a text output goes out as CR LF: the steps take it.
    if (kText && (mask_of(equal(values, LF)) & escapes) != 0) break;
    // The "=" of each escape takes the value of its digits; then the bytes
    // kept are packed together, each half of the block by its pattern.
    const __m128i merged =
        _mm_or_si128(_mm_and_si128(is_escape, values), _mm_andnot_si128(is_escape, block));
    out = pack_kept(out, merged, kAll & ~gone);
    // Bytes of the next block that escapes and breaks at the end took.
    const Mask over = gone >> 16;
    p += blocks::kBytes + (over != 0) + (over > 1);
    owed = owed_now & ~(gone >> 15) & 1u;
  }
  lf_owed = owed != 0;
  out_io = out;
  return p;
}

/// The bytes of data that are no CR, packed to its front a block at a
/// time. The pieces are stored at or before the block they come from, so
/// the bytes still to be loaded stay as they are.
HEXESC_FAST std::size_t drop_cr_blocks(unsigned char* data, std::size_t size) {
  unsigned char* out = data;
  const unsigned char* p = data;
  const unsigned char* end = data + size;
  for (; end - p >= blocks::kBytes; p += blocks::kBytes) {
    const __m128i block = load(p);
    out = pack_kept(out, block, kAll & ~mask_of(equal(block, CR)));
  }
  for (; p != end; ++p) {
    *out = *p;
    out += *p != CR;
  }
  return static_cast<std::size_t>(out - data);
}

/// The bytes of data but the CR of each CR LF, packed to its front a
/// block at a time, as drop_cr_blocks() does. Up to the first CR LF nothing
/// is stored: text with LF line ends is only looked at.
HEXESC_FAST std::size_t drop_crlf_cr_blocks(unsigned char* data, std::size_t size) {
  unsigned char* out = data;
  const unsigned char* p = data;
  const unsigned char* end = data + size;
  // Each block is looked at with the byte after it, which it may not pass.
  for (; end - p > blocks::kBytes; p += blocks::kBytes) {
    const __m128i block = load(p);
    const Mask drop = mask_of(equal(block, CR)) & mask_of(equal(load(p + 1), LF));
    if (drop == 0 && out == p) {
      out += blocks::kBytes;
      continue;
    }
    out = pack_kept(out, block, kAll & ~drop);
  }
  return drop_crlf_cr_bytes(data, size, static_cast<std::size_t>(p - data),
                            static_cast<std::size_t>(out - data));
}

}  // namespace

bool available() {
  static const bool has = __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
  return has;
}

const unsigned char* encode(const unsigned char* p, const unsigned char* end, bool text,
                            unsigned char*& out, EncodeState& st) {
  return text ? encode_blocks<true>(p, end, out, st) : encode_blocks<false>(p, end, out, st);
}

const unsigned char* decode(const unsigned char* p, const unsigned char* end, bool text,
                            unsigned char*& out, bool& lf_owed) {
  return text ? decode_blocks<true>(p, end, out, lf_owed)
              : decode_blocks<false>(p, end, out, lf_owed);
}

std::size_t drop_carriage_returns(unsigned char* data, std::size_t size) {
  return available() ? drop_cr_blocks(data, size) : drop_cr_bytes(data, size);
}

std::size_t drop_crlf_carriage_returns(unsigned char* data, std::size_t size) {
  return available() ? drop_crlf_cr_blocks(data, size) : drop_crlf_cr_bytes(data, size, 0, 0);
}

#else

bool available() {
  return false;
}

std::size_t drop_carriage_returns(unsigned char* data, std::size_t size) {
  return drop_cr_bytes(data, size);
}

std::size_t drop_crlf_carriage_returns(unsigned char* data, std::size_t size) {
  return drop_crlf_cr_bytes(data, size, 0, 0);
}

const unsigned char* encode(const unsigned char* p, const unsigned char*, bool, unsigned char*&,
                            EncodeState&) {
  return p;
}

const unsigned char* decode(const unsigned char* p, const unsigned char*, bool, unsigned char*&,
                            bool&) {
  return p;
}

#endif

}  // namespace hexesc::whole_blocks
