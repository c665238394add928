/*
 * Checks the option table from lookup to effect: words go through findOption to a row and one of
 * its spellings, and the row's set function then changes a RunSettings. The readWords helper
 * drives that path for the tests that look at settings, error lines or console messages. Other
 * tests walk the table itself and compare it with the help pages and the dictionary words. The
 * fixture puts a test console in place for each test, so printed text can be compared as a string.
 */
#include "scrivel/run/option_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "scrivel/platform/console.h"
#include "scrivel/platform/console_testing.h"
#include "scrivel/run/run_settings.h"

namespace scrivel {
namespace {

using ::testing::Contains;

/// Reads words as the parameter reader does (upper-cased, the value of a
/// value option taken from the next word) into settings; the first error
/// line, or "" when every word was a good option. "?" for a word that is
/// no option.
std::string readWords(RunSettings& s, const std::vector<std::string>& words) {
  // Words are looked up exactly as given, with no upper-casing here, so the cases must spell their
  // options in capitals.
  for (size_t i = 0; i < words.size(); ++i) {
    const OptionMatch match = findOption(words[i]);
    if (match.row == nullptr) return "?";
    // Rows with another role are accepted but have no effect here; their set function is not
    // called.
    if (match.row->role != OptionRole::kSetting) continue;
    const bool value = match.spelling->form == OptionForm::kValue;
    // A value option at the end of the list gets an empty value, which is how a lone "/TO" reaches
    // its error line.
    const std::string next = value && i + 1 < words.size() ? words[i + 1] : "";
    // The third member is what follows the spelling inside the same word: for "/Q5" matched by
    // "/Q" it is "5".
    const OptionUse use{*match.spelling, words[i],
                        std::string_view(words[i]).substr(match.spelling->word.size()), next};
    const std::string error = match.row->set(s, use);
    if (!error.empty()) return error;
    // The value word is consumed only after set succeeded, so it is not itself looked up as an
    // option.
    if (value) ++i;
  }
  return "";
}

class OptionTable : public ::testing::Test {
 protected:
  // Console output collects in screen_, which is complete only after platform::flushConsole().
  void SetUp() override { platform::useTestConsole(false, 25, 80, &screen_); }
  void TearDown() override { platform::useHostConsoleForTesting(); }
  std::string screen_;
};

// Lookup must return pointers into the table itself, since rows and spellings are compared by
// address and not by content.
TEST_F(OptionTable, EverySpellingReachesItsOwnRowAndNoWordTwoRows) {
  std::set<std::string> wholeWords;
  for (const OptionRow& row : optionTable()) {
    for (const OptionSpelling& spelling : row.spellings) {
      // Entries of form kNone hold no spelling to look up.
      if (spelling.form == OptionForm::kNone) continue;
      std::string word(spelling.word);
      if (spelling.form == OptionForm::kWhole || spelling.form == OptionForm::kValue) {
        EXPECT_TRUE(wholeWords.insert(word).second) << word << " is spelled by two rows";
        EXPECT_EQ(findWholeOption(word).row, &row) << word;
      } else {
        // A spelling that expects more text may also stand alone, but then it must belong to the
        // same row.
        const OptionRow* alone = findWholeOption(word).row;
        EXPECT_TRUE(alone == nullptr || alone == &row) << word << " alone is another option";
        // Completes the word so that findOption can match it: a named form gets a file name with a
        // dot, a count or length form a digit, as in "/Q7".
        word += spelling.form == OptionForm::kNamed ? "X.Y" : "7";
      }
      EXPECT_EQ(findOption(word).row, &row) << word;
      EXPECT_EQ(findOption(word).spelling, &spelling) << word;
    }
  }
}

TEST_F(OptionTable, WordsTheReaderRefusesOrReadsAsAnotherOption) {
  // Near misses sit beside words that do match: "/Q0" is refused while "/Q.5" reaches row Q, and
  // "TRIM" needs its slash while "HELP" does not.
  const struct {
    const char* word;
    const char* row;  ///< nullptr: no option
  } cases[] = {
      {"/REP", nullptr},       {"/REPLACEX", nullptr},
      {"/TRIMR", nullptr},     {"/I", nullptr},
      {"/F", nullptr},         {"/Q0", nullptr},
      {"/QE5", nullptr},       {"/.5", nullptr},
      {"/-TEXT", nullptr},     {"/", nullptr},
      {"TRIM", nullptr},       {"HELP", "HELP"},
      {"/Q.5", "Q"},           {"/Q5X", "Q"},
      {"/0", "RECORD LENGTH"}, {"/5.TXT", "RECORD LENGTH"},
      {"/FIXBS.X", "F"},       {"/LTRIM.", "L"},
      {"/INUL:", "I"},         {"/IX.INI", "I"},
  };
  for (const auto& c : cases) {
    const OptionMatch match = findOption(c.word);
    if (c.row == nullptr) {
      EXPECT_EQ(match.row, nullptr) << c.word;
    } else {
      // Must be an ASSERT, because the next line dereferences the row.
      ASSERT_NE(match.row, nullptr) << c.word;
      EXPECT_EQ(match.row->name, c.row) << c.word;
    }
  }
}

TEST_F(OptionTable, EachOptionSetsItsSettingsAndItsPartOfTheEcho) {
  // The echo of untouched settings. Cases that expect it again show that their option leaves the
  // echo alone.
  const std::string plain = "Parms: /TEXT /-ZAPNULL /TRIMR /FIXBS /FIXTAB ";
  using Check = std::function<bool(const RunSettings&)>;
  const struct {
    std::vector<std::string> words;
    std::string parms;
    // A nullptr here becomes an empty std::function, and the loop below then compares only the
    // echo.
    Check check;
  } cases[] = {
      {{}, plain, [](const RunSettings& s) { return s.convert.trimRight && !s.convert.trimLeft; }},
      {{"/TRIM"}, "Parms: /TEXT /-ZAPNULL /TRIM /FIXBS /FIXTAB ", nullptr},
      {{"/LTRIM"}, "Parms: /TEXT /-ZAPNULL /TRIML /FIXBS /FIXTAB ", nullptr},
      {{"/TRIM", "/-RTRIM"}, "Parms: /TEXT /-ZAPNULL /-TRIM /FIXBS /FIXTAB ", nullptr},
      {{"/ZAPNULL", "/-FIXBS", "/-FIXTAB"},
       "Parms: /TEXT /ZAPNULL /TRIMR /-FIXBS /-FIXTAB ",
       nullptr},
      {{"/BINARY"},
       "Parms: /BINARY",
       [](const RunSettings& s) {
         // These lengths apply when none was given before: in the next case "/80" comes first and
         // the input length stays 80.
         return s.convert.inRecordLength == -6000 && s.convert.outRecordLength == -6000 &&
                !s.convert.fixTabs && !s.convert.trimRight;
       }},
      {{"/80", "/BINARY"},
       "Parms: /BINARY",
       [](const RunSettings& s) { return s.convert.inRecordLength == 80; }},
      {{"/BINARY", "/TEXT"}, "Parms: /TEXT /-ZAPNULL /-TRIM /-FIXBS /-FIXTAB ", nullptr},
      {{"/2.5"}, plain, [](const RunSettings& s) { return s.convert.outRecordLength == 2; }},
      {{"/TO", "lf"}, plain, [](const RunSettings& s) { return s.convert.outputEol == "\n"; }},
      {{"/TO", "40"},
       plain,
       [](const RunSettings& s) {
         // The word after /TO is either a line-end name or a number. "40" sets the output length
         // and leaves outputEol empty, while "lf" above gives "\n".
         return s.convert.outRecordLength == 40 && s.convert.outputEol.empty();
       }},
      {{"/Q5"},
       plain,
       [](const RunSettings& s) {
         return s.convert.statusInterval == 5 && !s.convert.statusQuiet;
       }},
      {{"/Q5", "/Q"}, plain, [](const RunSettings& s) { return s.convert.statusQuiet; }},
      {{"/OVERWRITE"},
       plain,
       [](const RunSettings& s) { return s.convert.output.overwriteMode == "O"; }},
      {{"/OVERWRITE", "/-OVERWRITE"},
       plain,
       [](const RunSettings& s) { return s.convert.output.overwriteMode == "N"; }},
      {{"/-OVERWRITE", "/OVERASK"},
       plain,
       [](const RunSettings& s) { return s.convert.output.overwriteMode.empty(); }},
      {{"/REPLACE", "/-EOF"},
       plain,
       [](const RunSettings& s) { return s.convert.replaceInput && !s.convert.appendEof; }},
      {{"/FREP.TXT"},
       plain,
       [](const RunSettings& s) { return s.convert.reportFile == "REP.TXT"; }},
      {{"/FREP.TXT", "/-F"},
       plain,
       [](const RunSettings& s) { return s.convert.reportFile.empty(); }},
      {{"/LMY.LKP"}, plain, [](const RunSettings& s) { return s.lookupFile == "MY.LKP"; }},
      {{"/LMY.LKP", "/-L"},
       plain,
       [](const RunSettings& s) { return s.lookupFile == std::string(1, '\0'); }},
      {{"/-L", "/L"}, plain, [](const RunSettings& s) { return s.lookupFile.empty(); }},
      {{"/MONO"}, plain, [](const RunSettings& s) { return !s.convert.useColor; }},
      {{"/-COLOR", "/-MONO"}, plain, [](const RunSettings& s) { return s.convert.useColor; }},
      {{"/EJECT", "\\013\\010"},
       plain,
       [](const RunSettings& s) { return s.ejectReplacement == std::string("\r\n"); }},
      {{"/DEBUG", "/-ENV", "/INULL"}, plain, [](const RunSettings& s) { return s.debug; }},
  };
  for (const auto& c : cases) {
    // Fresh settings for each case, so the words of one cannot influence the next.
    RunSettings s;
    ASSERT_EQ(readWords(s, c.words), "") << ::testing::PrintToString(c.words);
    EXPECT_EQ(parmsLine(s), c.parms) << ::testing::PrintToString(c.words);
    if (c.check) {
      EXPECT_TRUE(c.check(s)) << ::testing::PrintToString(c.words);
    }
  }
}

TEST_F(OptionTable, BadValuesGiveTheirErrorLine) {
  // The quoted part of a message is the whole option as written, including the value word: "/TO"
  // with "0" is reported as "/TO 0".
  const struct {
    std::vector<std::string> words;
    std::string error;
  } cases[] = {
      {{"/0"}, "The record length must be a whole number from 1 to 32767: \"/0\""},
      {{"/32768"}, "The record length must be a whole number from 1 to 32767: \"/32768\""},
      {{"/Q0.4"}, "The status interval must be a whole number from 1 to 32767: \"/Q0.4\""},
      {{"/TO", "0"}, "The output record length must be a whole number from 1 to 32767: \"/TO 0\""},
      {{"/TO", "CRX"}, "Invalid /TO specification"},
      {{"/TO"}, "Invalid /TO specification"},
      {{"/EJECT", "\\256"}, "Invalid character code \\256 for /EJECT (codes are \\000 to \\255)"},
  };
  for (const auto& c : cases) {
    RunSettings s;
    EXPECT_EQ(readWords(s, c.words), c.error) << ::testing::PrintToString(c.words);
  }
}

TEST_F(OptionTable, BinaryTellsWhichTransformsItSwitchesOff) {
  RunSettings s;
  ASSERT_EQ(readWords(s, {"/BINARY"}), "");
  // Without the flush, screen_ could still lack the message.
  platform::flushConsole();
  EXPECT_EQ(screen_, "/BINARY requested so forcing /-FIXBS /-FIXTAB /-TRIM /-ZAPNULL\n");
  screen_.clear();
  // The same settings are used again on purpose: the first /BINARY already switched the transforms
  // off, so the second has nothing to report.
  ASSERT_EQ(readWords(s, {"/BINARY"}), "");
  platform::flushConsole();
  EXPECT_EQ(screen_, "") << "nothing left to switch off";
}

TEST_F(OptionTable, HelpPagesFitTheScreenTheyAreMadeFor) {
  // The fixed pages of the usage help: 13 lines of syntax head the first,
  // a title above and the pager prompt below; 25 rows in all.
  const size_t room[] = {0, 25 - 2 - 13, 25 - 2, 25 - 2};
  // Pages count from 1, so room[0] is a placeholder. Page 1 may have 25 - 2 - 13 = 10 lines, pages
  // 2 and 3 have 23 each.
  for (int page = 1; page <= 3; ++page) {
    const std::vector<std::string_view> lines = optionHelpLines(page);
    EXPECT_FALSE(lines.empty()) << page;
    EXPECT_LE(lines.size(), room[page]) << "page " << page;
    // 79 is one less than the 80 columns of the test console.
    for (std::string_view line : lines) EXPECT_LE(line.size(), 79U) << line;
  }
  // This page is checked for width only; it has no limit on its number of lines.
  for (std::string_view line : optionHelpLines(kUnixHelpPage)) EXPECT_LE(line.size(), 79U) << line;
  for (const OptionRow& row : optionTable()) {
    // Help text and page number go together: a row has an empty first help line exactly when its
    // helpPage is 0.
    EXPECT_EQ(row.help[0].empty(), row.helpPage == 0) << row.name;
  }
}

TEST_F(OptionTable, TheFuzzDictionaryHoldsEveryWholeWordAndEveryForm) {
  const std::vector<std::string> words = optionDictionaryWords();
  for (const OptionRow& row : optionTable()) {
    for (const OptionSpelling& spelling : row.spellings) {
      // These forms are complete words, so the dictionary must hold them without anything
      // appended.
      if (spelling.form == OptionForm::kWhole || spelling.form == OptionForm::kValue) {
        EXPECT_THAT(words, Contains(std::string(spelling.word)));
      }
      if (spelling.form == OptionForm::kNamed || spelling.form == OptionForm::kCount ||
          spelling.form == OptionForm::kLength) {
        // With an empty sample the check below would look for the bare spelling and so not
        // exercise the form.
        EXPECT_FALSE(row.samples[0].empty()) << row.name << ": a form with no sample";
        EXPECT_THAT(words, Contains(std::string(spelling.word) + std::string(row.samples[0])));
      }
    }
  }
  EXPECT_THAT(words, Contains("LF"));  // a value of /TO
}

}  // namespace
}  // namespace scrivel
