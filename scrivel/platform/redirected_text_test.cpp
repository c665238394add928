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
  // A control code in a printed name or parameter cannot act on the
  // terminal that shows the text later: it goes out as its screen glyph.
  out.clear();
  text.print(std::string("/X\x1b[31m \x1b]0;t\x07 \x00\x0c\x7f\b", 19));
  EXPECT_EQ("/X\u2190[31m \u2190]0;t \u0020\u2640\u2302\b", out);
  EXPECT_EQ(std::string::npos, out.find('\x1b'));
}

}  // namespace
}  // namespace scrivel::platform
