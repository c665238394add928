// DOS path expansion: any typed name, with or without a default extension
// (the program's own texts, never typed), on a drive C
// with a few folders (one of them with a long host name). A sound result is
// a full upper-case path of 8.3 components on a drive, and expanding it
// again gives it back.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "scrivel/files/path_routines.h"
#include "scrivel/text/string_helpers.h"

namespace {

bool soundComponent(const std::string& component) {
  const size_t dot = component.find('.');
  const size_t base = dot == std::string::npos ? component.size() : dot;
  if (base > 8) return false;
  if (dot != std::string::npos && component.size() - dot - 1 > 3) return false;
  return true;
}

bool soundFullPath(const std::string& path) {
  if (path.size() < 3 || path[1] != ':' || path[2] != '\\') return false;
  if (path[0] < 'A' || path[0] > 'Z') return false;
  size_t start = 3;
  while (start < path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string::npos) end = path.size();
    if (!soundComponent(path.substr(start, end - start))) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string screen;
  fuzz_support::startInput(&screen);
  const auto parts = fuzz_support::splitInput(data, size, '\0', 2);
  const std::string typed = parts[0];
  static const char* const kExtensions[] = {"", ".TXT", "BAK", ".{X}"};
  const std::string extension = kExtensions[parts.size() > 1 ? parts[1].size() % 4 : 0];
  try {
    std::string full;
    int status = 0;
    scrivel::EXTFSPEC(typed, extension, full, status);
    if (status < -1 || status > 2) std::abort();
    if (status != 0) return 0;
    if (!soundFullPath(full)) std::abort();
    if (full != scrivel::upperCase(full)) std::abort();
    std::string again;
    int statusAgain = 0;
    scrivel::EXTFSPEC(full, "", again, statusAgain);
    if (statusAgain != 0 || again != full) std::abort();
  } catch (const fuzz_support::ProgramEnded&) {
    // A path routine never ends the program.
    std::abort();
  }
  return 0;
}
