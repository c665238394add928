// Finding a file along the current directory, the program's own directory
// and PATH; reading the logo block behind the executable image.

#include "scrivel/files/path_search.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "scrivel/console/dos_services.h"
#include "scrivel/files/file_services.h"
#include "scrivel/files/path_routines.h"
#include "scrivel/platform/dos_file.h"
#include "scrivel/platform/dos_fs.h"
#include "scrivel/platform/host_files.h"
#include "scrivel/platform/user_folders.h"
#include "scrivel/text/cp850.h"
#include "scrivel/text/string_helpers.h"

namespace scrivel {
namespace {

/// Little-endian unsigned number of `size` bytes at offset, or -1 when the
/// bytes are not all there.
int64_t readNumber(std::string_view file, int64_t offset, int size) {
  if (offset < 0 || offset + size > static_cast<int64_t>(file.size())) return -1;
  uint64_t value = 0;
  for (int i = size - 1; i >= 0; --i)
    value = (value << 8) | static_cast<uint8_t>(file[static_cast<size_t>(offset + i)]);
  // Offsets beyond 2^62 cannot be inside any file we read.
  if (value > (uint64_t{1} << 62)) return -1;
  return static_cast<int64_t>(value);
}

/// The fields of an ELF header that say where its tables lie.
struct ElfLayout {
  bool wide = false;  ///< ELFCLASS64
  int word = 4;       ///< bytes of an address or offset
  int64_t phoff = -1, shoff = -1, phentsize = -1, phnum = -1, shentsize = -1, shnum = -1;

  bool complete() const {
    return phoff >= 0 && shoff >= 0 && phentsize >= 0 && phnum >= 0 && shentsize >= 0 && shnum >= 0;
  }
};

/// The layout of an ELF header; false when the file is no little-endian
/// ELF of 32 or 64 bits or the header is cut short.
bool readElfLayout(std::string_view file, ElfLayout& elf) {
  const auto fileClass = static_cast<uint8_t>(file[4]);
  if (fileClass != 1 && fileClass != 2) return false;
  if (static_cast<uint8_t>(file[5]) != 1) return false;  // only little-endian
  elf.wide = fileClass == 2;
  elf.word = elf.wide ? 8 : 4;
  elf.phoff = readNumber(file, elf.wide ? 32 : 28, elf.word);
  elf.shoff = readNumber(file, elf.wide ? 40 : 32, elf.word);
  elf.phentsize = readNumber(file, elf.wide ? 54 : 42, 2);
  elf.phnum = readNumber(file, elf.wide ? 56 : 44, 2);
  elf.shentsize = readNumber(file, elf.wide ? 58 : 46, 2);
  elf.shnum = readNumber(file, elf.wide ? 60 : 48, 2);
  return elf.complete();
}

/// The furthest end of the segments of the program header table, at least
/// end; -1 when an entry is cut short.
int64_t segmentsEnd(std::string_view file, const ElfLayout& elf, int64_t end) {
  for (int64_t i = 0; i < elf.phnum; ++i) {
    const int64_t entry = elf.phoff + i * elf.phentsize;
    const int64_t offset = readNumber(file, entry + (elf.wide ? 8 : 4), elf.word);
    const int64_t size = readNumber(file, entry + (elf.wide ? 32 : 16), elf.word);
    if (offset < 0 || size < 0) return -1;
    end = std::max(end, offset + size);
  }
  return end;
}

/// The furthest end of the sections with file contents, at least end; -1
/// when an entry is cut short.
int64_t sectionsEnd(std::string_view file, const ElfLayout& elf, int64_t end) {
  constexpr int64_t kNoBits = 8;  // SHT_NOBITS: no bytes in the file
  for (int64_t i = 0; i < elf.shnum; ++i) {
    const int64_t entry = elf.shoff + i * elf.shentsize;
    const int64_t type = readNumber(file, entry + 4, 4);
    const int64_t offset = readNumber(file, entry + (elf.wide ? 24 : 16), elf.word);
    const int64_t size = readNumber(file, entry + (elf.wide ? 32 : 20), elf.word);
    if (type < 0 || offset < 0 || size < 0) return -1;
    if (type != kNoBits) end = std::max(end, offset + size);
  }
  return end;
}

/// End of an ELF image: the furthest of the section header table, the
/// program header table and every segment and section with file contents.
int64_t elfImageEnd(std::string_view file) {
  ElfLayout elf;
  if (!readElfLayout(file, elf)) return -1;
  int64_t end = elf.wide ? 64 : 52;
  if (elf.shnum > 0) end = std::max(end, elf.shoff + elf.shnum * elf.shentsize);
  if (elf.phnum > 0) end = std::max(end, elf.phoff + elf.phnum * elf.phentsize);
  end = segmentsEnd(file, elf, end);
  return end < 0 ? -1 : sectionsEnd(file, elf, end);
}

/// A PATH entry of the host as a DOS directory: an absolute host path as
/// the DOS view names it (empty when it lies outside every drive), a
/// relative one with backslashes, relative to the current directory.
std::string dosDirectoryOf(std::string_view hostEntry) {
  if (hostEntry.empty()) return {};
  if (hostEntry[0] == '/') return platform::dosPathOfHostPath(hostEntry);
  bool lossless = true;
  std::string dos = utf8ToCp850(hostEntry, lossless);
  if (!lossless) return {};
  for (char& c : dos)
    if (c == '/') c = '\\';
  while (dos.size() > 1 && dos.back() == '\\') dos.pop_back();
  return upperCase(dos);
}

}  // namespace

std::string dosFormOfPathList(std::string_view hostPath) {
  std::string result;
  while (true) {
    const size_t end = hostPath.find(':');
    const std::string dir = dosDirectoryOf(hostPath.substr(0, end));
    if (!dir.empty()) {
      if (!result.empty()) result += ';';
      result += dir;
    }
    if (end == std::string_view::npos) break;
    hostPath = hostPath.substr(end + 1);
  }
  return result;
}

std::string environmentValue(const std::string& name) {
  const char* value = name.empty() ? nullptr : platform::environmentVariable(name);
  if (value == nullptr) return {};
  if (name == "PATH") return dosFormOfPathList(value);
  bool lossless = true;
  return utf8ToCp850(value, lossless);
}

std::string findOnPath(const std::string& name, const std::string& typed) {
  const std::string list = ";" + ownProgramDirectory() + ";" + environmentValue("PATH") + ";";
  size_t start = 0;
  bool first = true;
  platform::beginProbeSearch();
  while (start < list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string::npos) break;
    std::string entry = list.substr(start, end - start);
    start = end + 1;
    if (!entry.empty() && entry.back() != '\\') entry += '\\';
    // The current directory, whose listing serves the run's own names
    // anyway, is listed in full; the program's directory and the PATH
    // folders (/usr/bin holds thousands of entries) have their names read
    // for the one entry that holds the name, without a listing kept.
    const bool found = first ? fileExists(entry + name) : fileExistsByProbing(entry + name, typed);
    first = false;
    if (found) return entry + name;
  }
  return {};
}

