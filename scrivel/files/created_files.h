#pragma once
// Files the run itself has created (outputs, backups, temporary files), so
// that a later step of the same run never takes one of them as an input nor
// deletes a backup made earlier in the run.

#include <string>

#include "scrivel/files/resolved_file.h"
#include "scrivel/text/name_digests.h"

namespace scrivel {

class CreatedFiles {
 public:
  /// Remembers that the run created (or replaced) the file fullName, a full DOS path.
  void note(const std::string& fullName);
  /// The same for a file whose canonical DOS path and host path are known
  /// (a file just opened).
  void note(const std::string& canonicalName, const std::string& hostPath);

  /// True when the run created the file fullName (a full DOS path) itself.
  bool madeThisRun(const std::string& fullName) const;
  bool madeThisRun(const ResolvedFile& file) const;

 private:
  // Every file the run made, under the host path its name reaches (two
  // drives may map onto one host folder, so one host file can have several
  // DOS names), or under its canonical DOS path where that reaches none.
  // Kept as digests, 8 bytes a key: a run over 100,000 files makes as many
  // files, and the run's memory is not to grow with their names.
  NameDigestSet names_;
};

}  // namespace scrivel
