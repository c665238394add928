#pragma once
// The table of options: one row per option with every spelling of it, what
// each spelling sets, its part of the "Parms:" echo, its lines in the usage
// help and the samples the fuzzer starts from. The parameter reader, the
// shell-word reader, the echo, the usage help and the fuzz dictionary all
// read it; a new option is one row here, plus its effect in the conversion.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace scrivel {

struct RunSettings;

/// How a word spells an option. Words are compared upper-cased, with a
/// leading "-" read as "/".
enum class OptionForm : std::uint8_t {
  kNone,    ///< an unused place in a row
  kWhole,   ///< the word itself (/TRIM)
  kValue,   ///< the word, and the next word as its value (/TO LF)
  kNamed,   ///< the letters, then a name with a "." in it (/Fname.ext)
  kCount,   ///< the letters, then a number above 0 (/Q25)
  kLength,  ///< the letters, then a digit (/80)
};

struct OptionSpelling {
  std::string_view word;  ///< the whole word, or the letters a word begins with
  OptionForm form = OptionForm::kNone;
  int choice = 0;  ///< what this spelling chooses; 0 for a negation (/-TRIM)
};

/// What a word gives the option's setter.
struct OptionUse {
  const OptionSpelling& spelling;
  std::string_view word;  ///< the whole word, upper-cased
  std::string_view rest;  ///< the word after the spelling's letters
  std::string_view next;  ///< the next word as typed (the value of kValue)
};

/// What an option does when the parameter reader meets it.
enum class OptionRole : std::uint8_t {
  kSetting,  ///< sets settings through set
  kHelp,     ///< shows the usage help
  kEarlier,  ///< acted on while the parameter line was built; nothing left to do
};

/// The help page of the rows that only --help shows.
constexpr int kUnixHelpPage = 4;

struct OptionRow {
  std::string_view name;
  std::array<OptionSpelling, 6> spellings;
  OptionRole role = OptionRole::kSetting;
  /// Sets the settings for one use; returns the error line, "" when the
  /// word was good.
  std::string (*set)(RunSettings&, const OptionUse&) = nullptr;
  /// Its part of the "Parms:" line, at place echoPlace (0: none).
  std::string_view (*echo)(const RunSettings&) = nullptr;
  int echoPlace = 0;
  /// Its lines in the usage help, on page helpPage (1 to 3 of the DOS
  /// help; kUnixHelpPage: only in --help, a word the DOS pages never showed).
  std::array<std::string_view, 4> help{};
  int helpPage = 0;
  /// A kNamed name that is a host path (/F/tmp/r.txt) becomes its DOS path.
  bool hostPathName = false;
  /// Values (kValue) or the text after the letters (kNamed, kCount,
  /// kLength) that the fuzzer starts from.
  std::array<std::string_view, 3> samples{};
};

/// Every option, in the order of the usage help.
std::span<const OptionRow> optionTable();

/// An option a word spells, and how.
struct OptionMatch {
  const OptionRow* row = nullptr;  ///< nullptr: the word is no option
  const OptionSpelling* spelling = nullptr;
};

/// The option that upperWord (upper-cased, "-" already read as "/") spells:
/// the whole words first, then the words that begin with a spelling.
OptionMatch findOption(std::string_view upperWord);

/// The option that upperWord spells as a whole (kWhole, kValue); those
/// words are options even where a host entry of that name exists.
OptionMatch findWholeOption(std::string_view upperWord);

/// The "Parms: " line of the settings.
std::string parmsLine(const RunSettings& settings);

/// The help lines of the table's rows on one page of the usage help.
std::vector<std::string_view> optionHelpLines(int page);

/// Every word and sample of the table, as the fuzzer's dictionary takes
/// them (without the quotes).
std::vector<std::string> optionDictionaryWords();

/// The decimal number at the start of text: digits with an optional
/// decimal point, an optional exponent; reading stops at the first other
/// character (a sign too), and no digits give 0.
double leadingNumber(std::string_view text);

}  // namespace scrivel
