#pragma once
// For tests and fuzz targets only: the multi-character lookups applied one
// entry at a time, as the table reads. Quadratic, but plainly right; the
// folded map must give the same bytes.

#include <cstddef>
#include <string>
#include <vector>

namespace scrivel::testing_support {

/// Every key of text replaced in turn, left to right, going on after each
/// inserted text (which its own entry never meets again, later ones do).
inline std::string entryByEntry(std::string text, const std::string& keys,
                                const std::vector<std::string>& values) {
  for (size_t k = 0; k < keys.size() && k < values.size(); ++k) {
    size_t at = text.find(keys[k]);
    while (at != std::string::npos) {
      text.replace(at, 1, values[k]);
      at = text.find(keys[k], at + values[k].size());
    }
  }
  return text;
}

}  // namespace scrivel::testing_support
