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

/// The work of EXTFSPEC: the part of the name still to be taken, the full
/// path so far and the status.
struct SpecWork {
  std::string rest;
  std::string full;
  int status = 0;
};

/// The default extension without its dot, at most three characters.
std::string extensionOf(const std::string& defaultExtension) {
  const std::string extension = upperCase(defaultExtension);
  if (!extension.empty() && extension[0] == '.') return extension.substr(1, 3);
  return extension.substr(0, 3);
}

/// The name upper-cased with slashes as backslashes; malformed (-1) when
/// empty or holding a character that no DOS name holds.
void checkCharacters(SpecWork& work, const std::string& fileSpec) {
  work.rest = upperCase(fileSpec);
  if (work.rest.empty()) work.status = -1;
  for (char& c : work.rest) {
    if (forbiddenInSpec(static_cast<unsigned char>(c))) work.status = -1;
    if (c == '/') c = '\\';
  }
}

/// Takes the drive off the front of the name and starts the full path with
/// it; status 1 when that drive cannot be selected. Returns the drive.
std::string takeDrive(SpecWork& work) {
  std::string drive;
  const size_t colon = work.rest.find(':');
  if (colon == std::string::npos) {
    drive = currentDrive();
  } else if (colon == 1) {
    drive = work.rest.substr(0, 1);
    work.rest.erase(0, 2);
    const std::string current = currentDrive();
    if (drive != current) {
      selectDrive(drive);
      if (currentDrive() != drive) work.status = 1;
      selectDrive(current);
    }
  } else {
    work.status = -1;
  }
  if (work.rest.find(':') != std::string::npos) work.status = -1;
  work.full = drive + ":\\";
  return drive;
}

/// A name from the root leaves the full path at the root; any other starts
/// in the drive's current directory.
void startDirectory(SpecWork& work, const std::string& drive) {
  if (!work.rest.empty() && work.rest[0] == '\\') {
    work.rest.erase(0, 1);
  } else if (work.status == 0) {
    const std::string directory = currentDirectory(drive);
    if (directory.size() > 1) work.full += directory.substr(1) + "\\";
  }
}

/// Takes every component before the last backslash onto the full path,
/// "." and ".." as they go.
void takeDirectories(SpecWork& work) {
  std::string& s = work.rest;
  std::string& full = work.full;
  for (;;) {
    if (s == "." || s == "..") s += "\\";
    const size_t backslash = s.find('\\');
    if (backslash == std::string::npos) break;
    if (backslash == 0) {
      work.status = -1;
      break;
    }
    const std::string component = s.substr(0, backslash);
    s.erase(0, backslash + 1);
    if (component == "..") {
      if (full.size() > 3) {
        full.pop_back();
        while (!full.empty() && full.back() != '\\') full.pop_back();
      } else {
        work.status = -1;
      }
    } else if (component != ".") {
      full += shortName(full, component, work.status) + "\\";
    }
    if (work.status != 0) break;
  }
}

/// Turns the last component into its 8.3 form; true when it was typed with a dot.
bool takeLastComponent(SpecWork& work) {
  std::string& s = work.rest;
  const size_t dot = s.find('.');
  if (dot == std::string::npos) {
    s = shortName(work.full, s, work.status);
    return false;
  }
  const std::string name = s.substr(0, std::min<size_t>(dot, 8));
  const std::string ext = s.substr(dot + 1, 3);
  if (ext.find('.') != std::string::npos) work.status = -1;
  s = work.status == 0 ? shortName(work.full, s, work.status) : name + "." + ext;
  return true;
}

/// Ends the full path: a directory (or nothing after the last backslash)
/// becomes a search of every file in it, a name without a dot gets the
/// default extension; status 2 when the directory is missing.
void finishPath(SpecWork& work, bool hasDot, const std::string& extension) {
  const std::string& s = work.rest;
  std::string& full = work.full;
  if (s.empty()) {
    if (full.size() > 3 && !directoryExists(withoutTrailingBackslash(full))) work.status = 2;
    full += "*.*";
    return;
  }
  if (work.status == 0) {
    if (directoryExists(full + s)) {
      full += s + "\\*.*";
      return;
    }
    if (full.size() > 3 && !directoryExists(withoutTrailingBackslash(full))) work.status = 2;
  }
  full += s;
  if (!hasDot && work.status != -1) full += "." + extension;
}

}  // namespace

void EXTFSPEC(const std::string& fileSpec, const std::string& defaultExtension,
              std::string& fullSpec, int& status) {
  // Inputs are read completely before any output is written: callers pass
  // one variable as fileSpec and fullSpec.
  SpecWork work;
  checkCharacters(work, fileSpec);
  const std::string extension = extensionOf(defaultExtension);
  auto finish = [&] {
    fullSpec = work.full;
    status = work.status;
  };
  if (work.status == -1) return finish();

  const std::string drive = takeDrive(work);
  if (work.status == -1) return finish();
  startDirectory(work, drive);
  takeDirectories(work);
  if (work.status == -1) return finish();
  const bool hasDot = takeLastComponent(work);
  finishPath(work, hasDot, extension);
  finish();
}

std::string fullPathOf(const std::string& fileSpec) {
  std::string fullSpec;
  int status = 0;
  EXTFSPEC(fileSpec, "", fullSpec, status);
  return fullSpec;
}

}  // namespace scrivel
