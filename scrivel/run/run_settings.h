#pragma once
// The record of run settings, owned by the program entry, filled by
// parseParameters and read-only afterwards, the few program-wide texts that
// go with it, and the options the lower layers are handed.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scrivel/convert/convert_options.h"
#include "scrivel/convert/lookup_table.h"

namespace scrivel {

/// What --info and --json print of each file instead of converting it.
enum class InfoForm : std::uint8_t {
  kNone,   ///< no such listing: the files are converted
  kTable,  ///< one tab-separated line per file, under a header
  kJson,   ///< one JSON object per file
};

/// Every setting the user can influence. Texts are code page 850 bytes.
/// Record lengths and intervals are whole numbers from 1 to 32767 once
/// validated (or -6000 for binary blocks, 0 for lines). What the conversion
/// reads is a part of its own, handed down whole.
/// One search for an init file along the folders the run looks in, and
/// what it found ("" nothing).
struct InitFileSearch {
  std::string name;
  std::string spelling;
  std::string defaultInitName;
  std::string fullName;
};

struct RunSettings {
  ConvertOptions convert;  ///< output names, transforms, line ends, status
  std::optional<std::string> ejectReplacement;
  bool debug = false;
  std::string inputSpec;
  std::string initFilePath;
  /// The init-file searches of this run: its early looks at the parameters
  /// and their reading look for the same name along the same folders, and
  /// a PATH folder of many entries costs a whole listing every time.
  std::vector<InitFileSearch> initFileSearches;
  bool textMode = true;
  std::string lookupFile;  ///< "" none named, a name, or one NUL for /-L
  bool verbose = false;    ///< Unix mode: one line per file (-v)
  bool force = false;      ///< Unix mode: binary files converted too (--force)
  /// --check: every file converted into nothing, the ones that would
  /// change listed; no file written.
  bool checkOnly = false;
  InfoForm info = InfoForm::kNone;  ///< --info, --json
  /// --editorconfig: the properties each file's .editorconfig files give
  /// it set that file's options, on top of the run's.
  bool editorConfig = false;
  /// The first word read that only the Unix mode takes (/V, /FORCE,
  /// /BACKUP), upper-cased; "" when none.
  std::string unixOnlyWord;

  /// The Unix mode's text: UTF-16 and UTF-32 with a byte-order mark are
  /// decoded, not taken for binary (not under /BINARY or --force).
  bool decodesWideText() const { return convert.unixMode && textMode && !force; }

  /// Puts every field that has a default back to it; the input and output
  /// file words and the init-file searches are left alone.
  void applyDefaults();
};

/// Constant one-byte strings.
inline const std::string backspaceChar(1, '\x08');
inline const std::string formFeedChar(1, '\x0c');
inline const std::string tabChar(1, '\x09');

/// What the lookup table is adjusted for.
LookupOptions lookupOptionsOf(const RunSettings& settings);

/// The lookup file to read: the one named, else the init file; "" for
/// none (/-L, or no init file).
std::string lookupSourceOf(const RunSettings& settings);

}  // namespace scrivel
