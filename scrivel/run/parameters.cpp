// Turning the parameter line into RunSettings: the option vocabulary, the
// checks of the combination, the echo of the effective flags and the load
// of the lookup table.

#include "scrivel/run/parameters.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>

#include "scrivel/convert/lookup_table.h"
#include "scrivel/files/file_services.h"
#include "scrivel/files/path_routines.h"
#include "scrivel/platform/console.h"
#include "scrivel/platform/standard_streams.h"
#include "scrivel/run/help_screens.h"
#include "scrivel/run/parameter_sources.h"
#include "scrivel/run/run_settings.h"
#include "scrivel/text/code_notation.h"
#include "scrivel/text/string_helpers.h"

namespace scrivel {
namespace {

/// Largest record length or status interval the settings can hold.
constexpr int kLargestCount = 32767;

/// Prints the lines of a parameter error, then the usage help (exit 255),
/// in colour as the settings read so far say.
[[noreturn]] void parameterError(const RunSettings& s,
                                 std::initializer_list<std::string_view> lines) {
  for (std::string_view line : lines) platform::printLine(line);
  showUsageHelp(s.useColor);
}

[[noreturn]] void unexpectedParameter(const RunSettings& s, const std::string& upperWord) {
  parameterError(s, {"Unexpected parameter \"" + upperWord + "\""});
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool contains(std::string_view text, char c) {
  return text.find(c) != std::string_view::npos;
}

/// The decimal number at the start of text: digits with an optional
/// decimal point, an optional exponent; reading stops at the first other
/// character (a sign too), and no digits give 0.
double leadingNumber(std::string_view text) {
  size_t end = 0;
  while (end < text.size() && isDigit(text[end])) ++end;
  if (end < text.size() && text[end] == '.') {
    ++end;
    while (end < text.size() && isDigit(text[end])) ++end;
  }
  if (end == 0 || (end == 1 && text[0] == '.')) return 0.0;
  if (end < text.size() &&
      (text[end] == 'E' || text[end] == 'e' || text[end] == 'D' || text[end] == 'd')) {
    size_t exponent = end + 1;
    if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
    if (exponent < text.size() && isDigit(text[exponent])) {
      while (exponent < text.size() && isDigit(text[exponent])) ++exponent;
      end = exponent;
    }
  }
  std::string number(text.substr(0, end));
  for (char& c : number)
    if (c == 'D' || c == 'd') c = 'E';
  return std::strtod(number.c_str(), nullptr);
}

/// The number rounded to the nearest whole number, halves to the even
/// neighbour; a parameter error (naming the word) when the result lies
/// outside 1 to 32767.
int countFrom(const RunSettings& s, double number, const std::string& what,
              const std::string& upperWord) {
  double rounded = std::nearbyint(number);  // default rounding: halves to even
  if (!(rounded >= 1.0 && rounded <= kLargestCount))
    parameterError(s, {what + " must be a whole number from 1 to 32767: \"" + upperWord + "\""});
  return static_cast<int>(rounded);
}

/// True when a plain input file name names an existing directory
/// (DIR, DIR\, ., a drive alone): the file search then goes over every file
/// in it, so the run has several inputs just as with DIR\*.*.
bool namesDirectory(const std::string& inputSpec) {
  if (inputSpec.empty()) return false;
  std::string expanded;
  int status = 0;
  EXTFSPEC(inputSpec, "", expanded, status);
  return status == 0 && expanded.size() >= 4 &&
         expanded.compare(expanded.size() - 4, 4, "\\*.*") == 0;
}

/// The settings after the word loop: the checks of the combination and the
/// computed fields, in their fixed order.
void validateSettings(RunSettings& s) {
  if (s.outputSpec.empty() && !s.replaceInput)
    parameterError(s, {"Did not specify enough parameters.  Need /REPLACE or outspec"});

  if (s.outRecordLength > 0)
    s.outPadding = std::string(static_cast<size_t>(s.outRecordLength), ' ');

  if (s.outputEol == "\r\n")
    s.outputEolKind = kEolCrLf;
  else if (s.outputEol == "\r")
    s.outputEolKind = kEolCr;
  else if (s.outputEol == "\n")
    s.outputEolKind = kEolLf;
  else
    s.outputEolKind = kEolFixed;

  if (!s.textMode && (s.trimRight || s.zapBlankLines || s.trimLeft || s.fixBackspaces || s.fixTabs))
    parameterError(s, {"Cannot specify /BINARY with any of following parameters:",
                       "  /ZAPNULL, /TRIM, /RTRIM, /LTRIM, /FIXBS, /FIXTAB"});

  // /REPLACE without a file word leaves the input empty: one input that
  // names nothing, which the file work reports as nothing found.
  s.multipleInputs =
      contains(s.inputSpec, '*') || contains(s.inputSpec, '?') ||
      (!s.inputSpec.empty() && (s.inputSpec.front() == '@' || s.inputSpec.front() == '(')) ||
      namesDirectory(s.inputSpec);

  const bool standardStream =
      platform::isStandardStreamName(s.inputSpec) || platform::isStandardStreamName(s.outputSpec);
  if (standardStream && s.replaceInput)
    parameterError(s, {"Cannot specify /REPLACE with - (standard input or output)"});

  if (s.outputSpec.empty()) return;
  if (!s.multipleInputs && platform::isStandardStreamName(s.outputSpec)) return;
  if (!s.multipleInputs) {
    const std::string typed = s.outputSpec;
    int status = 0;
    EXTFSPEC(typed, "", s.outputSpec, status);
    // A missing drive or directory shows when the file is opened. A
    // malformed name expands to nothing or to a part of it; say so now
    // rather than open a file of another name. Under /REPLACE the name
    // plays no part.
    if (status == -1 && !s.replaceInput)
      parameterError(s, {"Invalid output file name \"" + typed + "\""});
    return;
  }
  if (s.replaceInput) parameterError(s, {"Cannot specify /REPLACE as well as output subdirectory"});
  // Expanding a dummy name inside the directory gives its full path; the
  // dummy ("\!.!") is cut off again.
  std::string dummy = s.outputSpec;
  if (dummy.back() != '\\') dummy += '\\';
  dummy += "!.!";
  std::string expanded = fullPathOf(dummy);
  s.outputSpec = expanded.size() >= 4 ? expanded.substr(0, expanded.size() - 4) : std::string();
  if (!directoryExists(s.outputSpec))
    parameterError(s, {"Could not verify subdirectory called: " + s.outputSpec,
                       "  Output subdirectory must exist already if do multiple input files."});
}

/// The "Parms: " line with the effective processing flags.
void echoSettings(const RunSettings& s) {
  std::string line = "Parms: ";
  if (s.textMode) {
    line += "/TEXT ";
    line += s.zapBlankLines ? "/ZAPNULL " : "/-ZAPNULL ";
    if (s.trimRight && s.trimLeft)
      line += "/TRIM ";
    else if (s.trimRight)
      line += "/TRIMR ";
    else if (s.trimLeft)
      line += "/TRIML ";
    else
      line += "/-TRIM ";
    line += s.fixBackspaces ? "/FIXBS " : "/-FIXBS ";
    line += s.fixTabs ? "/FIXTAB " : "/-FIXTAB ";
  } else {
    line += "/BINARY";
  }
  platform::printLine(line);
  if (!s.reportFile.empty())
    platform::printLine("Report on changed characters (/Ffilename) will be written to " +
                        s.reportFile);
  else
    platform::printLine("No report on changed characters (/-F) will be created");
}

/// The options that only switch a setting on or off.
struct FlagOption {
  std::string_view word;
  bool RunSettings::*setting;
  bool value;
};
constexpr FlagOption kFlagOptions[] = {
    {"/COLOR", &RunSettings::useColor, true},
    {"/-MONO", &RunSettings::useColor, true},
    {"/MONO", &RunSettings::useColor, false},
    {"/-COLOR", &RunSettings::useColor, false},
    {"/DEBUG", &RunSettings::debug, true},
    {"/EOF", &RunSettings::appendEof, true},
    {"/-EOF", &RunSettings::appendEof, false},
    {"/FIXBS", &RunSettings::fixBackspaces, true},
    {"/-FIXBS", &RunSettings::fixBackspaces, false},
    {"/FIXTAB", &RunSettings::fixTabs, true},
    {"/-FIXTAB", &RunSettings::fixTabs, false},
    {"/Q", &RunSettings::statusQuiet, true},
    {"/REPLACE", &RunSettings::replaceInput, true},
    {"/TEXT", &RunSettings::textMode, true},
    {"/ZAPNULL", &RunSettings::zapBlankLines, true},
    {"/-ZAPNULL", &RunSettings::zapBlankLines, false},
};

/// The trims: which ends of a line each word trims.
struct TrimOption {
  std::string_view word;
  bool left;
  bool right;
};
constexpr TrimOption kTrimOptions[] = {
    {"/-LTRIM", false, false}, {"/-RTRIM", false, false}, {"/-TRIM", false, false},
    {"/LTRIM", true, false},   {"/RTRIM", false, true},   {"/TRIM", true, true},
};

/// The overwrite policies.
struct OverwriteOption {
  std::string_view word;
  std::string_view mode;
};
constexpr OverwriteOption kOverwriteOptions[] = {
    {"/-OVERWRITE", "N"}, {"/OVERASK", ""}, {"/OVERWRITE", "O"}};

/// Sets a plain option (a switch, a trim, an overwrite policy); false when
/// upper is none of them.
bool setPlainOption(RunSettings& s, const std::string& upper) {
  for (const FlagOption& option : kFlagOptions) {
    if (upper == option.word) {
      s.*option.setting = option.value;
      return true;
    }
  }
  for (const TrimOption& option : kTrimOptions) {
    if (upper == option.word) {
      s.trimLeft = option.left;
      s.trimRight = option.right;
      return true;
    }
  }
  for (const OverwriteOption& option : kOverwriteOptions) {
    if (upper == option.word) {
      s.overwriteMode = option.mode;
      return true;
    }
  }
  return false;
}

/// Options acted on while the parameter line was built: the references
/// (/ENV, /-ENV) and the init file (/-I, /Iname.ext, /INUL:, /INULL).
bool actedOnEarlier(const std::string& upper) {
  return upper == "/ENV" || upper == "/-ENV" || upper == "/-I" ||
         (startsWith(upper, "/I") && contains(upper, '.')) || upper == "/INUL:" ||
         upper == "/INULL";
}

/// The report (/Fname.ext, /-F) and lookup file (/L, /Lname.ext, /-L)
/// options; false when upper is none of them.
bool setFileOption(RunSettings& s, const std::string& upper) {
  if (upper == "/-F") {
    s.reportFile.clear();
  } else if (startsWith(upper, "/F") && contains(upper, '.')) {
    s.reportFile = upper.substr(2);
  } else if (upper == "/L") {
    s.lookupFile.clear();
  } else if (startsWith(upper, "/L") && contains(upper, '.')) {
    s.lookupFile = upper.substr(2);
  } else if (upper == "/-L") {
    s.lookupFile = std::string(1, '\0');
  } else {
    return false;
  }
  return true;
}

/// /BINARY: no text transforms, binary blocks unless a length was given.
void setBinary(RunSettings& s) {
  s.textMode = false;
  if (s.fixTabs || s.fixBackspaces || s.trimRight || s.trimLeft || s.zapBlankLines) {
    platform::printLine("/BINARY requested so forcing /-FIXBS /-FIXTAB /-TRIM /-ZAPNULL");
    s.fixTabs = s.fixBackspaces = s.trimRight = s.trimLeft = s.zapBlankLines = false;
  }
  if (s.inRecordLength == 0) s.inRecordLength = -6000;
  if (s.outRecordLength == 0) s.outRecordLength = -6000;
}

/// /EJECT value: what a page eject becomes.
void setEject(RunSettings& s, const std::string& value) {
  std::string decoded;
  std::string badCode;
  if (!decodeCodesChecked(value, decoded, badCode))
    parameterError(
        s, {"Invalid character code " + badCode + " for /EJECT (codes are \\000 to \\255)"});
  s.ejectReplacement = decoded;
}

/// /TO value: the output's line end, or its record length.
void setOutputEnd(RunSettings& s, const std::string& next) {
  const std::string value = upperCase(next);
  if (value == "CRLF")
    s.outputEol = "\r\n";
  else if (value == "CR")
    s.outputEol = "\r";
  else if (value == "LF")
    s.outputEol = "\n";
  else if (!value.empty() && isDigit(value[0])) {
    s.outRecordLength =
        countFrom(s, leadingNumber(value), "The output record length", "/TO " + value);
    s.outputEol.clear();
  } else {
    parameterError(s, {"Invalid /TO specification"});
  }
}

/// A word that is no option: a file list, the input, then the output.
void takeFileWord(RunSettings& s, ParameterWords& words, size_t slot, const std::string& upper) {
  const std::string& word = words[slot];
  if (word[0] == '(' && s.inputSpec.empty()) {
    // A file list: gather words as typed until one closes the list.
    for (size_t gathered = slot; gathered <= 30 && !words[gathered].empty(); ++gathered) {
      if (!s.inputSpec.empty()) s.inputSpec += ' ';
      s.inputSpec += words[gathered];
      words[gathered].clear();
      if (!s.inputSpec.empty() && s.inputSpec.back() == ')') break;
    }
    for (char& c : s.inputSpec)
      if (c == ';') c = ' ';
  } else if (s.inputSpec.empty()) {
    s.inputSpec = upper;
  } else if (s.outputSpec.empty()) {
    s.outputSpec = upper;
  } else {
    unexpectedParameter(s, upper);
  }
}

/// Interprets slots 1 to 29 in order; an option with a value reads the next
/// slot and skips it.
void interpretWords(RunSettings& s, ParameterWords& words) {
  for (size_t slot = 1; slot <= 29; ++slot) {
    std::string& word = words[slot];
    // A lone "-" is standard input or output, a file word.
    if (!word.empty() && word[0] == '-' && !platform::isStandardStreamName(word)) word[0] = '/';
    const std::string upper = upperCase(word);
    if (upper.empty()) continue;
    const std::string next = words[slot + 1];

    if (upper == "/?" || upper == "/HELP" || upper == "HELP") {
      showUsageHelp(s.useColor);
    } else if (setPlainOption(s, upper) || actedOnEarlier(upper) || setFileOption(s, upper)) {
      // Set.
    } else if (upper == "/BINARY") {
      setBinary(s);
    } else if (upper == "/EJECT") {
      setEject(s, next);
      ++slot;
    } else if (upper == "/TO") {
      setOutputEnd(s, next);
      ++slot;
    } else if (startsWith(upper, "/Q") && leadingNumber(std::string_view(upper).substr(2)) > 0) {
      s.statusInterval = countFrom(s, leadingNumber(std::string_view(upper).substr(2)),
                                   "The status interval", upper);
      s.statusQuiet = false;
    } else if (upper.size() >= 2 && upper[0] == '/' && isDigit(upper[1])) {
      const int length = countFrom(s, leadingNumber(std::string_view(upper).substr(1)),
                                   "The record length", upper);
      s.inRecordLength = s.outRecordLength = length;
    } else if (upper[0] == '/') {
      unexpectedParameter(s, upper);
    } else {
      takeFileWord(s, words, slot, upper);
    }
  }
}

}  // namespace

void parseParameters(bool helpRequest, RunSettings& s, const std::string& commandTail,
                     LookupTable& table) {
  if (helpRequest) showUsageHelp(s.useColor);

  s.applyDefaults();
  std::string line = buildParameterLine(s, commandTail, "SCRIVEL.INI");
  bool changed = false, emptyFind = false;
  REPLACST(line, "=", " ", changed, emptyFind);

  ParameterWords words;
  splitWords(line, " ", words);
  interpretWords(s, words);

  validateSettings(s);
  echoSettings(s);
  if (!loadLookupTable(table, lookupSourceOf(s), "[SCRIVEL]", lookupOptionsOf(s)))
    showUsageHelp(s.useColor);
  platform::printLine();
}

}  // namespace scrivel
