#pragma once
// Path routines: DOS file names made full and canonical. Texts are code
// page 850 bytes.

#include <string>

namespace scrivel {

/// Turns a file name (wildcards allowed) into a canonical full DOS path in 8.3 form.
/// status: 0 sound, 1 drive cannot be selected, 2 directory missing, -1 malformed.
void EXTFSPEC(const std::string& fileSpec, const std::string& defaultExtension,
              std::string& fullSpec, int& status);

/// EXTFSPEC with no default extension, status discarded.
std::string fullPathOf(const std::string& fileSpec);

}  // namespace scrivel
