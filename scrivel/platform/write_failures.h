#pragma once
// What a failed write of an output, or a failed read of an input once it
// is open, does: end the run, as every unexpected file error does, or be
// kept for the caller, who drops that one file's output and goes on with
// the next file. The choice is the caller's, handed over with the output
// or the input as it is opened; the writes on the file layer's threads
// keep it with their output, so that a failure there reaches the same
// place.

#include <string>
#include <string_view>
#include <vector>

namespace scrivel::platform {

/// How a failed write, close or naming of an output, or a failed read of
/// an input, is reported.
struct WriteFailurePolicy {
  /// True: one line naming the file and the error, and the run ends (as
  /// fatalFileError). False: the failure is kept for takeWriteFailures,
  /// the output's partial file goes (an input ends at the failure, and its
  /// output is dropped), and the run goes on; a closed pipe on standard
  /// output ends the run quietly then, as it ends a filter.
  bool endsRun = true;
  /// Kept with a failure that does not end the run: the caller's own name
  /// of the file the output was written for, or the input read.
  std::string label;
};

/// A failure kept for the caller.
struct WriteFailure {
  std::string label;  ///< the policy's label
  std::string what;   ///< the step that failed ("writing", "closing", "reading", ...)
  int error = 0;      ///< the host error number
};

/// The one report of a failed step of an output or input named name (for
/// the line that ends the run). Under a policy that ends the run this does not
/// return; otherwise the failure is kept and the caller drops the output.
/// Safe on any thread.
void reportWriteFailure(const WriteFailurePolicy& policy, std::string_view name,
                        std::string_view what, int error);

/// The failures kept since the last call, oldest first.
std::vector<WriteFailure> takeWriteFailures();

}  // namespace scrivel::platform
