#include "scrivel/files/long_name_replacement.h"

#include <gtest/gtest.h>

namespace scrivel {
namespace {

// The backup name of a long host name: its extension replaced by "bak" in
// the letter case of that extension (or of the name when it has none), or
// ".bak" appended; a leading dot starts no extension.
TEST(LongNameReplacement, BackupNamesFollowTheHostName) {
  const struct {
    const char* host;
    const char* backup;
    const char* temporary;
  } cases[] = {
      {"meeting_notes_17.text", "meeting_notes_17.bak", "meeting_notes_17.{X}"},
      {"notes.txt.new", "notes.txt.bak", "notes.txt.{X}"},
      {"REPORT_FOR_2026.TXT", "REPORT_FOR_2026.BAK", "REPORT_FOR_2026.{X}"},
      {"Mixed_Case_Name.Txt", "Mixed_Case_Name.bak", "Mixed_Case_Name.{X}"},
      {"CHANGELOG_SINCE_1998", "CHANGELOG_SINCE_1998.BAK", "CHANGELOG_SINCE_1998.{X}"},
      {"makefile_of_the_tree", "makefile_of_the_tree.bak", "makefile_of_the_tree.{X}"},
      {"archive_2026.7z", "archive_2026.bak", "archive_2026.{X}"},
      {"NOTES_2026.123", "NOTES_2026.BAK", "NOTES_2026.{X}"},
      {".profile_of_me", ".profile_of_me.bak", ".profile_of_me.{X}"},
      {"my notes.txt", "my notes.bak", "my notes.{X}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.backup, withHostExtension(c.host, backupExtensionFor(c.host))) << c.host;
    EXPECT_EQ(c.temporary, withHostExtension(c.host, "{X}")) << c.host;
  }
}

}  // namespace
}  // namespace scrivel
