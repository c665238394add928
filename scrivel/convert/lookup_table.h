#pragma once
// The character lookup table: one-for-one byte map plus multi-character
// replacements, built once per run.

#include <string>
#include <vector>

namespace scrivel {

struct LookupTable {
  std::string charMap = std::string(256, '\0');  ///< entry c = what byte c becomes
  std::string multiKeys;                         ///< k-th byte = k-th multi-character key
  std::vector<std::string> multiValues;          ///< replacement of the k-th key
};

/// The program-wide table.
LookupTable& lookupTable();

/// Builds the table from lookupFile ("" = the init file, a name, or one NUL
/// for none) and its section. false: a message was printed, the load failed.
bool loadLookupTable(const std::string& lookupFile, const std::string& sectionName);

/// Fills charMap with the system-defined default table.
void buildDefaultTable();

}  // namespace scrivel
