#pragma once
// What a failed write of an output does: end the run, as every unexpected
// file error does, or be kept for the caller, who drops that one output and
// goes on with the next file. The choice is the caller's, handed over with
// the output; the writes on the file layer's threads keep it with their
// output, so that a failure there reaches the same place.

#include <string>
#include <string_view>
#include <vector>

namespace scrivel::platform {

/// How a failed write, close or naming of an output is reported.
struct WriteFailurePolicy {
  /// True: one line naming the file and the error, and the run ends (as
  /// fatalFileError). False: the failure is kept for takeWriteFailures,
  /// the output's partial file goes, and the run goes on.
  bool endsRun = true;
  /// Kept with a failure that does not end the run: the caller's own name
  /// of the file the output was written for.
  std::string label;
};

/// A failure kept for the caller.
struct WriteFailure {
  std::string label;  ///< the policy's label
  std::string what;   ///< the step that failed ("writing", "closing", ...)
  int error = 0;      ///< the host error number
};

/// The one report of a failed step of an output named name (for the line
/// that ends the run). Under a policy that ends the run this does not
/// return; otherwise the failure is kept and the caller drops the output.
/// Safe on any thread.
void reportWriteFailure(const WriteFailurePolicy& policy, std::string_view name,
                        std::string_view what, int error);

/// The failures kept since the last call, oldest first.
std::vector<WriteFailure> takeWriteFailures();

}  // namespace scrivel::platform
