#pragma once
// Shared set-up of the scrivel fuzz targets: a temporary directory mapped as
// drive C with the working directory at C:\WORK, a console drawn into a
// string, and a program end that comes back to the target as an exception.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scrivel/platform/console_testing.h"
#include "scrivel/platform/dos_fs.h"
#include "scrivel/platform/program_end_testing.h"

namespace fuzz_support {

/// Thrown by the program end instead of leaving the process.
struct ProgramEnded {
  int exitCode;
};

[[noreturn]] inline void throwProgramEnd(int exitCode) {
  throw ProgramEnded{exitCode};
}

/// The directory behind drive C, made once per process and removed at exit.
inline const std::filesystem::path& driveRoot() {
  static const std::filesystem::path root = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "scrfuzzXXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    std::filesystem::path made = std::filesystem::canonical(pattern);
    std::filesystem::create_directories(made / "work" / "sub");
    std::filesystem::create_directories(made / "work" / "Long Folder Name");
    ::setenv("SCRIVEL_DRIVES", ("C=" + made.string()).c_str(), 1);
    ::unsetenv("SCRIVEL");
    std::filesystem::current_path(made / "work");
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(driveRoot(), ignored);
    });
    scrivel::platform::setProgramEndForTesting(throwProgramEnd);
    return made;
  }();
  return root;
}

/// Writes a host file below C:\WORK (relative name).
inline void writeWorkFile(const std::string& name, const std::string& content) {
  std::ofstream(driveRoot() / "work" / name, std::ios::binary | std::ios::trunc) << content;
}

/// Makes a fresh view of drive C and a fresh console for one input.
inline void startInput(std::string* screen) {
  driveRoot();
  scrivel::platform::resetDosView();
  screen->clear();
  scrivel::platform::useTestConsole(false, 25, 80, screen);
}

/// Cuts data at every byte separator; at most maxParts parts (the last one
/// keeps the rest).
inline std::vector<std::string> splitInput(const uint8_t* data, size_t size, char separator,
                                           size_t maxParts) {
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == separator && parts.size() < maxParts) {
      parts.emplace_back();
    } else {
      parts.back().push_back(c);
    }
  }
  return parts;
}

/// No key pressed, for the reader's key source.
inline std::string noKey() {
  return {};
}

/// Reads bytes from the front of the input; zero once it is used up.
struct Header {
  const uint8_t* data;
  size_t size;
  uint8_t next() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
};

}  // namespace fuzz_support
