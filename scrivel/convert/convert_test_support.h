#pragma once
// Test support for the conversion tests: a temporary host directory mapped
// as drive T, files written and read there, and the program-wide records
// put back to their defaults.

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "scrivel/convert/conversion_run.h"
#include "scrivel/platform/dos_fs.h"

namespace scrivel::testing_support {

/// A fresh temporary directory, reachable as drive T: while it lives.
class TempDrive {
 public:
  TempDrive() {
    std::string pattern = (std::filesystem::temp_directory_path() / "cvtXXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    platform::useDosView("C=/;T=" + root_.string(), std::filesystem::current_path().string());
  }
  ~TempDrive() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
    platform::useHostDosView();
  }
  TempDrive(const TempDrive&) = delete;
  TempDrive& operator=(const TempDrive&) = delete;

  /// DOS name of a file in the directory (name in upper-case 8.3 form).
  std::string dos(const std::string& name) const { return "T:\\" + name; }
  /// Host path of a file in the directory; DOS names arrive in lower case.
  std::filesystem::path host(const std::string& name) const { return root_ / name; }

  void write(const std::string& name, const std::string& content) const {
    std::ofstream(host(name), std::ios::binary) << content;
    platform::resetDosView();
  }
  /// Content of a file the program created (its lower-case host name).
  std::string read(const std::string& name) const {
    std::filesystem::path path = host(name);
    if (!std::filesystem::exists(path)) {
      std::string lower;
      for (char c : name) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
      path = host(lower);
    }
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  std::filesystem::path root_;
};

/// Options, lookup table and per-file counters as at the start of a run,
/// with the identity table.
inline void resetRunRecords(ConversionRun& run) {
  run = ConversionRun{};
  LookupTable& table = run.lookup;
  table.charMap.resize(256);
  for (int c = 0; c < 256; ++c) table.charMap[static_cast<size_t>(c)] = static_cast<char>(c);
}

/// The line transforms that change bytes of a line (right trim, tabs,
/// backspaces) off, and no status lines: a test's lines pass as they are
/// but for what it turns on.
inline void keepLineBytes(ConvertOptions& options) {
  options.trimRight = false;
  options.fixTabs = false;
  options.fixBackspaces = false;
  options.statusQuiet = true;
}

/// Random lines whose bytes come from alphabet, lengths up to maxLength,
/// ends drawn from ends, until they make total bytes at least.
inline std::string randomLines(std::mt19937& random, size_t total, const std::string& alphabet,
                               size_t maxLength, const std::vector<std::string>& ends) {
  std::string text;
  while (text.size() < total) {
    const size_t length = random() % (maxLength + 1);
    for (size_t i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
    text += ends[random() % ends.size()];
  }
  return text;
}

}  // namespace scrivel::testing_support
