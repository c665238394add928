// Resolving DOS names in one large directory: the directory is listed once,
// so resolving each of its 10,000 files costs about as much as resolving one.

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "scrivel/files/file_services.h"
#include "scrivel/platform/dos_fs.h"

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "resolveXXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path root = pattern;
  constexpr int kFiles = 10000;
  for (int i = 0; i < kFiles; ++i) std::ofstream(root / ("file" + std::to_string(i) + ".txt"));
  ::setenv("SCRIVEL_DRIVES", ("C=" + root.string()).c_str(), 1);
  auto name = [](int i) { return "C:\\FILE" + std::to_string(i) + ".TXT"; };

  // First resolution: includes listing the directory.
  scrivel::platform::resetDosView();
  auto start = std::chrono::steady_clock::now();
  bool ok = scrivel::fileExists(name(0));
  const double first = secondsSince(start);

  // Every file once, as a run over all of them does.
  start = std::chrono::steady_clock::now();
  for (int i = 0; i < kFiles; ++i) ok = scrivel::fileExists(name(i)) && ok;
  const double all = secondsSince(start);

  // What one file would cost if every resolution listed the directory again.
  start = std::chrono::steady_clock::now();
  constexpr int kRelisted = 50;
  for (int i = 0; i < kRelisted; ++i) {
    scrivel::platform::resetDosView();
    ok = scrivel::fileExists(name(i)) && ok;
  }
  const double relisted = secondsSince(start) / kRelisted;

  std::printf("first resolution (lists %d entries): %.3f ms\n", kFiles, first * 1e3);
  std::printf("each of %d resolutions afterwards:  %.2f us (all: %.1f ms)\n", kFiles,
              all / kFiles * 1e6, all * 1e3);
  std::printf("one resolution with a fresh listing:  %.3f ms (x%d would be %.0f ms)\n",
              relisted * 1e3, kFiles, relisted * kFiles * 1e3);
  fs::remove_all(root);
  return ok ? 0 : 1;
}
