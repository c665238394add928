#include "hexesc/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hexesc {
namespace {

struct Classified {
  std::vector<std::string> files;
  std::vector<std::string> options;
  int n_options = 0;
};

Classified classify(std::vector<std::string> args) {
  std::vector<char*> raw;
  for (auto& a : args) raw.push_back(a.data());
  ArgTable fileargs;
  ArgTable optargs;
  Classified result;
  result.n_options = classify_args(static_cast<int>(raw.size()), raw.data(), fileargs, optargs);
  for (const char* f : fileargs) {
    if (f) result.files.push_back(f);
  }
  for (const char* o : optargs) {
    if (o) result.options.push_back(o);
  }
  return result;
}

using Strings = std::vector<std::string>;

TEST(ClassifyArgs, SortsFilesAndOptionsInOrder) {
  auto c = classify({"hexesc", "-e", "in.txt", "-", "out.txt", "-?x", "third"});
  EXPECT_EQ(3, c.n_options);
  EXPECT_EQ((Strings{"hexesc", "in.txt", "out.txt", "third"}), c.files);
  EXPECT_EQ((Strings{"e", "", "?x"}), c.options);
}

TEST(ClassifyArgs, KeepsAtMost64OfAKindButCountsEveryOption) {
  Strings args{"hexesc"};
  for (int i = 0; i < 70; ++i) args.push_back("-x" + std::to_string(i));
  for (int i = 0; i < 70; ++i) args.push_back("f" + std::to_string(i));
  auto c = classify(args);
  EXPECT_EQ(70, c.n_options);
  EXPECT_EQ(64u, c.options.size());
  EXPECT_EQ(64u, c.files.size());
  EXPECT_EQ("f62", c.files.back());
}

TEST(ReadOptions, OnlyTheFirstCharacterCounts) {
  struct Case {
    Strings options;
    Direction whattodo;
    bool help;
  };
  const std::vector<Case> cases = {
      {{}, DECODE, false},
      {{"e"}, ENCODE, false},
      {{"E"}, ENCODE, false},
      {{"encode"}, ENCODE, false},
      {{"?"}, DECODE, true},
      {{"?e"}, DECODE, true},
      {{"x", "", "d"}, DECODE, false},
      {{"d", "?", "E"}, ENCODE, true},
  };
  for (const auto& c : cases) {
    ArgTable optargs{};
    for (std::size_t i = 0; i < c.options.size(); ++i) optargs[i] = c.options[i].c_str();
    OptionChoice choice = read_options(optargs, static_cast<int>(c.options.size()));
    EXPECT_EQ(c.whattodo, choice.whattodo) << ::testing::PrintToString(c.options);
    EXPECT_EQ(c.help, choice.help_flag) << ::testing::PrintToString(c.options);
  }
}

TEST(ReadOptions, IgnoresOptionsBeyondTheTable) {
  ArgTable optargs{};
  const char* plain = "x";
  optargs.fill(plain);
  EXPECT_EQ(DECODE, read_options(optargs, 100).whattodo);  // no read past entry 63
}

}  // namespace
}  // namespace hexesc
