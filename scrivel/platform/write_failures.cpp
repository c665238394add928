#include "scrivel/platform/write_failures.h"

#include <cerrno>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "scrivel/platform/program_end.h"

namespace scrivel::platform {
namespace {

struct KeptFailures {
  std::mutex lock;
  std::vector<WriteFailure> failures;
  // A failure that found no memory to be kept in: reported all the same,
  // without its step.
  bool lostOne = false;
};

KeptFailures& kept() {
  static auto* failures = new KeptFailures;  // the file threads may outlive the end
  return *failures;
}

}  // namespace

void reportWriteFailure(const WriteFailurePolicy& policy, std::string_view name,
                        std::string_view what, int error) {
  if (policy.endsRun) fatalFileError(name, what, error);
  KeptFailures& state = kept();
  const std::lock_guard<std::mutex> held(state.lock);
  try {
    state.failures.push_back({policy.label, std::string(what), error});
  } catch (const std::bad_alloc&) {
    state.lostOne = true;
  }
}

std::vector<WriteFailure> takeWriteFailures() {
  KeptFailures& state = kept();
  const std::lock_guard<std::mutex> held(state.lock);
  std::vector<WriteFailure> taken = std::move(state.failures);
  state.failures.clear();
  if (state.lostOne) taken.push_back({"", "writing", ENOMEM});
  state.lostOne = false;
  return taken;
}

}  // namespace scrivel::platform
