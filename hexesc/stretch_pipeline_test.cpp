#include "hexesc/stretch_pipeline.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace hexesc {
namespace {

// The pipeline against the plain pass on the same bytes in memory: the
// same output, the same answer about reading and about data after an
// end-of-file mark, the same malformed lines found when decoding. Tiny stretches put the cuts, and
// the edges where a rest is carried or a stretch starts inside a line, at every position of short
// inputs.

struct Streams {
  StreamMode in;
  StreamMode out;
  const char* name;
  bool binary_data;  ///< the input taken as binary data (no lines)
};
// A named output (and standard output), in place, binary data on binary
// streams, and the Unix forms: Linux text encoded from a binary stream,
// and decoded from one whose encoded lines end in LF or CR LF.
const Streams kForms[] = {{StreamMode::TEXT, StreamMode::TEXT, "named", false},
                          {StreamMode::TEXT, StreamMode::BINARY, "in place", false},
                          {StreamMode::BINARY, StreamMode::BINARY, "binary", true},
                          {StreamMode::BINARY, StreamMode::BINARY, "unix", false},
                          {StreamMode::CRLF_AS_LF, StreamMode::BINARY, "unix lines", false}};

struct Result {
  std::string bytes;
  bool read_ok = false;
  bool data_after_mark = false;
  std::string findings;  ///< the malformed lines found: "LINE:KIND " each, then the count
  bool operator==(const Result&) const = default;
};

std::string findings_of(const MalformedInput& check) {
  std::string shown;
  for (int i = 0; i < check.kept_count(); ++i)
    shown += std::to_string(check.kept()[i].line) + ":" +
             std::to_string(static_cast<int>(check.kept()[i].kind)) + " ";
  return shown + std::to_string(check.found());
}

PassOptions options_for(const Streams& forms, MalformedInput* check) {
  return PassOptions{forms.binary_data, check};
}

Result plain(const std::string& input, Direction whattodo, const Streams& forms) {
  Result r;
  InStream fin(input, forms.in, 1 << 16);
  OutStream fout(&r.bytes, forms.out);
  MalformedInput check;
  r.read_ok = convert_pass(fin, fout, whattodo, options_for(forms, &check));
  EXPECT_TRUE(fout.close());
  r.data_after_mark = fin.data_after_mark();
  r.findings = findings_of(check);
  return r;
}

Result in_stretches(const std::string& input, Direction whattodo, const Streams& forms,
                    const PipelineShape& shape, std::size_t slice) {
  Result r;
  InStream fin(input, forms.in, slice);
  OutStream fout(&r.bytes, forms.out);
  MalformedInput check;
  r.read_ok = convert_in_stretches(fin, fout, whattodo, shape, options_for(forms, &check));
  EXPECT_TRUE(fout.close());
  r.data_after_mark = fin.data_after_mark();
  r.findings = findings_of(check);
  return r;
}

/// Checks every form and direction of input under shape; slice is the
/// most the memory stream hands out per read.
void expect_same(const std::string& input, const PipelineShape& shape, std::size_t slice,
                 const std::string& what) {
  for (const Streams& forms : kForms) {
    for (Direction whattodo : {ENCODE, DECODE}) {
      Result expected = plain(input, whattodo, forms);
      Result got = in_stretches(input, whattodo, forms, shape, slice);
      ASSERT_EQ(expected.bytes, got.bytes)
          << what << ", " << forms.name << (whattodo == ENCODE ? " encode" : " decode")
          << ", stretch " << shape.stretch << ", carry " << shape.carry;
      ASSERT_EQ(expected.read_ok, got.read_ok) << what;
      ASSERT_EQ(expected.data_after_mark, got.data_after_mark) << what;
      ASSERT_EQ(expected.findings, got.findings) << what << ", " << forms.name;
    }
  }
}

PipelineShape shape_of(std::size_t stretch, std::size_t carry, int workers = 3) {
  PipelineShape shape;
  shape.stretch = stretch;
  shape.carry = carry;
  shape.workers = workers;
  shape.slots = workers + 4;
  return shape;
}

// Inputs where the state at a cut matters, each with the work right after
// a line end: a dot (escaped only there), blanks before a line end (a soft
// break protects them), a CR LF (its CR dropped by text input), an escape
// ("=" and its digits), a soft break ("=" LF), a byte 26, a long line (a
// soft break after 72 bytes) and a line too long to carry.
const std::vector<std::string> kEdgeInputs = {
    "ab\n.c\n..\n.\n",
    "a \nb\t\n  \n\t\t\nc",
    "ab\r\ncd\r\n\r\n\r\r\nx\r",
    "no line end, a CR LF at every cut\r\n\r\n=\r\n=4\r\n\r",
    "=41=4\n=\n=0A=0d\n=ZZ=\r\n",
    "x=\ny=\r\n=\n\n=",
    "abc\n\x1A"
    "def",
    "abc\n\x1A\x1A\x1A",
    std::string(100, 'y') + "\n" + std::string(80, '.') + " \n",
    "\xE9\xE8\n\x01=\n" + std::string(30, '\xC4') + "\n",
    "=G1\n=4\n" + std::string(77, 'a') + "=4\n=X\n=Y\n=Z\n=1\n=2\n=3\n=4\n=5\n=6\n=7=",
};

TEST(StretchPipeline, CutsAtEveryPositionGiveThePlainPassBytes) {
  for (const std::string& input : kEdgeInputs) {
    for (std::size_t stretch = 1; stretch <= 12; ++stretch) {
      for (std::size_t carry : {0u, 1u, 3u, 64u}) {
        expect_same(input, shape_of(stretch, carry), stretch, "edge input");
        // Short reads: a stretch filled by several of them.
        expect_same(input, shape_of(stretch, carry), 1, "edge input, one byte a read");
      }
    }
  }
}

TEST(StretchPipeline, EndOfFileMarkAtEveryPositionAroundACut) {
  // A mark before, at and after every cut: what follows it is dropped, and
  // whether more than marks follow is told as the plain pass tells it.
  const std::string text = "ab \r\ncd.\r\n.ef=\r\ngh\r\n";
  for (std::size_t at = 0; at <= text.size(); ++at) {
    for (const std::string& after : {std::string(), std::string("\x1A\x1A"), std::string("z\n")}) {
      std::string input = text.substr(0, at) + "\x1A" + after + text.substr(at);
      for (std::size_t stretch : {3u, 5u, 8u})
        expect_same(input, shape_of(stretch, 4), stretch, "mark at " + std::to_string(at));
    }
  }
}

TEST(StretchPipeline, FileWithoutLineEndsGoesOnFromStateToState) {
  // Every stretch starts inside the one line: each starts from the state
  // the one before ended in (an escape cut after its "=" or a digit, a
  // line filling up, a CR waiting for its LF).
  const std::string pattern = "=41x\r=\xE9 .\t=\r";
  std::string input;
  for (std::size_t i = 0; i < 400; ++i) input += pattern[i * 7 % pattern.size()];
  for (std::size_t stretch : {1u, 2u, 7u, 50u, 1000u})
    expect_same(input, shape_of(stretch, 16), stretch, "no line end");
}

TEST(StretchPipeline, RandomTextUnderManyShapes) {
  std::mt19937 rng(7);
  const std::string alphabet =
      "abc  \t\t..==\r\r\n\n\n\x1A\xE9\xC4"
      "0A9f";
  for (int round = 0; round < 60; ++round) {
    std::string input(static_cast<std::size_t>(rng() % 3000), ' ');
    for (char& c : input) {
      c = alphabet[rng() % alphabet.size()];
      if (c == '\x1A' && rng() % 50 != 0) c = '\n';  // a mark now and then
    }
    std::size_t stretch = 1 + rng() % 300;
    std::size_t carry = rng() % 100;
    int workers = 1 + static_cast<int>(rng() % 4);
    expect_same(input, shape_of(stretch, carry, workers), 1 + rng() % 400,
                "random round " + std::to_string(round));
  }
}

TEST(StretchPipeline, TightestRingWithOneWorker) {
  // Two places and one worker: the writer converts every stretch it finds
  // the turn to read free for, between its writes, and the worker and the
  // writer take turns at each place.
  PipelineShape shape = shape_of(64, 16, 1);
  shape.slots = 2;
  std::mt19937 rng(5);
  const std::string alphabet = "ab \t.=\r\n\n\xE9";
  std::string input(20000, ' ');
  for (char& c : input) c = alphabet[rng() % alphabet.size()];
  expect_same(input, shape, 1 << 10, "tightest ring");
  for (const std::string& edge : kEdgeInputs) expect_same(edge, shape, 3, "tightest ring, edge");
}

TEST(StretchPipeline, RealSizedShapeOnLongText) {
  // The shape the program uses, over more than a ring of stretches, with
  // encoded text (soft breaks, escapes) to decode as well.
  const PipelineShape real;
  const std::size_t ring = real.stretch * static_cast<std::size_t>(real.slots);
  std::mt19937 rng(11);
  std::string text;
  while (text.size() < ring + real.stretch + real.stretch / 3) {
    std::size_t length = rng() % 120;
    for (std::size_t i = 0; i < length; ++i)
      text += static_cast<char>(" etaoin=.\t\xE9"[rng() % 11]);
    text += rng() % 4 == 0 ? "\n" : "\r\n";
  }
  expect_same(text, PipelineShape{}, 1 << 16, "long text");
  std::string encoded = plain(text, ENCODE, kForms[2]).bytes;
  expect_same(encoded, PipelineShape{}, 1 << 16, "long encoded text");
}

}  // namespace
}  // namespace hexesc
