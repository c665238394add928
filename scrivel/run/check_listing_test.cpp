/*
 * Checks the wording and order of changeDescription's list, feeding it scanText's counts of short
 * byte strings under the Unix mode's options and the default ones. Expected texts are compared
 * whole, so a new part or a changed order breaks them.
 */
#include "scrivel/run/check_listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scrivel/run/run_settings.h"
#include "scrivel/run/unix_mode.h"

namespace scrivel {
namespace {

/// The Unix mode's options, with the line-end kind the parameter check
/// makes of its LF.
ConvertOptions unixOptions() {
  RunSettings settings;
  applyUnixDefaults(settings);
  // The listing compares kinds, not bytes, so LF ends go unlisted only with the right kind set
  // here.
  settings.convert.outputEolKind = kEolLf;
  return settings.convert;
}

TEST(ChangeDescription, TellsWhatTheOptionsChange) {
  const ConvertOptions dos;  // CR LF out, trims, tabs, backspaces, a mark added
  const ConvertOptions unix = unixOptions();
  struct Case {
    std::string bytes;
    const ConvertOptions* options;
    std::string wanted;
  };
  // The literal with the mark is split because the "a" would otherwise be read as part of the hex
  // escape.
  const std::vector<Case> cases = {
      {"a\r\nb\r\nc\r\n", &unix, "CRLF line ends (3 lines)"},
      {"a\r\nb", &unix, "CRLF line ends (1 line)"},
      {"\xEF\xBB\xBF"
       "a\r\nb",
       &unix, "byte-order mark, CRLF line ends (1 line)"},
      {"a\r\nb", &dos, "no final line end"},
      {"a\rb\r\r\nc\n\x1a", &unix,
       "CR line ends (1 line), CR CR LF line ends (1 line), end-of-file mark"},
      {"a \t\n", &unix, "other bytes changed"},
      {"a \r\nb\tc\r\nd\b\r\n", &dos, "trailing blanks (1 line), tabs (1), backspaces (1)"},
      {"a\nb\n\x1a", &dos, "LF line ends (2 lines)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(changeDescription(scanText(c.bytes), *c.options), c.wanted)
        << testing::PrintToString(c.bytes);
}

// Without the record length the same bytes give "CRLF line ends (1 line)", as in the table above.
TEST(ChangeDescription, RecordsAreNoLineEnds) {
  ConvertOptions records = unixOptions();
  records.outRecordLength = 80;
  EXPECT_EQ(changeDescription(scanText("a\r\nb"), records), "other bytes changed");
}

}  // namespace
}  // namespace scrivel
