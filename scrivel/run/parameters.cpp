// Turning the parameter line into RunSettings: the words read through the
// option table, the checks of the combination, the echo of the effective
// flags and the load of the lookup table.

#include "scrivel/run/parameters.h"

#include <cctype>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scrivel/convert/lookup_table.h"
#include "scrivel/files/file_services.h"
#include "scrivel/files/path_routines.h"
#include "scrivel/platform/console.h"
#include "scrivel/platform/standard_streams.h"
#include "scrivel/platform/unix_streams.h"
#include "scrivel/run/help_screens.h"
#include "scrivel/run/option_table.h"
#include "scrivel/run/parameter_sources.h"
#include "scrivel/run/run_settings.h"
#include "scrivel/run/unix_messages.h"
#include "scrivel/text/string_helpers.h"

namespace scrivel {
namespace {

/// Prints the lines of a parameter error, then the usage help (exit 255),
/// in colour as the settings read so far say.
[[noreturn]] void parameterError(const RunSettings& s,
                                 std::initializer_list<std::string_view> lines) {
  if (platform::consoleMuted()) unixUsageError(*lines.begin());
  for (std::string_view line : lines) platform::printLine(line);
  showUsageHelp(s.convert.useColor);
}

[[noreturn]] void unexpectedParameter(const RunSettings& s, const std::string& upperWord) {
  parameterError(s, {"Unexpected parameter \"" + upperWord + "\""});
}

bool contains(std::string_view text, char c) {
  return text.find(c) != std::string_view::npos;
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

/// The kind of line end the output line end text stands for.
int eolKindOf(const std::string& eol) {
  if (eol == "\r\n") return kEolCrLf;
  if (eol == "\r") return kEolCr;
  if (eol == "\n") return kEolLf;
  return kEolFixed;
}

/// True when the input stands for several files: a pattern, a list or a
/// directory. /REPLACE without a file word leaves the input empty: one
/// input that names nothing, which the file work reports as nothing found.
bool namesSeveralInputs(const std::string& inputSpec) {
  return contains(inputSpec, '*') || contains(inputSpec, '?') ||
         (!inputSpec.empty() && (inputSpec.front() == '@' || inputSpec.front() == '(')) ||
         namesDirectory(inputSpec);
}

/// The output of a single input: its full name (standard output stays "-").
void settleOutputFile(RunSettings& s) {
  OutputOptions& out = s.convert.output;
  if (platform::isStandardStreamName(out.outputSpec)) return;
  const std::string typed = out.outputSpec;
  int status = 0;
  EXTFSPEC(typed, "", out.outputSpec, status);
  // A missing drive or directory shows when the file is opened. A
  // malformed name expands to nothing or to a part of it; say so now
  // rather than open a file of another name. Under /REPLACE the name
  // plays no part.
  if (status == -1 && !s.convert.replaceInput)
    parameterError(s, {"Invalid output file name \"" + typed + "\""});
}

/// The output directory of several inputs: its full name, which must exist.
void settleOutputDirectory(RunSettings& s) {
  OutputOptions& out = s.convert.output;
  if (s.convert.replaceInput)
    parameterError(s, {"Cannot specify /REPLACE as well as output subdirectory"});
  // Expanding a dummy name inside the directory gives its full path; the
  // dummy ("\\!.!") is cut off again.
  std::string dummy = out.outputSpec;
  if (dummy.back() != '\\') dummy += '\\';
  dummy += "!.!";
  std::string expanded = fullPathOf(dummy);
  out.outputSpec = expanded.size() >= 4 ? expanded.substr(0, expanded.size() - 4) : std::string();
  if (!directoryExists(out.outputSpec))
    parameterError(s, {"Could not verify subdirectory called: " + out.outputSpec,
                       "  Output subdirectory must exist already if do multiple input files."});
}

/// The settings after the word loop: the checks of the combination and the
/// computed fields, in their fixed order.
void validateSettings(RunSettings& s) {
  ConvertOptions& o = s.convert;
  OutputOptions& out = o.output;
  const bool looking = s.checkOnly || s.info != InfoForm::kNone;
  if (out.outputSpec.empty() && !o.replaceInput && !looking)
    parameterError(s, {"Did not specify enough parameters.  Need /REPLACE or outspec"});

  if (o.outRecordLength > 0)
    o.outPadding = std::string(static_cast<size_t>(o.outRecordLength), ' ');
  o.outputEolKind = eolKindOf(o.outputEol);

  if (!s.textMode && (o.trimRight || o.zapBlankLines || o.trimLeft || o.fixBackspaces || o.fixTabs))
    parameterError(s, {"Cannot specify /BINARY with any of following parameters:",
                       "  /ZAPNULL, /TRIM, /RTRIM, /LTRIM, /FIXBS, /FIXTAB"});

  out.multipleInputs = namesSeveralInputs(s.inputSpec);

  const bool standardStream =
      platform::isStandardStreamName(s.inputSpec) || platform::isStandardStreamName(out.outputSpec);
  if (standardStream && o.replaceInput)
    parameterError(s, {"Cannot specify /REPLACE with - (standard input or output)"});

  // A look at the files names no output: every file word is an input.
  if (out.outputSpec.empty() || looking) return;
  if (out.multipleInputs)
    settleOutputDirectory(s);
  else
    settleOutputFile(s);
}

/// The "Parms: " line with the effective processing flags, and where the
/// report goes.
void echoSettings(const RunSettings& s) {
  platform::printLine(parmsLine(s));
  if (!s.convert.reportFile.empty())
    platform::printLine("Report on changed characters (/Ffilename) will be written to " +
                        s.convert.reportFile);
  else
    platform::printLine("No report on changed characters (/-F) will be created");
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
  } else if (s.convert.output.outputSpec.empty()) {
    s.convert.output.outputSpec = upper;
  } else {
    unexpectedParameter(s, upper);
  }
}

/// Acts on one option word; true when it took the next word as its value.
bool useOption(RunSettings& s, const OptionMatch& match, const std::string& upper,
               const std::string& next) {
  const OptionRow& row = *match.row;
  if (row.role == OptionRole::kHelp) showUsageHelp(s.convert.useColor);
  const bool takesValue = match.spelling->form == OptionForm::kValue;
  if (row.role == OptionRole::kEarlier) return takesValue;
  const OptionUse use{*match.spelling, upper,
                      std::string_view(upper).substr(match.spelling->word.size()), next};
  const std::string error = row.set(s, use);
  if (!error.empty()) parameterError(s, {error});
  return takesValue;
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
    const OptionMatch match = findOption(upper);
    if (match.row != nullptr) {
      const std::string next = words[slot + 1];
      if (useOption(s, match, upper, next)) ++slot;
    } else if (upper[0] == '/') {
      unexpectedParameter(s, upper);
    } else {
      takeFileWord(s, words, slot, upper);
    }
  }
}

}  // namespace

void parseParameters(bool helpRequest, RunSettings& s, std::string commandTail, LookupTable& table,
                     const std::vector<std::string>& keptWords) {
  if (helpRequest) showUsageHelp(s.convert.useColor);

  s.applyDefaults();
  std::string line = buildParameterLine(s, std::move(commandTail), "SCRIVEL.INI", keptWords);
  bool changed = false, emptyFind = false;
  REPLACST(line, "=", " ", changed, emptyFind);

  ParameterWords words;
  splitWords(std::move(line), " ", words);
  interpretWords(s, words);
  // The Unix mode's own words mean nothing to the DOS mode, which refuses
  // them as any word it does not know.
  if (!s.convert.unixMode && !s.unixOnlyWord.empty()) unexpectedParameter(s, s.unixOnlyWord);

  validateSettings(s);
  echoSettings(s);
  if (!loadLookupTable(table, lookupSourceOf(s), "[SCRIVEL]", lookupOptionsOf(s)))
    showUsageHelp(s.convert.useColor);
  platform::printLine();
}

}  // namespace scrivel
