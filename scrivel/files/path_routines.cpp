#include "scrivel/files/path_routines.h"

#include <algorithm>
#include <cstdint>

#include "scrivel/files/file_services.h"
#include "scrivel/text/string_helpers.h"

namespace scrivel {
namespace {

bool forbiddenInSpec(unsigned char c) {
  if (c < 32 || c == 127 || c == '"') return true;
  static constexpr std::string_view kForbidden = "+,;<=>[]|";
  return kForbidden.find(static_cast<char>(c)) != std::string_view::npos;
}

// "first 8 characters before the first dot, a dot and the first 3 after it",
// or the first 8 characters when there is no dot.
std::string cutComponent(const std::string& component) {
  const size_t dot = component.find('.');
  if (dot == std::string::npos) return component.substr(0, 8);
  return component.substr(0, std::min<size_t>(dot, 8)) + "." + component.substr(dot + 1, 3);
}

// The 8.3 form of a component typed into directory (the path so far). A
// long host name typed in full gets the DOS name of its own entry: where
// two long names share their first characters, the cut form belongs to
// only one of them, and a typed name must not reach the other's file.
std::string shortName(const std::string& directory, const std::string& component, int status) {
  std::string cut = cutComponent(component);
  if (status != 0 || cut == component || component.find_first_of("*?") != std::string::npos) {
    return cut;
  }
  std::string own = dosNameOfLongName(directory, component);
  return own.empty() ? cut : own;
}

// fullSpec without its trailing backslash, for the directory test.
std::string withoutTrailingBackslash(const std::string& path) {
  if (!path.empty() && path.back() == '\\') return path.substr(0, path.size() - 1);
  return path;
}

}  // namespace

void EXTFSPEC(const std::string& fileSpec, const std::string& defaultExtension,
              std::string& fullSpec, int& status) {
  // Inputs are read completely before any output is written: callers pass
  // one variable as fileSpec and fullSpec.
  std::string s = upperCase(fileSpec);
  std::string extension = upperCase(defaultExtension);
  if (!extension.empty() && extension[0] == '.') {
    extension = extension.substr(1, 3);
  } else {
    extension = extension.substr(0, 3);
  }
  std::string full;
  int result = 0;
  auto finish = [&] {
    fullSpec = full;
    status = result;
  };
  if (s.empty()) result = -1;

  // Character check.
  for (char& c : s) {
    if (forbiddenInSpec(static_cast<unsigned char>(c))) result = -1;
    if (c == '/') c = '\\';
  }
  if (result == -1) return finish();

  // Drive.
  std::string drive;
  const size_t colon = s.find(':');
  if (colon == std::string::npos) {
    drive = currentDrive();
  } else if (colon == 1) {
    drive = s.substr(0, 1);
    s.erase(0, 2);
    const std::string current = currentDrive();
    if (drive != current) {
      selectDrive(drive);
      if (currentDrive() != drive) result = 1;
      selectDrive(current);
    }
  } else {
    result = -1;
  }
  if (s.find(':') != std::string::npos) result = -1;
  full = drive + ":\\";
  if (result == -1) return finish();

  // Starting directory.
  if (!s.empty() && s[0] == '\\') {
    s.erase(0, 1);
  } else if (result == 0) {
    const std::string directory = currentDirectory(drive);
    if (directory.size() > 1) full += directory.substr(1) + "\\";
  }

  // Directory components.
  for (;;) {
    if (s == "." || s == "..") s += "\\";
    const size_t backslash = s.find('\\');
    if (backslash == std::string::npos) break;
    if (backslash == 0) {
      result = -1;
      break;
    }
    const std::string component = s.substr(0, backslash);
    s.erase(0, backslash + 1);
    if (component == "..") {
      if (full.size() > 3) {
        full.pop_back();
        while (!full.empty() && full.back() != '\\') full.pop_back();
      } else {
        result = -1;
      }
    } else if (component != ".") {
      full += shortName(full, component, result) + "\\";
    }
    if (result != 0) break;
  }
  if (result == -1) return finish();

  // Last component.
  const bool hasDot = s.find('.') != std::string::npos;
  if (hasDot) {
    const size_t dot = s.find('.');
    const std::string name = s.substr(0, std::min<size_t>(dot, 8));
    const std::string ext = s.substr(dot + 1, 3);
    if (ext.find('.') != std::string::npos) result = -1;
    s = result == 0 ? shortName(full, s, result) : name + "." + ext;
  } else {
    s = shortName(full, s, result);
  }

  if (s.empty()) {
    if (full.size() > 3 && !directoryExists(withoutTrailingBackslash(full))) result = 2;
    full += "*.*";
    return finish();
  }
  if (result == 0) {
    if (directoryExists(full + s)) {
      full += s + "\\*.*";
      return finish();
    }
    if (full.size() > 3 && !directoryExists(withoutTrailingBackslash(full))) result = 2;
  }
  full += s;
  if (!hasDot && result != -1) full += "." + extension;
  finish();
}

std::string fullPathOf(const std::string& fileSpec) {
  std::string fullSpec;
  int status = 0;
  EXTFSPEC(fileSpec, "", fullSpec, status);
  return fullSpec;
}

}  // namespace scrivel
