#pragma once
// What the tests of the built scrivel share: a drive C of its own for each
// test, runs of the program on it with none of the host's settings leaking
// in, and the lines of what a run printed.

#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "program_runner.h"

namespace testing_support {

/// The lines of a program's output, the CR of each CR LF end removed.
inline std::vector<std::string> outputLines(const std::string& output) {
  std::vector<std::string> lines;
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

inline bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

inline std::string rightTrimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

/// Options for a run of scrivel with drive C mapped to driveC: it works in
/// the folder below driveC (its root when empty), SCRIVEL and QZ are unset,
/// the user's settings folder is one that does not exist, and PATH is the
/// given one (empty: nothing on it).
inline RunOptions driveCOptions(const TempDir& driveC, const std::string& path = "",
                                const std::string& workingFolder = "") {
  RunOptions options;
  options.workingDirectory =
      workingFolder.empty() ? driveC.str() : (driveC.path() / workingFolder).string();
  options.env["SCRIVEL_DRIVES"] = "C=" + driveC.str();
  options.env["SCRIVEL"] = std::nullopt;
  options.env["QZ"] = std::nullopt;
  options.env["PATH"] = path;
  // The user's settings folder of the host, with its init file, stays out.
  options.env["XDG_CONFIG_HOME"] = driveC.str() + "/.no-settings";
  return options;
}

#ifdef SCRIVEL_BINARY
inline RunResult runScrivel(const std::vector<std::string>& args, const RunOptions& options) {
  return runProgram(SCRIVEL_BINARY, args, options);
}
#endif

/// A drive C for a fixture: a temporary directory that a table of cases can
/// replace by a fresh one for each case.
class TestDrive {
 public:
  TempDir& root() const { return *drive_; }
  void freshDrive() { drive_ = std::make_unique<TempDir>(); }

 private:
  std::unique_ptr<TempDir> drive_ = std::make_unique<TempDir>();
};

/// Names of the regular files directly in folder.
inline std::set<std::string> regularFileNames(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.is_regular_file()) names.insert(e.path().filename().string());
  return names;
}

}  // namespace testing_support
