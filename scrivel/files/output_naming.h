#pragma once
// Output names and the overwrite policy.

#include <string>

namespace scrivel {

struct ResolvedFile;

/// What output naming reads of the run's settings.
struct OutputOptions {
  std::string outputSpec;       ///< the output file, or the output directory of many inputs
  bool multipleInputs = false;  ///< outputSpec is a directory
  std::string overwriteMode;    ///< "" ask, "N" refuse, "O" overwrite
};

/// The output file name for one input file.
std::string outputNameFor(const OutputOptions& options, const std::string& inputName);

/// Applies the overwrite policy; returns when the output may be created,
/// ends the program with 255 otherwise.
void prepareOutputFile(const OutputOptions& options, const ResolvedFile& output);

}  // namespace scrivel
