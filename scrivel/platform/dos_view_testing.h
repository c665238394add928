#pragma once
// Test support: a temporary host directory mapped as drive C, with the
// DOS current directory at C:\WORK. The view is built from a drive map
// given as text; the environment and the process's working directory stay
// as they are.

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "scrivel/platform/dos_fs.h"

namespace scrivel::testing_support {

class DosViewFixture {
 public:
  /// extraDrives: more "X=/path" items for SCRIVEL_DRIVES, relative to the
  /// temporary directory ("D=ddrive" maps D to <temp>/ddrive, created).
  explicit DosViewFixture(const std::string& extraDrives = "") {
    std::string pattern = (std::filesystem::temp_directory_path() / "dosXXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = std::filesystem::canonical(pattern);
    std::filesystem::create_directory(root_ / "work");
    std::string drives = "C=" + root_.string();
    if (!extraDrives.empty()) {
      const std::filesystem::path extra = root_ / extraDrives.substr(2);
      std::filesystem::create_directory(extra);
      drives.push_back(';');
      drives.append(extraDrives, 0, 2);
      drives.append(extra.string());
    }
    platform::useDosView(drives, (root_ / "work").string());
  }
  ~DosViewFixture() {
    std::error_code ignored;
    // Read-only files and directories must not stop the cleanup.
    for (auto it = std::filesystem::recursive_directory_iterator(root_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
      if (!it->is_symlink()) ::chmod(it->path().c_str(), 0700);
    }
    std::filesystem::remove_all(root_, ignored);
    platform::useHostDosView();
  }
  DosViewFixture(const DosViewFixture&) = delete;
  DosViewFixture& operator=(const DosViewFixture&) = delete;

  /// Host path below the temporary directory (drive C's root).
  std::filesystem::path host(const std::string& relative) const { return root_ / relative; }

  /// Writes a host file (below the temporary directory).
  void write(const std::string& relative, const std::string& content = "x") const {
    std::ofstream(host(relative), std::ios::binary) << content;
  }
  std::string read(const std::string& relative) const {
    std::ifstream in(host(relative), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void makeDirectory(const std::string& relative) const {
    std::filesystem::create_directories(host(relative));
  }
  bool exists(const std::string& relative) const {
    return std::filesystem::exists(std::filesystem::symlink_status(host(relative)));
  }

 private:
  std::filesystem::path root_;
};

}  // namespace scrivel::testing_support
