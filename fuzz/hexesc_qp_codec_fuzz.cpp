// Fuzz target for the quoted-printable pass of hexesc.
//
// Each input is run through the fast pass and through a plain byte-at-a-time
// model of the same rules kept here, in several block sizes:
//   - encoding, then decoding, gives the input back;
//   - the fast encoder and decoder write exactly what the model writes, on
//     arbitrary bytes and whatever the block size;
//   - the DOS text streams drop CR, end at the first byte 26 and write LF
//     as CR LF, as the model says, also onto the binary output of an
//     in-place run;
//   - the whole-block loops of the codec write what its step-by-step loops
//     write.
// Any difference aborts, so the fuzzer reports it with the input.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "hexesc/dos_stream.h"
#include "hexesc/qp_codec.h"

namespace {

using hexesc::Direction;
using hexesc::InStream;
using hexesc::OutStream;
using hexesc::StreamMode;

const char kDigits[] = "0123456789ABCDEF";

std::string model_encode(const std::string& in) {
  std::string out, line;
  unsigned char pre = 'X';
  for (unsigned char c : in) {
    bool escaped =
        c != '\n' && c != '\t' && (c < 32 || c > 127 || c == '=' || (c == '.' && pre == '\n'));
    bool flush = false;
    if (escaped) {
      line += '=';
      line += kDigits[c >> 4];
      line += kDigits[c & 15];
    } else {
      line += static_cast<char>(c);
    }
    if (c == '\n') {
      if (pre == ' ' || pre == '\t') {
        line.pop_back();
        line += "=\n\n";
      }
      flush = true;
    } else if (line.size() >= 72) {
      line += "=\n";
      flush = true;
    }
    pre = c;
    if (flush) {
      out += line;
      line.clear();
    }
  }
  return out + line;
}

bool is_hex(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

unsigned value(unsigned char c) {
  unsigned v = c;
  if (v >= 'a') v -= 32;
  if (v > '9') v -= 7;
  return v & 15;
}

std::string model_decode(const std::string& in) {
  std::string out;
  int state = 0;
  int pending = 0;
  unsigned char first = 0;
  for (unsigned char c : in) {
    if (state == 0) {
      if (c == '=')
        state = 1, pending = 0;
      else
        out += static_cast<char>(c);
    } else if (c == '\n') {
      state = 0, pending = 0;
    } else if (is_hex(c)) {
      if (pending == 0) {
        first = c, pending = 1;
      } else {
        out += static_cast<char>(value(first) << 4 | value(c));
        state = 0, pending = 0;
      }
    } else {
      out += '=';
      if (pending) out += static_cast<char>(first);
      out += static_cast<char>(c);
      state = 0, pending = 0;
    }
  }
  return out;
}

/// The text an input text stream hands out: no CR, nothing from the first 26 on.
std::string model_text_input(const std::string& in) {
  std::string out;
  for (char c : in) {
    if (c == '\x1A') break;
    if (c != '\r') out += c;
  }
  return out;
}

std::string model_text_output(const std::string& in) {
  std::string out;
  for (char c : in) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string run(const std::string& input, Direction whattodo, std::size_t slice, StreamMode in_mode,
                StreamMode out_mode) {
  std::string result;
  InStream fin(input, in_mode, slice);
  OutStream fout(&result, out_mode);
  if (!hexesc::convert_pass(fin, fout, whattodo) || !fout.close()) {
    std::fprintf(stderr, "pass failed on memory streams\n");
    std::abort();
  }
  return result;
}

/// The codec alone, fed the bytes in pieces of slice bytes, with its
/// whole-block loops (where the processor runs them) or step by step only.
std::string feed(const std::string& input, Direction whattodo, std::size_t slice, bool text,
                 bool whole_blocks) {
  std::string result;
  OutStream fout(&result, text ? StreamMode::TEXT : StreamMode::BINARY);
  hexesc::Encoder encoder(whole_blocks);
  hexesc::Decoder decoder(whole_blocks);
  const auto* bytes = reinterpret_cast<const unsigned char*>(input.data());
  for (std::size_t at = 0; at < input.size(); at += slice) {
    std::size_t size = std::min(slice, input.size() - at);
    if (whattodo == hexesc::ENCODE)
      encoder.feed(bytes + at, size, text, fout);
    else
      decoder.feed(bytes + at, size, text, fout);
  }
  if (!fout.close()) std::abort();
  return result;
}

void expect_same(const std::string& expected, const std::string& got, const char* what) {
  if (expected == got) return;
  std::size_t at = 0;
  while (at < expected.size() && at < got.size() && expected[at] == got[at]) ++at;
  std::fprintf(stderr, "%s: %zu bytes expected, %zu written, first difference at %zu\n", what,
               expected.size(), got.size(), at);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the block size the streams hand out, so that
  // every rule is also met across block ends.
  std::size_t slice = 1 + data[0] % 97;
  if (data[0] >= 200) slice = 1 << 16;
  std::string input(reinterpret_cast<const char*>(data + 1), size - 1);

  std::string encoded = model_encode(input);
  expect_same(encoded, run(input, hexesc::ENCODE, slice, StreamMode::BINARY, StreamMode::BINARY),
              "encode");
  expect_same(input, run(encoded, hexesc::DECODE, slice, StreamMode::BINARY, StreamMode::BINARY),
              "round trip");
  expect_same(model_decode(input),
              run(input, hexesc::DECODE, slice, StreamMode::BINARY, StreamMode::BINARY), "decode");

  // Through the text streams of a named output.
  std::string text = model_text_input(input);
  expect_same(model_text_output(model_encode(text)),
              run(input, hexesc::ENCODE, slice, StreamMode::TEXT, StreamMode::TEXT), "text encode");
  expect_same(model_text_output(model_decode(text)),
              run(input, hexesc::DECODE, slice, StreamMode::TEXT, StreamMode::TEXT), "text decode");
  // In place: a text input onto a binary output.
  expect_same(model_encode(text),
              run(input, hexesc::ENCODE, slice, StreamMode::TEXT, StreamMode::BINARY),
              "in-place encode");
  expect_same(model_decode(text),
              run(input, hexesc::DECODE, slice, StreamMode::TEXT, StreamMode::BINARY),
              "in-place decode");

  // The whole-block loops against the steps alone, on the bytes as they
  // are (CR bytes and marks included) and on the encoder's output.
  for (bool text_streams : {false, true}) {
    for (const std::string* bytes : {&input, &encoded}) {
      for (Direction whattodo : {hexesc::ENCODE, hexesc::DECODE}) {
        expect_same(feed(*bytes, whattodo, 1 << 16, text_streams, false),
                    feed(*bytes, whattodo, slice + 32, text_streams, true), "whole blocks");
      }
    }
  }
  return 0;
}
