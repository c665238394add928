#pragma once
// The character lookup table: one-for-one byte map plus multi-character
// replacements, built once per run.

#include <optional>
#include <string>
#include <vector>

#include "scrivel/convert/multi_lookup.h"

namespace scrivel {

struct LookupTable {
  std::string charMap = std::string(256, '\0');  ///< entry c = what byte c becomes
  std::string multiKeys;                         ///< k-th byte = k-th multi-character key
  std::vector<std::string> multiValues;          ///< replacement of the k-th key
  /// The multi-character entries folded into one map: built by
  /// loadLookupTable, and again by foldMultiLookups after the entries change.
  MultiLookup folded;
};

/// Folds the table's multi-character entries into table.folded.
void foldMultiLookups(LookupTable& table);

/// What the table is adjusted for once its statements are read.
struct LookupOptions {
  bool fixBackspaces = true;                    ///< backspaces reach the line transforms unchanged
  bool fixTabs = true;                          ///< tabs reach the line transforms unchanged
  std::optional<std::string> ejectReplacement;  ///< what a page eject becomes
  /// Without lookup statements: the built-in table (true), or every byte
  /// kept as it is (false).
  bool defaultTable = true;
};

/// Builds table from the statements of lookupFile's section ("" = no file:
/// the default table). false: a message was printed, the load failed.
bool loadLookupTable(LookupTable& table, const std::string& lookupFile,
                     const std::string& sectionName, const LookupOptions& options);

/// Fills the table's charMap with the system-defined default table.
void buildDefaultTable(LookupTable& table);

}  // namespace scrivel
