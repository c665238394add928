/*
 * Checks how splitWords fills its 31 slots, with blank and comma delimiters, with more words than
 * slots and with blank text.
 */
#include "scrivel/run/parameter_sources.h"

#include <gtest/gtest.h>

#include <string>

namespace scrivel {
namespace {

std::string numberedWords(int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) text += (text.empty() ? "W" : " W") + std::to_string(i);
  return text;
}

TEST(SplitWords, BlanksSeparateAndRunsCountAsOne) {
  ParameterWords words;
  // Left-over text must vanish: the slots are cleared before the new words go in.
  words[5] = "stale";
  splitWords("   *.TXT    C:\\OUT /TO   LF  ", " ", words);
  EXPECT_EQ("*.TXT", words[1]);
  EXPECT_EQ("C:\\OUT", words[2]);
  EXPECT_EQ("/TO", words[3]);
  EXPECT_EQ("LF", words[4]);
  for (int slot : {0, 5, 30}) EXPECT_EQ("", words[slot]) << slot;
}

TEST(SplitWords, WordsBeyondTheThirtiethStayTogetherInSlotZero) {
  ParameterWords words;
  splitWords(numberedWords(1, 40), " ", words);
  EXPECT_EQ("W1", words[1]);
  EXPECT_EQ("W30", words[30]);
  EXPECT_EQ(numberedWords(31, 40), words[0]);

  splitWords(numberedWords(1, 30), " ", words);
  EXPECT_EQ("W30", words[30]);
  EXPECT_EQ("", words[0]);
}

TEST(SplitWords, OtherDelimitersKeepBlanksInsideWords) {
  ParameterWords words;
  // Blanks are dropped at both ends of the text and after each delimiter, not before one, so "c "
  // keeps its blank. Two adjacent commas give an empty word, unlike a run of blanks.
  splitWords(" a b,, c ,d ", ",", words);
  EXPECT_EQ("a b", words[1]);
  EXPECT_EQ("", words[2]);
  EXPECT_EQ("c ", words[3]);
  EXPECT_EQ("d", words[4]);
}

TEST(SplitWords, EmptyText) {
  ParameterWords words;
  words[0] = "x";
  words[1] = "y";
  splitWords("    ", " ", words);
  for (const auto& word : words) EXPECT_EQ("", word);
}

}  // namespace
}  // namespace scrivel
