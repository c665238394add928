#include "scrivel/text/code_notation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace scrivel {
namespace {

std::string bytes(std::initializer_list<int> codes) {
  std::string out;
  for (int c : codes) out += static_cast<char>(c);
  return out;
}

struct DecodeCase {
  std::string text;
  std::string expected;
};

TEST(DecodeCodes, ExamplesAndEdgeCases) {
  const std::vector<DecodeCase> cases = {
      {"&H3D", bytes({61})},
      {"\\061", bytes({61})},
      {"&H0D0A", bytes({13, 10})},
      {"&h0d0a ABC", bytes({13, 10, 65, 66, 67})},
      {"ABC&H0D0A", bytes({65, 66, 67, 13, 10})},
      {"AB &H41", bytes({65, 66, 32, 65})},
      {"&H41BC", bytes({65, 188})},
      {"&H414", bytes({65, 52})},
      {"x\\009y", bytes({120, 9, 121})},
      {"NULL", ""},
      {"none", ""},
      {"(NONE)", ""},
      {"(null)", ""},
      {"nUlL", ""},
      {"NULLS", "NULLS"},
      {"", ""},
      {"&H", ""},
      {"&H X", "X"},       // the blank after an empty run is its separator
      {"&H41  B", "A B"},  // the first blank ends the run, a second one stays
      {"&H41,B", "A,B"},   // any other non-digit ends the run and stays
      {"&H41&H42", "AB"},
      {"\\06", "\\06"},  // fewer than three digits: plain text
      {"\\0", "\\0"},
      {"&", "&"},
      {"&X", "&X"},
      {"a&b", "a&b"},
      {"&H41\\066C", "ABC"},  // a decimal code keeps the run open; the lone C ends it
      {"\\255\\000", bytes({255, 0})},
      {"&Hff", bytes({255})},
      {"&H4G", "4G"},  // a digit without a partner ends the run and is emitted
      {"Ab c", "Ab c"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decodeCodes(c.text), c.expected) << "text: " << c.text;
  }
}

TEST(DecodeCodes, ArgumentUnchanged) {
  const std::string text = "&H41";
  (void)decodeCodes(text);
  EXPECT_EQ(text, "&H41");
}

TEST(DecodeCodesChecked, ReportsDecimalCodeAbove255) {
  std::string decoded;
  std::string bad;
  EXPECT_FALSE(decodeCodesChecked("a\\256b", decoded, bad));
  EXPECT_EQ(bad, "\\256");
  EXPECT_FALSE(decodeCodesChecked("\\999", decoded, bad));
  EXPECT_EQ(bad, "\\999");

  EXPECT_TRUE(decodeCodesChecked("\\255&H41", decoded, bad));
  EXPECT_EQ(decoded, bytes({255, 65}));
  EXPECT_TRUE(bad.empty());
  EXPECT_TRUE(decodeCodesChecked("\\25", decoded, bad));  // not a code at all
  EXPECT_EQ(decoded, "\\25");
}

TEST(DecodeCodes, CodeAbove255IsPlainText) {
  EXPECT_EQ(decodeCodes("\\300"), "\\300");
  // Inside a run the backslash ends the run like any other non-digit.
  EXPECT_EQ(decodeCodes("&H41\\300"), "A\\300");
}

}  // namespace
}  // namespace scrivel
