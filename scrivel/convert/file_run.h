#pragma once
// The per-file run: converts one input file found by the input walk.

namespace scrivel {

struct ConversionRun;
struct ResolvedFile;

/// Converts the input file; true = go on with the next file, false = stop the run.
bool convertFile(ConversionRun& conversion, const ResolvedFile& input);

}  // namespace scrivel
