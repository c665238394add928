/*
 * Checks, row by row, which lookup source wins for four pairings of named file and init file.
 */
#include "scrivel/run/run_settings.h"

#include <gtest/gtest.h>

#include <string>

namespace scrivel {
namespace {

TEST(LookupSource, NamedFileElseTheInitFileElseNone) {
  const struct {
    const char* what;
    std::string lookupFile;
    std::string initFile;
    std::string source;
  } cases[] = {
      {"a file named by /L", "C:\\T.LKP", "C:\\SCRIVEL.INI", "C:\\T.LKP"},
      {"none named: the init file's statements", "", "C:\\SCRIVEL.INI", "C:\\SCRIVEL.INI"},
      {"none named and no init file: the default table", "", "", ""},
      {"/-L: the default table despite an init file", std::string(1, '\0'), "C:\\SCRIVEL.INI", ""},
  };
  for (const auto& c : cases) {
    // Fresh settings per row, so nothing carries over from the row before.
    RunSettings s;
    s.lookupFile = c.lookupFile;
    s.initFilePath = c.initFile;
    // A mismatch does not stop the loop; the row's text tells which case failed.
    EXPECT_EQ(lookupSourceOf(s), c.source) << c.what;
  }
}

}  // namespace
}  // namespace scrivel
