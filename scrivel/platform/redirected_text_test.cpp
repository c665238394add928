#include "scrivel/platform/redirected_text.h"

#include <gtest/gtest.h>

#include <string>

namespace scrivel::platform {
namespace {

TEST(RedirectedText, PrintedLinesGoOutAsUtf8) {
  std::string out;
  RedirectedText text(out);
  text.print("Caf\x82 ");
  text.print("\xdb");
  text.newLine();
  text.newLine();
  text.print("a\nb\r\n");
  EXPECT_EQ("Caf\u00e9 \u2588\n\na\nb\n", out);
}

TEST(RedirectedText, AMoveToColumnOneEndsOnlyANonEmptyLine) {
  std::string out;
  RedirectedText text(out);
  text.toColumnOne();
  text.print("Done.");
  text.toColumnOne();
  text.toColumnOne();
  text.newLine();  // the line was ended by the move already
  text.newLine();  // an empty line of its own
  text.print("x\r");
  text.print("y");
  EXPECT_EQ("Done.\n\nx\ny", out);
}

TEST(RedirectedText, NoEscapeSequencesAndNoBell) {
  std::string out;
  RedirectedText text(out);
  text.print("a\ab\tc");
  EXPECT_EQ("ab\tc", out);
}

}  // namespace
}  // namespace scrivel::platform
