#include "hexesc/qp_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "hexesc/whole_blocks.h"

namespace hexesc {
namespace {

// Runs the pass over bytes in memory, with binary streams on both sides so
// that the codec's own bytes are seen. The input is fed once in large
// blocks and once in 7-byte slices, so every rule is also exercised across
// block ends; both must agree.
std::string run_pass(const std::string& input, Direction whattodo, bool binary = false) {
  std::string results[2];
  const std::size_t slices[2] = {1 << 16, 7};
  for (int i = 0; i < 2; ++i) {
    InStream fin(input, StreamMode::BINARY, slices[i]);
    OutStream fout(&results[i], StreamMode::BINARY);
    EXPECT_TRUE(convert_pass(fin, fout, whattodo, PassOptions{binary, nullptr}));
    EXPECT_TRUE(fout.close());
  }
  EXPECT_EQ(results[0], results[1]) << "block size changed the result";
  return results[0];
}
std::string encode(const std::string& input) {
  return run_pass(input, ENCODE);
}
std::string decode(const std::string& input) {
  return run_pass(input, DECODE);
}

std::string times(int n, char c) {
  return std::string(static_cast<std::size_t>(n), c);
}

struct Case {
  std::string input;
  std::string expected;
};

TEST(EncodeHex, WritesEqualsAndUpperCaseDigitsForEveryByte) {
  for (int b = 0; b < 256; ++b) {
    unsigned char out[4] = {};
    unsigned char* end = encode_hex(out, static_cast<unsigned char>(b));
    EXPECT_EQ(out + 3, end);
    char expected[4];
    std::snprintf(expected, sizeof expected, "=%02X", b);
    EXPECT_EQ(std::string(expected), std::string(reinterpret_cast<char*>(out), 3)) << b;
  }
}

TEST(DecodeHex, ReadsBothCasesOfEveryDigitPair) {
  const std::string digits = "0123456789ABCDEFabcdef";
  for (char hi : digits) {
    for (char lo : digits) {
      const unsigned char pair[2] = {static_cast<unsigned char>(hi),
                                     static_cast<unsigned char>(lo)};
      unsigned expected = static_cast<unsigned>(std::stoi(std::string{hi, lo}, nullptr, 16));
      EXPECT_EQ(expected, decode_hex(pair)) << hi << lo;
    }
  }
}

TEST(Encode, Table) {
  const std::vector<Case> cases = {
      {"", ""},
      {"a=b\n", "a=3Db\n"},
      {"abc \n", "abc =\n\n"},
      {"abc\t\n", "abc\t=\n\n"},
      {times(100, 'x') + "\n", times(72, 'x') + "=\n" + times(28, 'x') + "\n"},
      {"\xE9\x1B\x7F", "=E9=1B\x7F"},
      {".abc", ".abc"},
      {"abc\n.def\n", "abc\n=2Edef\n"},
      {"abc ", "abc "},
      {"a.b\n\n.\n", "a.b\n\n=2E\n"},
      {" \t~", " \t~"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, encode(c.input)) << c.input;
}

TEST(Encode, EscapesExactlyControlsHighBytesAndEquals) {
  for (int b = 0; b < 256; ++b) {
    std::string input = std::string("a") + static_cast<char>(b) + "a";
    bool plain = b == '\t' || b == '\n' || (b >= 32 && b <= 127 && b != '=');
    char hex[4];
    std::snprintf(hex, sizeof hex, "=%02X", b);
    std::string expected = plain ? input : std::string("a") + hex + "a";
    EXPECT_EQ(expected, encode(input)) << b;
  }
}

TEST(Encode, SoftBreakAfter72ContentBytesRealLineEndNeverDelayed) {
  // n plain bytes and a line end: a soft break after each 72 bytes, then
  // the rest and the real line end straight after it.
  for (int n = 0; n <= 220; ++n) {
    std::string expected;
    for (int k = 0; k < n / 72; ++k) expected += times(72, 'x') + "=\n";
    expected += times(n % 72, 'x') + "\n";
    EXPECT_EQ(expected, encode(times(n, 'x') + "\n")) << n;
  }
}

TEST(Encode, EscapeAtTheLimitGivesLinesOf72To74ContentBytes) {
  const std::vector<Case> cases = {
      {times(68, 'x') + "\xE9yz\n", times(68, 'x') + "=E9y=\nz\n"},
      {times(69, 'x') + "\xE9yz\n", times(69, 'x') + "=E9=\nyz\n"},
      {times(70, 'x') + "\xE9yz\n", times(70, 'x') + "=E9=\nyz\n"},
      {times(71, 'x') + "\xE9yz\n", times(71, 'x') + "=E9=\nyz\n"},
      {times(70, 'x') + " \n", times(70, 'x') + " =\n\n"},
      // The space reaches the limit: a soft break, then the protected end.
      {times(71, 'x') + " \n", times(71, 'x') + " =\n=\n\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, encode(c.input)) << c.input;
}

TEST(Encode, DotIsEscapedOnlyAfterARealLineEnd) {
  const std::vector<Case> cases = {
      {".", "."},
      {"\n.", "\n=2E"},
      {times(72, 'x') + ".\n", times(72, 'x') + "=\n.\n"},  // after a soft break
      {"a\n..\n", "a\n=2E.\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, encode(c.input)) << c.input;
}

TEST(Decode, Table) {
  const std::vector<Case> cases = {
      {"", ""},
      {"=3D", "="},
      {"=3d", "="},
      {"=\n", ""},
      {"=4\n", ""},
      {"abc=", "abc"},
      {"abc=4", "abc"},
      {"=G1", "=G1"},
      {"=4G=41", "=4GA"},
      {"==", "=="},
      {"===41", "==A"},
      {"abc \n", "abc \n"},
      {"abc =\n\n", "abc \n"},
      {"=e9=E9=1b", "\xE9\xE9\x1B"},
      {"= 41", "= 41"},
      {"=\xFF", "=\xFF"},
      {"a=\nb", "ab"},
      // Runs of escapes, broken by malformed ones and soft breaks.
      {"=C4=c4=G1=C4=4", "\xC4\xC4=G1\xC4"},
      {"=C4=C4=\n=C4=B3\n", "\xC4\xC4\xC4\xB3\n"},
      {"=C4=C4=C", "\xC4\xC4"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, decode(c.input)) << c.input;
}

// Output lines of the encoder: a line ending in "=" before its line end is
// a soft break.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1)
    lines.push_back(text.substr(start, lf - start));
  return lines;
}

TEST(RoundTrip, RandomBytesComeBackAndEncodedLinesKeepTheirLimits) {
  std::mt19937 rng(12345);
  // Bytes weighted towards the ones the rules care about.
  const std::string special = "\n\n\n  \t.=.=X";
  for (int round = 0; round < 300; ++round) {
    std::string input;
    std::size_t length = rng() % 2000;
    for (std::size_t i = 0; i < length; ++i) {
      if (rng() % 3 == 0)
        input += special[rng() % special.size()];
      else
        input += static_cast<char>(rng() % 256);
    }
    std::string encoded = encode(input);
    ASSERT_EQ(input, decode(encoded)) << "round " << round;
    for (const auto& line : lines_of(encoded)) {
      ASSERT_LE(line.size(), 75u) << line;
      if (line.empty()) continue;
      if (line.back() != '=') {
        ASSERT_LE(line.size(), 71u) << line;
      }
      ASSERT_TRUE(line.back() != ' ' && line.back() != '\t') << line;
      for (unsigned char c : line) ASSERT_TRUE(c == '\t' || (c >= 32 && c <= 127)) << line;
    }
  }
}

// The encoding steps one byte at a time, as plainly as they read, to check
// the word-wise copying of the real encoder against.
std::string reference_encode(const std::string& input) {
  std::string out;
  std::string line;
  unsigned char pre = 'X';
  for (unsigned char c : input) {
    // A control byte other than a line end or a tab, a byte above 127,
    // '=' and a dot that opens a line. Kept as separate terms: clang 14
    // at -O1 and above drops the dot rule from the one-expression form.
    const bool control = c < 32 && c != '\n' && c != '\t';
    const bool escaped = control || c > 127 || c == '=' || (c == '.' && pre == '\n');
    if (escaped) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "=%02X", c);
      line += hex;
    } else {
      line += static_cast<char>(c);
    }
    if (c == '\n') {
      if (pre == ' ' || pre == '\t') line.insert(line.size() - 1, "=\n");
      out += line;
      line.clear();
    } else if (line.size() >= 72) {
      out += line + "=\n";
      line.clear();
    }
    pre = c;
  }
  return out + line;
}

TEST(Encode, MatchesTheStepByStepEncodingOnRandomText) {
  std::mt19937 rng(2024);
  const std::string alphabet = "abcdefghij  \t\t..==\n\n\n~\x7F\xE9\x01";
  for (int round = 0; round < 300; ++round) {
    std::string input;
    std::size_t length = rng() % 3000;
    // Mostly letters, so that long plain runs meet the line limit.
    for (std::size_t i = 0; i < length; ++i)
      input +=
          rng() % 5 == 0 ? alphabet[rng() % alphabet.size()] : static_cast<char>('k' + rng() % 16);
    ASSERT_EQ(reference_encode(input), encode(input)) << "round " << round;
  }
}

// Through the text streams the pass drops the input's CR bytes itself and
// writes CR LF line ends itself; it must give what the binary pass gives
// on the input without its CR bytes (and cut at the first byte 26), with
// every LF then written as CR LF. Block sizes around the 16-byte blocks of
// the fast loops and inputs past its 16 KB rounds put every byte where a
// block or a round ends.
TEST(TextStreams, PassDropsCrAndWritesCrLfAsTheStreamsWould) {
  // Every LF written is a line end, the decoded one of "=0A" included.
  for (std::size_t slice : {std::size_t{1}, std::size_t{1} << 16}) {
    std::string got;
    InStream fin(std::string("a=0Ab=0a=\r\n=0\rA") + std::string(20, 'c'), StreamMode::TEXT, slice);
    OutStream fout(&got, StreamMode::TEXT);
    ASSERT_TRUE(convert_pass(fin, fout, DECODE));
    ASSERT_TRUE(fout.close());
    EXPECT_EQ("a\r\nb\r\n\r\n" + std::string(20, 'c'), got) << slice;
  }
  std::mt19937 rng(99);
  const std::string alphabet = "\r\r\r\n\n\n\r\n  \t..===3Dd9a0A\xE9\x1A";
  for (int round = 0; round < 120; ++round) {
    std::string input;
    std::size_t length = round % 10 == 0 ? 40000 + rng() % 2000 : rng() % 600;
    for (std::size_t i = 0; i < length; ++i) {
      // Few end-of-file marks, so that most inputs run to their end.
      char c =
          rng() % 4 == 0 ? alphabet[rng() % alphabet.size()] : static_cast<char>('f' + rng() % 20);
      if (c == '\x1A' && rng() % 8 != 0) c = '=';
      input += c;
    }
    std::string text;
    for (char c : input) {
      if (c == '\x1A') break;
      if (c != '\r') text += c;
    }
    for (Direction whattodo : {ENCODE, DECODE}) {
      std::string binary = run_pass(text, whattodo);
      std::string expected;
      for (char c : binary) {
        if (c == '\n') expected += '\r';
        expected += c;
      }
      for (std::size_t slice : {std::size_t{1}, std::size_t{15}, std::size_t{16}, std::size_t{17},
                                std::size_t{1} << 16}) {
        std::string got;
        InStream fin(input, StreamMode::TEXT, slice);
        OutStream fout(&got, StreamMode::TEXT);
        ASSERT_TRUE(convert_pass(fin, fout, whattodo));
        ASSERT_TRUE(fout.close());
        ASSERT_EQ(expected, got) << "round " << round << " slice " << slice << " direction "
                                 << whattodo;
        // In place: a text input onto a binary output gives the binary
        // pass's bytes, the same as the steps that drop each CR as they
        // meet it.
        std::string in_place;
        InStream text_in(input, StreamMode::TEXT, slice);
        OutStream binary_out(&in_place, StreamMode::BINARY);
        ASSERT_TRUE(convert_pass(text_in, binary_out, whattodo));
        ASSERT_TRUE(binary_out.close());
        ASSERT_EQ(binary, in_place) << "in place, round " << round << " slice " << slice;
        std::string steps;
        OutStream steps_out(&steps, StreamMode::BINARY);
        const auto* raw = reinterpret_cast<const unsigned char*>(input.data());
        std::size_t raw_size = std::min(input.find('\x1A'), input.size());
        if (whattodo == ENCODE)
          Encoder(false).feed(raw, raw_size, true, steps_out);
        else
          Decoder(false).feed(raw, raw_size, true, steps_out);
        ASSERT_TRUE(steps_out.close());
        ASSERT_EQ(steps, in_place) << "in place against the steps, round " << round;
      }
    }
  }
}

TEST(DropCarriageReturns, KeepsEveryOtherByteInOrderWhereverTheCrsFall) {
  // In place, 16 bytes at a time and one by one at the end: every CR at
  // every offset of a few blocks, runs of them, and random bytes.
  std::mt19937 rng(5);
  for (int round = 0; round < 400; ++round) {
    std::string input(static_cast<std::size_t>(round < 100 ? 50 : rng() % 300), 'x');
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<char>('a' + i % 26);
    if (round < 50) {
      input[static_cast<std::size_t>(round)] = '\r';
    } else if (round < 100) {
      input.replace(static_cast<std::size_t>(round - 50), 0, std::string(round % 20, '\r'));
    } else {
      for (char& c : input)
        if (rng() % 3 == 0) c = rng() % 2 == 0 ? '\r' : static_cast<char>(rng());
    }
    std::string expected;
    for (char c : input)
      if (c != '\r') expected += c;
    std::vector<unsigned char> bytes(input.begin(), input.end());
    std::size_t kept = whole_blocks::drop_carriage_returns(bytes.data(), bytes.size());
    ASSERT_EQ(expected, std::string(bytes.begin(), bytes.begin() + static_cast<long>(kept)))
        << "round " << round;
  }
}

TEST(Encode, RunsOfEscapedBytesMeetTheLineLimitAsSingleOnesDo) {
  // Box-drawing rules and text in another code page: long runs of escaped
  // bytes, taken together by the encoder, with plain bytes, blanks, dots
  // and line ends between them.
  std::mt19937 rng(31);
  const std::string alphabet = "\xC4\xC4\xC4\xB3\xDA=\x01xy .\n";
  for (int round = 0; round < 300; ++round) {
    std::string input;
    std::size_t length = rng() % 2500;
    while (input.size() < length)
      input += std::string(rng() % 40, alphabet[rng() % alphabet.size()]);
    std::string encoded = encode(input);
    ASSERT_EQ(reference_encode(input), encoded) << "round " << round;
    ASSERT_EQ(input, decode(encoded)) << "round " << round;
  }
}

// The whole-block loop of the encoder (16 bytes at a time, where the
// processor runs it) against the step-by-step loop alone, fed the same
// bytes in the given pieces, on text streams (CR LF line ends, the CR
// bytes left in the blocks) and on binary ones.
std::string encode_fed(const std::string& input, bool whole_blocks, bool text, std::size_t piece) {
  std::string got;
  OutStream fout(&got, text ? StreamMode::TEXT : StreamMode::BINARY);
  Encoder encoder(whole_blocks);
  const auto* data = reinterpret_cast<const unsigned char*>(input.data());
  for (std::size_t at = 0; at < input.size(); at += piece)
    encoder.feed(data + at, std::min(piece, input.size() - at), text, fout);
  EXPECT_TRUE(fout.close());
  return got;
}

void expect_whole_blocks_match_steps(const std::string& input, const std::string& what) {
  for (bool text : {true, false}) {
    std::string steps = encode_fed(input, false, text, 1 << 20);
    for (std::size_t piece : {std::size_t{1} << 20, std::size_t{33}, std::size_t{47}}) {
      ASSERT_EQ(steps, encode_fed(input, true, text, piece))
          << what << (text ? " (text)" : " (binary)") << " piece " << piece;
    }
  }
}

TEST(Encode, WholeBlocksMatchTheStepsWhereverTheWorkFallsInABlock) {
  // One thing that needs work, at every position around the first blocks
  // and the line limit: an escape, "=" and a line end, a blank before a
  // line end, a dot after one, a CR LF (split over a block edge at some
  // positions), a CR or LF on its own, an escape that fills the line.
  const std::vector<std::string> things = {
      "\xE9",  "=",    "=\r\n",  " \r\n",    "\t\r\n",
      "\r\n.", "\r\n", "\r",     "\n",       "\xC4\xC4\xC4\xC4",
      "\n.",   " \n",  "\r\r\n", "\x1B\r\n "};
  for (const auto& thing : things) {
    for (int at = 0; at < 100; ++at) {
      std::string line = times(at, 'x') + thing + times(90, 'y') + "\r\n";
      expect_whole_blocks_match_steps(line + line + line, thing + " at " + std::to_string(at));
    }
  }
}

TEST(Encode, WholeBlocksMatchTheStepsOnRandomText) {
  std::mt19937 rng(4242);
  const std::string alphabet = "\r\n\r\n\r\n\r\n  \t..==\xC4\xC4\xC4\xE9\x01\r\n";
  for (int round = 0; round < 400; ++round) {
    std::string input;
    std::size_t length = rng() % 1500;
    // Lines of words, some long, with runs of escaped bytes and blanks.
    while (input.size() < length) {
      if (rng() % 4 == 0)
        input += std::string(rng() % 30, alphabet[rng() % alphabet.size()]);
      else
        input += std::string(1 + rng() % 12, static_cast<char>('a' + rng() % 26)) + " ";
    }
    expect_whole_blocks_match_steps(input, "round " + std::to_string(round));
    if (HasFatalFailure()) return;
  }
}

// The decoder's whole-block loop against its step-by-step loop, as for the
// encoder.
std::string decode_fed(const std::string& input, bool whole_blocks, bool text, std::size_t piece) {
  std::string got;
  OutStream fout(&got, text ? StreamMode::TEXT : StreamMode::BINARY);
  Decoder decoder(whole_blocks);
  const auto* data = reinterpret_cast<const unsigned char*>(input.data());
  for (std::size_t at = 0; at < input.size(); at += piece)
    decoder.feed(data + at, std::min(piece, input.size() - at), text, fout);
  EXPECT_TRUE(fout.close());
  return got;
}

void expect_whole_decoding_matches_steps(const std::string& input, const std::string& what) {
  for (bool text : {true, false}) {
    std::string steps = decode_fed(input, false, text, 1 << 20);
    for (std::size_t piece : {std::size_t{1} << 20, std::size_t{33}, std::size_t{47}}) {
      ASSERT_EQ(steps, decode_fed(input, true, text, piece))
          << what << (text ? " (text)" : " (binary)") << " piece " << piece;
    }
  }
}

TEST(Decode, WholeBlocksMatchTheStepsWhereverTheWorkFallsInABlock) {
  // An escape, a soft break, a malformed or cut escape, a decoded LF or
  // CR, a CR LF (split over a block edge at some positions) or a CR or LF
  // on its own, at every position around the first blocks.
  const std::vector<std::string> things = {"=E9",        "=e9", "=\r\n",        "=\n",      "\r\n",
                                           "\r",         "\n",  "=C4=C4=C4=C4", "=0A",      "=0D",
                                           "=\r\n=\r\n", "=G1", "=4",           "==41",     "=\r41",
                                           "=4\r\n",     "=",   "\r\r\n",       "=3D=\r\nx"};
  for (const auto& thing : things) {
    for (int at = 0; at < 60; ++at) {
      std::string line = times(at, 'x') + thing + times(40, 'y') + "\r\n";
      expect_whole_decoding_matches_steps(line + line + line, thing + " at " + std::to_string(at));
    }
  }
}

TEST(Decode, WholeBlocksMatchTheStepsOnRandomText) {
  std::mt19937 rng(777);
  const std::vector<std::string> pieces = {"=C4", "=e9", "=\r\n", "\r\n", "=3D", "=0A", "=",  "=\n",
                                           "\n",  "\r",  "=4",    "=z",   " ",   "\t",  "=0d"};
  for (int round = 0; round < 400; ++round) {
    std::string input;
    std::size_t length = rng() % 1500;
    while (input.size() < length) {
      if (rng() % 3 == 0)
        input += pieces[rng() % pieces.size()];
      else
        input += std::string(1 + rng() % 12, static_cast<char>('a' + rng() % 26));
    }
    expect_whole_decoding_matches_steps(input, "round " + std::to_string(round));
    if (HasFatalFailure()) return;
  }
  // The encoder's own output, with its long runs of escapes and breaks.
  std::string text;
  for (int i = 0; i < 300; ++i)
    text += std::string(static_cast<std::size_t>(i % 90), i % 7 == 0 ? '\xC4' : 'w') + " \r\n";
  expect_whole_decoding_matches_steps(encode_fed(text, true, true, 1 << 20), "encoded text");
}

TEST(RoundTrip, RealText) {
  std::string text;
  for (int i = 0; i < 200; ++i) {
    text += "Line " + std::to_string(i) + ": caf\xE9 cr\xE8me = 3.50 \n";
    text += ". a dot line\twith a tab\t\n";
    text += std::string(static_cast<std::size_t>(i % 150), 'w') + "\n\n";
  }
  EXPECT_EQ(text, decode(encode(text)));
}

TEST(Encode, BinaryDataHasNoLinesEveryLineEndIsAnEscape) {
  const std::vector<Case> cases = {
      {"a\nb", "a=0Ab"},
      {"\r\n\x1A", "=0D=0A=1A"},
      // No protection of blanks before an LF: it ends no line.
      {"a \n", "a =0A"},
      // The output lines break only where they fill up.
      {times(30, '\n'), times(24, '\n').replace(0, 24, "") +
                            [] {
                              std::string s;
                              for (int i = 0; i < 24; ++i) s += "=0A";
                              s += "=\n";
                              for (int i = 0; i < 6; ++i) s += "=0A";
                              return s;
                            }()},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, run_pass(c.input, ENCODE, true)) << ::testing::PrintToString(c.input);
  // Every byte value, in every order of neighbours, comes back.
  std::mt19937 rng(3);
  std::string data(20000, '\0');
  for (char& c : data) c = static_cast<char>(rng());
  for (int b = 0; b < 256; ++b) data += static_cast<char>(b);
  EXPECT_TRUE(data == run_pass(run_pass(data, ENCODE, true), DECODE)) << "binary round trip";
}

}  // namespace
}  // namespace hexesc
