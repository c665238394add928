/*
 * Pins the exact text of the listing, so a renamed or reordered column fails here. Names are tried
 * alone first, then one set of statistics goes through both output forms.
 */
#include "scrivel/run/file_info.h"

#include <gtest/gtest.h>

namespace scrivel {
namespace {

TEST(FileInfo, JsonNamesAreEscaped) {
  EXPECT_EQ(jsonString("a.txt"), "\"a.txt\"");
  EXPECT_EQ(jsonString("say \"hi\"\\x"), "\"say \\\"hi\\\"\\\\x\"");
  EXPECT_EQ(jsonString("tab\there\nnl\x01"), "\"tab\\there\\nnl\\u0001\"");
  EXPECT_EQ(jsonString("caf\xC3\xA9"), "\"caf\xC3\xA9\"");  // UTF-8 kept
  EXPECT_EQ(jsonString("caf\x82"), "\"caf\\u0082\"");       // other bytes by their codes
}

TEST(FileInfo, OneLinePerFileUnderItsHeader) {
  FileStatistics stats;
  // Six bytes in two lines: the first ends in CR LF after a blank, the second in a lone LF. Only
  // the text part is filled, so binary keeps its default and shows as "no".
  stats.text = scanText("a \r\nb\n");
  EXPECT_EQ(infoTableHeader(),
            "name\tbytes\tlines\tcrlf\tlf\tcr\tcrcrlf\ttrailing_blanks\ttabs\tbackspaces\t"
            "high_bytes\tutf8\tbom\tfinal_eol\teof_mark\tbinary\n");
  EXPECT_EQ(infoTableLine("x\ty.txt", stats),
            "x\\ty.txt\t6\t2\t1\t1\t0\t0\t1\t0\t0\t0\tyes\tnone\tyes\tno\tno\n");
  EXPECT_EQ(infoJsonLine("x.txt", stats),
            "{\"name\":\"x.txt\",\"bytes\":6,\"lines\":2,\"crlf\":1,\"lf\":1,\"cr\":0,"
            "\"crcrlf\":0,\"trailing_blanks\":1,\"tabs\":0,\"backspaces\":0,\"high_bytes\":0,"
            "\"utf8\":true,\"bom\":\"none\",\"final_eol\":true,\"eof_mark\":false,"
            "\"binary\":false}\n");
}

}  // namespace
}  // namespace scrivel
