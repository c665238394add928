#pragma once
// Finding a file along the current directory, the program's directory,
// PATH and the user's settings folder; the logo block.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace scrivel {

/// The found name with its directory, or empty. typed: the name in the
/// letter case the user wrote it (empty: name itself), tried as one of its
/// spellings outside the current directory.
std::string findOnPath(const std::string& name, const std::string& typed = {});

/// The name with its directory when the user's settings folder of the
/// program `program` ($XDG_CONFIG_HOME/program, ~/.config/program) holds
/// it, else empty; found as findOnPath finds it outside the current
/// directory. Empty too when that folder lies outside every drive.
std::string findInUserSettings(const std::string& name, const std::string& typed,
                               std::string_view program);

/// Reads logo block `number` and sets logoText (empty when no logo is
/// shown: always without colours).
void loadLogo(const std::string& fileName, int number, bool useColor, std::string& logoText);

/// One character shape of a logo block.
struct LogoGlyph {
  uint8_t code = 0;                  ///< the character code it replaces
  std::array<uint8_t, 16> bitmap{};  ///< pixel rows top to bottom, bit 7 leftmost
};

/// A logo block: the shapes to load and the text that shows them.
struct LogoBlock {
  std::vector<LogoGlyph> glyphs;  ///< at most kMaxLogoGlyphs
  std::string text;
};

inline constexpr int kMaxLogoGlyphs = 5;

/// Where an executable's image ends (its header says so), or -1 when the
/// bytes are neither an ELF nor an MZ executable or the header is cut short.
int64_t imageEnd(std::string_view file);

/// Reads block `number` (from 1) of a chain of logo blocks. The chain starts
/// at the image end when afterImage is set (an executable with blocks
/// appended), else at the start of file (a logo file). False, with block
/// emptied, when there is no such block or it is malformed (more than
/// kMaxLogoGlyphs glyphs, a length that does not cover its contents).
bool readLogoBlock(std::string_view file, bool afterImage, int number, LogoBlock& block);

/// Value of an environment variable as the program sees it: code page 850,
/// and PATH in DOS form (entries separated by ";", host directories given
/// as DOS paths on the drives of SCRIVEL_DRIVES). Empty when unset.
std::string environmentValue(const std::string& name);

/// A host PATH in DOS form: entries separated by ";". Empty entries and
/// entries outside every drive are left out.
std::string dosFormOfPathList(std::string_view hostPath);

}  // namespace scrivel
