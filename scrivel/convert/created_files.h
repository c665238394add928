#pragma once
// Files the run itself has created (outputs, backups, temporary files), so
// that a later step of the same run never takes one of them as an input nor
// deletes a backup made earlier in the run.

#include <string>

namespace scrivel {

/// Remembers that the run created (or replaced) the file fullName, a full DOS path.
void noteCreatedFile(const std::string& fullName);

/// True when the run created the file fullName (a full DOS path) itself.
bool createdThisRun(const std::string& fullName);

}  // namespace scrivel
