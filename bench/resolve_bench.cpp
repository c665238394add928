// Resolving DOS names in one large directory: the directory is listed once,
// so resolving each of its files costs about as much as resolving one, and
// the cost per file does not grow with the size of the directory. Measured
// for 1,000 and 10,000 files: existence tests, canonical paths (each of
// which asks whether the name is a directory) and directory tests.

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "scrivel/files/file_services.h"
#include "scrivel/files/path_routines.h"
#include "scrivel/platform/dos_fs.h"
#include "scrivel/text/string_helpers.h"

namespace {

namespace fs = std::filesystem;

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string dosName(int i) {
  return "C:\\FILE" + std::to_string(i) + ".TXT";
}

bool measure(int files) {
  std::string pattern = (fs::temp_directory_path() / "resolveXXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return false;
  const fs::path root = pattern;
  for (int i = 0; i < files; ++i) std::ofstream(root / ("file" + std::to_string(i) + ".txt"));
  ::setenv("SCRIVEL_DRIVES", ("C=" + root.string()).c_str(), 1);

  // First resolution: includes listing the directory.
  scrivel::platform::resetDosView();
  auto start = std::chrono::steady_clock::now();
  bool ok = scrivel::fileExists(dosName(0));
  const double first = secondsSince(start);

  // Every file once, as a run over all of them does.
  start = std::chrono::steady_clock::now();
  for (int i = 0; i < files; ++i) ok = scrivel::fileExists(dosName(i)) && ok;
  const double exists = secondsSince(start) / files;

  // Canonical paths: the input walk makes one of every file it finds.
  start = std::chrono::steady_clock::now();
  for (int i = 0; i < files; ++i) ok = !scrivel::fullPathOf(dosName(i)).empty() && ok;
  const double canonical = secondsSince(start) / files;

  // Directory tests of file names (a search for a plain name each).
  start = std::chrono::steady_clock::now();
  for (int i = 0; i < files; ++i) ok = !scrivel::directoryExists(dosName(i)) && ok;
  const double directoryTests = secondsSince(start) / files;

  // What one file would cost if every resolution listed the directory again.
  start = std::chrono::steady_clock::now();
  constexpr int kRelisted = 20;
  for (int i = 0; i < kRelisted; ++i) {
    scrivel::platform::resetDosView();
    ok = scrivel::fileExists(dosName(i)) && ok;
  }
  const double relisted = secondsSince(start) / kRelisted;

  std::printf(
      "%6d files: first %.3f ms; per file: exists %.2f us, fullPathOf %.2f us, "
      "directoryExists %.2f us; with a fresh listing %.3f ms\n",
      files, first * 1e3, exists * 1e6, canonical * 1e6, directoryTests * 1e6, relisted * 1e3);
  fs::remove_all(root);
  return ok;
}

// Long host names that share their first characters all want one DOS name;
// all but one get "~N" aliases. Listing such a directory stays linear.
bool measureAliases(int files) {
  std::string pattern = (fs::temp_directory_path() / "resolveXXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return false;
  const fs::path root = pattern;
  for (int i = 0; i < files; ++i)
    std::ofstream(root / ("longprefix_" + std::to_string(i) + ".txt"));
  ::setenv("SCRIVEL_DRIVES", ("C=" + root.string()).c_str(), 1);
  scrivel::platform::resetDosView();
  const auto start = std::chrono::steady_clock::now();
  const bool ok =
      scrivel::fileExists("C:\\LONGPREF.TXT") && scrivel::fileExists("C:\\LONG~999.TXT");
  const double first = secondsSince(start);
  std::printf("%6d long names with one prefix: listing and first resolution %.3f ms\n", files,
              first * 1e3);
  fs::remove_all(root);
  return ok;
}

}  // namespace

int main() {
  bool ok = true;
  for (const int files : {1000, 10000}) ok = measure(files) && ok;
  for (const int files : {1000, 10000}) ok = measureAliases(files) && ok;
  return ok ? 0 : 1;
}
