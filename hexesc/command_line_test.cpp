/*
 * These tests pin down how arguments are sorted and how options are read, each step on its own.
 * The ClassifyArgs tests go through classify(), which turns the pointer tables into vectors of
 * strings that can be compared whole. The ReadOptions tests fill an ArgTable by hand, with the
 * leading dash already removed as classify_args() would leave it. Two of them run tables of cases,
 * and the option list printed as a label tells which case failed.
 */
#include "hexesc/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hexesc {
namespace {

// The filled entries of both tables as strings, and the count as returned, which may be larger
// than options.size().
struct Classified {
  std::vector<std::string> files;
  std::vector<std::string> options;
  int n_options = 0;
};

// Takes args by value because classify_args() wants writable char pointers; the strings are copied
// into the result before args goes away.
Classified classify(std::vector<std::string> args) {
  std::vector<char*> raw;
  for (auto& a : args) raw.push_back(a.data());
  ArgTable fileargs;
  ArgTable optargs;
  Classified result;
  result.n_options = classify_args(static_cast<int>(raw.size()), raw.data(), fileargs, optargs);
  for (const char* f : fileargs) {
    // Null marks an unused entry; the used ones come first, so skipping nulls keeps the order.
    if (f) result.files.push_back(f);
  }
  for (const char* o : optargs) {
    if (o) result.options.push_back(o);
  }
  return result;
}

using Strings = std::vector<std::string>;

TEST(ClassifyArgs, SortsFilesAndOptionsInOrder) {
  auto c = classify({"hexesc", "-e", "in.txt", "out.txt", "-?x", "--help", "third"});
  EXPECT_EQ(3, c.n_options);
  EXPECT_EQ((Strings{"hexesc", "in.txt", "out.txt", "third"}), c.files);
  EXPECT_EQ((Strings{"e", "?x", "-help"}), c.options);
}

TEST(ClassifyArgs, ADashAloneIsAFileWordForAStandardStream) {
  auto c = classify({"hexesc", "-", "-", "-e"});
  EXPECT_EQ(1, c.n_options);
  EXPECT_EQ((Strings{"hexesc", "-", "-"}), c.files);
}

// The program name takes one of the 64 file entries, so f0 to f62 fill the other 63 and f62 is the
// last one kept. All 70 options are counted although 64 are stored.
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

// "encode" counts as "e", but "-helpme", typed as "--helpme", must not count as "-help".
TEST(ReadOptions, ShortOptionsCountByTheirFirstCharacterLongOnesAsWholeWords) {
  struct Case {
    Strings options;
    Direction whattodo;
    bool help;
    bool help_only;
    bool version;
    std::string unknown;  // "" when none
  };
  // The case with "-encode" between "e" and "d" shows that an unknown option is noted without
  // ending the scan: the later "d" still decides the direction.
  const std::vector<Case> cases = {
      {{}, DECODE, false, false, false, ""},
      {{"e"}, ENCODE, false, false, false, ""},
      {{"E"}, ENCODE, false, false, false, ""},
      {{"encode"}, ENCODE, false, false, false, ""},
      {{"?"}, DECODE, true, false, false, ""},
      {{"?e"}, DECODE, true, false, false, ""},
      {{"e", "?", "E"}, ENCODE, true, false, false, ""},
      {{"h"}, DECODE, false, true, false, ""},
      {{"-help"}, DECODE, false, true, false, ""},
      {{"-version", "e"}, ENCODE, false, false, true, ""},
      {{"x"}, DECODE, false, false, false, "x"},
      {{"e", "-encode", "d"}, DECODE, false, false, false, "-encode"},
      {{"-helpme"}, DECODE, false, false, false, "-helpme"},
      {{"-"}, DECODE, false, false, false, "-"},
  };
  for (const auto& c : cases) {
    ArgTable optargs{};
    // The pointers stay good because the case that owns the strings outlives the call.
    for (std::size_t i = 0; i < c.options.size(); ++i) optargs[i] = c.options[i].c_str();
    OptionChoice choice = read_options(optargs, static_cast<int>(c.options.size()));
    std::string label = ::testing::PrintToString(c.options);
    EXPECT_EQ(c.whattodo, choice.whattodo) << label;
    EXPECT_EQ(c.help, choice.help_flag) << label;
    EXPECT_EQ(c.help_only, choice.help_only) << label;
    EXPECT_EQ(c.version, choice.version) << label;
    EXPECT_EQ(c.unknown, choice.unknown ? choice.unknown : "") << label;
  }
}

// A count of 100 is what classify_args() could return for 100 options; the reader has to cut it
// down to the 64 entries there are.
TEST(ReadOptions, IgnoresOptionsBeyondTheTable) {
  ArgTable optargs{};
  const char* plain = "?";
  optargs.fill(plain);
  EXPECT_EQ(DECODE, read_options(optargs, 100).whattodo);  // no read past entry 63
}

// Unix mode and binary data are independent of the direction and of each other, so "u", "b" and
// "d" together set both flags.
TEST(ReadOptions, DirectionUnixModeAndBinaryDataByTheirFirstLetter) {
  struct Case {
    Strings options;
    Direction whattodo;
    bool unix_mode;
    bool binary;
    std::string unknown;  // "" when none
  };
  const std::vector<Case> cases = {
      {{"d"}, DECODE, false, false, ""},
      {{"D"}, DECODE, false, false, ""},
      {{"e", "d"}, DECODE, false, false, ""},  // the last direction wins
      {{"d", "e"}, ENCODE, false, false, ""},
      {{"u"}, DECODE, true, false, ""},
      {{"U", "e"}, ENCODE, true, false, ""},
      {{"-unix"}, DECODE, true, false, ""},
      {{"b", "e"}, ENCODE, false, true, ""},
      {{"B"}, DECODE, false, true, ""},
      {{"u", "b", "d"}, DECODE, true, true, ""},
      {{"-binary"}, DECODE, false, false, "-binary"},
      {{"-unixes"}, DECODE, false, false, "-unixes"},
  };
  for (const auto& c : cases) {
    ArgTable optargs{};
    for (std::size_t i = 0; i < c.options.size(); ++i) optargs[i] = c.options[i].c_str();
    OptionChoice choice = read_options(optargs, static_cast<int>(c.options.size()));
    std::string label = ::testing::PrintToString(c.options);
    EXPECT_EQ(c.whattodo, choice.whattodo) << label;
    EXPECT_EQ(c.unix_mode, choice.unix_mode) << label;
    EXPECT_EQ(c.binary, choice.binary) << label;
    EXPECT_EQ(c.unknown, choice.unknown ? choice.unknown : "") << label;
  }
}

}  // namespace
}  // namespace hexesc
