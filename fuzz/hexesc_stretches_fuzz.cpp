// Fuzz target for the conversion of hexesc in stretches on several threads.
//
// Each input is converted by the plain pass and by the pipeline, with
// tiny stretches so that cuts fall everywhere, in both directions and on
// the streams of a named output, of an in-place run and of binary ones:
// the bytes, the answer about reading and about data after an end-of-file
// mark, and the malformed lines found when decoding must be the same (the
// binary streams with binary data, as -b converts it). The first three bytes pick the stretch size,
// the most bytes carried over a cut (small ones make stretches start inside a line) and the number
// of workers. Any difference aborts.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "hexesc/dos_stream.h"
#include "hexesc/qp_codec.h"
#include "hexesc/stretch_pipeline.h"

namespace {

using hexesc::Direction;
using hexesc::InStream;
using hexesc::OutStream;
using hexesc::StreamMode;

struct Result {
  std::string bytes;
  bool read_ok = false;
  bool data_after_mark = false;
  std::string findings;  ///< the lines found malformed, and their count
};

std::string findings_of(const hexesc::MalformedInput& check) {
  std::string shown;
  for (int i = 0; i < check.kept_count(); ++i)
    shown += std::to_string(check.kept()[i].line) + ":" +
             std::to_string(static_cast<int>(check.kept()[i].kind)) + " ";
  return shown + std::to_string(check.found());
}

Result run(const std::string& input, Direction whattodo, StreamMode in_mode, StreamMode out_mode,
           const hexesc::PipelineShape* shape) {
  Result r;
  InStream fin(input, in_mode, shape != nullptr ? 1 + shape->stretch / 2 : 1 << 16);
  OutStream fout(&r.bytes, out_mode);
  hexesc::MalformedInput check;
  const hexesc::PassOptions options{in_mode == StreamMode::BINARY, &check};
  if (shape == nullptr) {
    r.read_ok = hexesc::convert_pass(fin, fout, whattodo, options);
  } else {
    r.read_ok = hexesc::convert_in_stretches(fin, fout, whattodo, *shape, options);
  }
  if (!fout.close()) std::abort();
  r.data_after_mark = fin.data_after_mark();
  r.findings = findings_of(check);
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  hexesc::PipelineShape shape;
  shape.stretch = 1 + data[0] % 64;
  shape.carry = data[1] % 24;
  shape.workers = 1 + data[2] % 3;
  shape.slots = shape.workers + 4;
  std::string input(reinterpret_cast<const char*>(data + 3), size - 3);

  const StreamMode forms[][2] = {{StreamMode::TEXT, StreamMode::TEXT},
                                 {StreamMode::TEXT, StreamMode::BINARY},
                                 {StreamMode::BINARY, StreamMode::BINARY}};
  for (const auto& form : forms) {
    for (Direction whattodo : {hexesc::ENCODE, hexesc::DECODE}) {
      Result expected = run(input, whattodo, form[0], form[1], nullptr);
      Result got = run(input, whattodo, form[0], form[1], &shape);
      if (expected.bytes != got.bytes || expected.read_ok != got.read_ok ||
          expected.data_after_mark != got.data_after_mark || expected.findings != got.findings) {
        std::size_t at = 0;
        while (at < expected.bytes.size() && at < got.bytes.size() &&
               expected.bytes[at] == got.bytes[at])
          ++at;
        std::fprintf(stderr,
                     "stretches differ (%s, streams %d/%d, stretch %zu, carry %zu): %zu bytes "
                     "expected, %zu written, first difference at %zu\n",
                     whattodo == hexesc::ENCODE ? "encode" : "decode", static_cast<int>(form[0]),
                     static_cast<int>(form[1]), shape.stretch, shape.carry, expected.bytes.size(),
                     got.bytes.size(), at);
        std::abort();
      }
    }
  }
  return 0;
}