std::string findInUserSettings(const std::string& name, const std::string& typed,
                               std::string_view program) {
  const std::string folder = platform::userSettingsFolder(program);
  if (folder.empty()) return {};
  std::string entry = platform::dosPathOfHostPath(folder);
  if (entry.empty()) return {};
  if (entry.back() != '\\') entry += '\\';
  entry += name;
  platform::beginProbeSearch();
  return fileExistsByProbing(entry, typed) ? entry : std::string();
}

int64_t imageEnd(std::string_view file) {
  if (file.size() >= 64 && file.substr(0, 4) ==
                               "\x7f"
                               "ELF")
    return elfImageEnd(file);
  if (file.size() >= 6 && file.substr(0, 2) == "MZ") {
    const int64_t lastPageBytes = readNumber(file, 2, 2);
    const int64_t pages = readNumber(file, 4, 2);
    if (pages == 0) return -1;
    return lastPageBytes > 0 ? (pages - 1) * 512 + lastPageBytes : pages * 512;
  }
  return -1;
}

bool readLogoBlock(std::string_view file, bool afterImage, int number, LogoBlock& block) {
  block = LogoBlock{};
  if (number < 1) return false;
  int64_t start = 0;
  if (afterImage) {
    start = imageEnd(file);
    if (start < 0) return false;
  }
  // Skip number - 1 blocks; a length too small to hold a block header ends
  // the chain (it would never move forward).
  for (int skipped = 1; skipped < number; ++skipped) {
    const int64_t length = readNumber(file, start, 4);
    if (length < 6) return false;
    start += length;
  }
  const int64_t length = readNumber(file, start, 4);
  const int64_t textLength = readNumber(file, start + 4, 1);
  const int64_t glyphCount = readNumber(file, start + 5, 1);
  if (length < 0 || textLength < 0 || glyphCount < 0) return false;
  if (glyphCount > kMaxLogoGlyphs) return false;
  const int64_t needed = 6 + 17 * glyphCount + textLength;
  if (length < needed || start + needed > static_cast<int64_t>(file.size())) return false;
  int64_t at = start + 6;
  for (int64_t i = 0; i < glyphCount; ++i) {
    LogoGlyph glyph;
    glyph.code = static_cast<uint8_t>(file[static_cast<size_t>(at)]);
    for (size_t row = 0; row < 16; ++row)
      glyph.bitmap[row] = static_cast<uint8_t>(file[static_cast<size_t>(at + 1) + row]);
    block.glyphs.push_back(glyph);
    at += 17;
  }
  block.text = std::string(file.substr(static_cast<size_t>(at), static_cast<size_t>(textLength)));
  return true;
}

void loadLogo(const std::string& fileName, int number, bool useColor, std::string& logoText) {
  // This platform's executable is never the development environment's own,
  // so the logo always comes from behind the program's image; fileName is
  // the logo file of that other case.
  (void)fileName;
  logoText.clear();
  int major = 0;
  int minor = 0;
  getDosVersion(major, minor);
  if (stdoutRedirected() != 0 || !useColor || vgaPresent() == 0 || major <= 2) return;
  const std::string path = ownProgramPath();
  if (path.empty() || !fileExists(path)) return;
  platform::openForInput(platform::kLogoFile, path);
  const std::string file =
      platform::readBytes(platform::kLogoFile, platform::fileLength(platform::kLogoFile));
  platform::closeFile(platform::kLogoFile);
  LogoBlock block;
  if (!readLogoBlock(file, true, number, block)) return;
  for (const LogoGlyph& glyph : block.glyphs) loadGlyph(glyph.code, glyph.bitmap.data());
  logoText = block.text;
}

}  // namespace scrivel
