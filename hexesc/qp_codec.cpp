#include "hexesc/qp_codec.h"

#include "hexesc/byte_words.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace hexesc {

namespace {

constexpr unsigned char LF = '\n';
constexpr unsigned char TAB = '\t';
constexpr unsigned char SP = ' ';

/// Content bytes after which an encoded line gets a soft line break.
constexpr int kLineLimit = 72;

/// How the encoder treats each byte.
enum ByteClass : unsigned char { PLAIN, ESCAPED, LINE_END, DOT };

constexpr std::array<unsigned char, 256> make_encode_classes() {
  std::array<unsigned char, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    if (c == LF) classes[c] = LINE_END;
    else if (c == TAB) classes[c] = PLAIN;
    else if (c < 32 || c > 127 || c == '=') classes[c] = ESCAPED;
    else if (c == '.') classes[c] = DOT;
    else classes[c] = PLAIN;
  }
  return classes;
}
constexpr auto kEncodeClass = make_encode_classes();

constexpr std::array<bool, 256> make_hex_digits() {
  std::array<bool, 256> digits{};
  for (int c = '0'; c <= '9'; ++c) digits[c] = true;
  for (int c = 'A'; c <= 'F'; ++c) digits[c] = true;
  for (int c = 'a'; c <= 'f'; ++c) digits[c] = true;
  return digits;
}
constexpr auto kIsHexDigit = make_hex_digits();

unsigned char hex_digit(unsigned value) {
  return static_cast<unsigned char>(value <= 9 ? '0' + value : '0' + value + 7);
}

unsigned digit_value(unsigned char c) {
  unsigned v = c;
  if (v >= 'a') v -= 32;
  if (v > '9') v -= 7;
  return v & 15;
}

/// Input bytes encoded per staging round; each may take up to 5 output bytes.
constexpr std::size_t kEncodeChunk = 64 * 1024;
constexpr std::size_t kMaxOutputPerByte = 5;
/// Input bytes decoded per staging round.
constexpr std::size_t kDecodeChunk = 64 * 1024;

}  // namespace

unsigned char* encode_hex(unsigned char* stream_ptr, unsigned char blivit) {
  stream_ptr[0] = '=';
  stream_ptr[1] = hex_digit(blivit >> 4);
  stream_ptr[2] = hex_digit(blivit & 15u);
  return stream_ptr + 3;
}

unsigned char decode_hex(const unsigned char* streamptr) {
  return static_cast<unsigned char>(digit_value(streamptr[0]) << 4 | digit_value(streamptr[1]));
}

void Encoder::feed(const unsigned char* data, std::size_t size, OutStream& fout) {
  if (staging_.empty()) staging_.resize(kEncodeChunk * kMaxOutputPerByte);
  int index = index_;
  unsigned char pre = preblivit_;
  while (size > 0) {
    std::size_t chunk = std::min(size, kEncodeChunk);
    unsigned char* out = staging_.data();
    const unsigned char* end = data + chunk;
    const unsigned char* p = data;
    while (p != end) {
      // Plain bytes are copied up to eight at a time: no escape, no line
      // end, no dot right after a line end, and the line stays below the
      // limit (the byte that reaches it goes the single-byte way).
      while (end - p >= 8 && pre != LF) {
        std::uint64_t w = words::load(p);
        std::uint64_t marks = words::below_marks(w, 32) | words::above_marks(w, 126) |
                              words::byte_marks(w, '=');
        if (marks == 0 && index + 8 < kLineLimit) [[likely]] {
          words::store(out, w);
          out += 8;
          p += 8;
          index += 8;
          pre = static_cast<unsigned char>(w >> 56);
          continue;
        }
        int plain = marks == 0 ? 8 : words::first_marked(marks);
        int copied = std::min(plain, kLineLimit - 1 - index);
        if (copied > 0) {
          words::store(out, w);
          out += copied;
          p += copied;
          index += copied;
          pre = p[-1];
        }
        break;
      }
      if (p == end) break;
      unsigned char blivit = *p++;
      unsigned char cls = kEncodeClass[blivit];
      if (cls == DOT) cls = pre == LF ? ESCAPED : PLAIN;
      if (cls == LINE_END) {
        if (pre == SP || pre == TAB) {
          // Protect the trailing white space: soft break, then the real end.
          *out++ = '=';
          *out++ = LF;
        }
        *out++ = LF;
        index = 0;
      } else {
        if (cls == PLAIN) {
          *out++ = blivit;
          index += 1;
        } else {
          out = encode_hex(out, blivit);
          index += 3;
        }
        if (index >= kLineLimit) {
          *out++ = '=';
          *out++ = LF;
          index = 0;
        }
      }
      pre = blivit;
    }
    fout.write(staging_.data(), static_cast<std::size_t>(out - staging_.data()));
    data += chunk;
    size -= chunk;
  }
  index_ = index;
  preblivit_ = pre;
}

void Decoder::feed(const unsigned char* data, std::size_t size, OutStream& fout) {
  // The decoded text is never longer than its input: it is assembled in
  // staging and handed to fout in one piece per chunk.
  if (staging_.empty()) staging_.resize(kDecodeChunk);
  while (size > 0) {
    std::size_t chunk = std::min(size, kDecodeChunk);
    const unsigned char* p = data;
    const unsigned char* end = data + chunk;
    unsigned char* out = staging_.data();
    while (p != end) {
      if (state_ == 0 && end - p >= 8) {
        // Copy up to the next "=" eight bytes at a time.
        std::uint64_t w = words::load(p);
        std::uint64_t marks = words::byte_marks(w, '=');
        words::store(out, w);
        if (marks == 0) [[likely]] {
          out += 8;
          p += 8;
          continue;
        }
        int plain = words::first_marked(marks);
        out += plain;
        p += plain;
      }
      unsigned char blivit = *p++;
      if (state_ == 0) {
        if (blivit == '=') {
          state_ = 1;
          index_ = 0;
        } else {
          *out++ = blivit;
        }
      } else if (blivit == LF) {
        // Soft line break: "=", any pending digit and the line end vanish.
        state_ = 0;
        index_ = 0;
      } else if (kIsHexDigit[blivit]) {
        if (index_ == 0) {
          buf_[0] = blivit;
          index_ = 1;
        } else {
          buf_[1] = blivit;
          *out++ = decode_hex(buf_);
          state_ = 0;
          index_ = 0;
        }
      } else {
        // Malformed escape: pass it through as it stands. The "=" and the
        // pending digit were input bytes of this or an earlier chunk, so
        // they may not fit in staging: they go out on their own.
        fout.write(staging_.data(), static_cast<std::size_t>(out - staging_.data()));
        out = staging_.data();
        fputch('=', fout);
        if (index_ != 0) fputch(buf_[0], fout);
        fputch(blivit, fout);
        state_ = 0;
        index_ = 0;
      }
    }
    fout.write(staging_.data(), static_cast<std::size_t>(out - staging_.data()));
    data += chunk;
    size -= chunk;
  }
}

bool convert_pass(InStream& fin, OutStream& fout, Direction whattodo) {
  Encoder encoder;
  Decoder decoder;
  const unsigned char* data = nullptr;
  std::size_t size = 0;
  while (fin.next_block(data, size)) {
    if (whattodo == ENCODE) encoder.feed(data, size, fout);
    else decoder.feed(data, size, fout);
  }
  return !fin.failed();
}

}  // namespace hexesc
