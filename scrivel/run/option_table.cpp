// The rows of the option table and the routines that read it.

#include "scrivel/run/option_table.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "scrivel/convert/convert_options.h"
#include "scrivel/platform/console.h"
#include "scrivel/run/run_settings.h"
#include "scrivel/run/unix_mode.h"
#include "scrivel/text/code_notation.h"
#include "scrivel/text/string_helpers.h"

namespace scrivel {
namespace {

/// Largest record length or status interval the settings can hold.
constexpr int kLargestCount = 32767;

/// Record length that reads and writes binary blocks.
constexpr int kBinaryBlocks = -6000;

// Compares against the ASCII digits only, so the locale plays no part and, unlike std::isdigit, a
// negative char value is a valid argument.
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// substr cuts at the end of text, so a text shorter than the prefix simply compares unequal. An
// empty prefix matches every text, which matters for the unused places of a row, whose word is
// empty.
bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

/// The number rounded to the nearest whole number, halves to the even
/// neighbour, into count; the error line (naming the word) when the result
/// lies outside 1 to 32767.
std::string countFrom(double number, std::string_view what, std::string_view upperWord,
                      int& count) {
  // The range test below sees the rounded value: 1.5 becomes 2 and passes, 0.5 becomes 0 and is
  // refused, and 32767.5 becomes 32768 and is refused.
  const double rounded = std::nearbyint(number);  // default rounding: halves to even
  // Testing before the cast matters, because converting a double that int cannot hold is
  // undefined. A number such as 1E999 arrives here as infinity and is refused; the negated form of
  // the test would also refuse a NaN.
  if (!(rounded >= 1.0 && rounded <= kLargestCount))
    return std::string(what) + " must be a whole number from 1 to 32767: \"" +
           std::string(upperWord) + "\"";
  // count is written only on success, so callers may pass a settings field directly and a refused
  // word leaves its old value in place.
  count = static_cast<int>(rounded);
  return {};
}

// Goes by the choice in the table and not by a "-" in the word: --force reads as /-FORCE and still
// means on, so its row gives it choice 1, while /-EOF has choice 0.
bool chosen(const OptionUse& use) {
  return use.spelling.choice != 0;
}

/// A switch of the conversion's options: on or off as the spelling chooses.
template <bool ConvertOptions::*Flag>
std::string setSwitch(RunSettings& s, const OptionUse& use) {
  // The flag is a template argument, so each instantiation is an ordinary function that fits the
  // plain function pointer OptionRow::set, and a simple on/off option needs no setter of its own.
  s.convert.*Flag = chosen(use);
  return {};
}

// The use is ignored because both spellings in the row turn the mode on; no word turns it off
// again.
std::string setUnixMode(RunSettings& s, const OptionUse& /*use*/) {
  applyUnixDefaults(s);
  return {};
}

/// A word only the Unix mode takes: outside it, the word is refused as it
/// always was.
void noteUnixOnly(RunSettings& s, const OptionUse& use) {
  // Nothing is refused at this point. The first such word is remembered and later ones do not
  // replace it, while the calling setter goes on and stores its setting whichever mode is in
  // force.
  if (s.unixOnlyWord.empty()) s.unixOnlyWord = use.word;
}

std::string setUnixBackup(RunSettings& s, const OptionUse& use) {
  noteUnixOnly(s, use);
  s.convert.unixBackup = chosen(use);
  return {};
}

/// --remove-bom or --keep-bom: the input's UTF-8 mark dropped or kept,
/// none added.
std::string setRemoveBom(RunSettings& s, const OptionUse& use) {
  s.convert.removeByteOrderMark = chosen(use);
  // Cleared by both spellings, so the last word wins: --keep-bom after --add-bom leaves no mark to
  // be added. This setter does not call noteUnixOnly, so its words are not recorded as belonging
  // to the Unix mode alone.
  s.convert.addByteOrderMark = false;
  return {};
}

/// --add-bom: the output starts with exactly one mark.
std::string setAddBom(RunSettings& s, const OptionUse& use) {
  noteUnixOnly(s, use);
  s.convert.addByteOrderMark = true;
  // The two flags go together: the input's own mark is dropped and one is added, so a file with a
  // mark and a file without one end up alike.
  s.convert.removeByteOrderMark = true;
  return {};
}

std::string setKeepUtf16(RunSettings& s, const OptionUse& use) {
  noteUnixOnly(s, use);
  s.convert.keepWideForm = true;
  return {};
}

std::string setForce(RunSettings& s, const OptionUse& use) {
  noteUnixOnly(s, use);
  s.force = chosen(use);
  return {};
}

std::string setVerbose(RunSettings& s, const OptionUse& use) {
  noteUnixOnly(s, use);
  s.verbose = chosen(use);
  return {};
}

std::string setCheck(RunSettings& s, const OptionUse& use) {
  s.checkOnly = chosen(use);
  return {};
}

std::string setEditorConfig(RunSettings& s, const OptionUse& use) {
  s.editorConfig = chosen(use);
  return {};
}

/// --info and --json: the spelling's choice is the form of the listing.
std::string setInfo(RunSettings& s, const OptionUse& use) {
  // The cast relies on the row storing InfoForm values as its choices. A new spelling of this
  // option must carry one of them, not a plain 1 for on.
  s.info = static_cast<InfoForm>(use.spelling.choice);
  return {};
}

std::string setDebug(RunSettings& s, const OptionUse& use) {
  s.debug = chosen(use);
  return {};
}

/// The overwrite policies, by the spelling's choice.
constexpr int kOverwriteRefuse = 0;
constexpr int kOverwriteAlways = 1;
constexpr int kOverwriteAsk = 2;

std::string setOverwrite(RunSettings& s, const OptionUse& use) {
  const int choice = use.spelling.choice;
  // Any choice other than the first two ends in the last branch, the one for asking. These numbers
  // are shared only with the OVERWRITE row, so a new policy needs a constant, a spelling there and
  // a branch here.
  s.convert.output.overwriteMode = choice == kOverwriteRefuse   ? "N"
                                   : choice == kOverwriteAlways ? "O"
                                                                : "";
  return {};
}

// The number goes into a local first, so both record lengths change together or not at all. For
// /80 the rest is "80" and both become 80; /0 also reaches this setter, since a digit is all its
// form asks for, and gets the error line from countFrom.
std::string setRecordLength(RunSettings& s, const OptionUse& use) {
  int length = 0;
  std::string error = countFrom(leadingNumber(use.rest), "The record length", use.word, length);
  if (error.empty()) s.convert.inRecordLength = s.convert.outRecordLength = length;
  return error;
}

/// /TO value: the output's line end, or its record length.
std::string setOutputEnd(RunSettings& s, const OptionUse& use) {
  // The next word comes as typed, so it is upper-cased here to let "lf" and "LF" mean the same.
  const std::string value = upperCase(use.next);
  ConvertOptions& o = s.convert;
  if (value == "CRLF") {
    o.outputEol = "\r\n";
  } else if (value == "CR") {
    o.outputEol = "\r";
  } else if (value == "LF") {
    o.outputEol = "\n";
  } else if (!value.empty() && isDigit(value[0])) {
    // The message is given "/TO " and the value because use.word holds only the option word and
    // would not show the bad number. A value of "0" is refused here for its range, while "-5" does
    // not start with a digit and takes the last branch.
    std::string error = countFrom(leadingNumber(value), "The output record length", "/TO " + value,
                                  o.outRecordLength);
    if (!error.empty()) return error;
    // A fixed output length replaces any line end that an earlier /TO chose. It is cleared only
    // after the number proved good, so a refused value changes neither setting.
    o.outputEol.clear();
  } else {
    return "Invalid /TO specification";
  }
  return {};
}

/// /TEXT, or /BINARY: no text transforms, binary blocks unless a length
/// was given.
std::string setTextMode(RunSettings& s, const OptionUse& use) {
  s.textMode = chosen(use);
  if (s.textMode) return {};
  ConvertOptions& o = s.convert;
  // The notice is printed only when at least one transform was really on. /-TRIM in its text
  // stands for both trim flags, so the four switches it names cover the five flags cleared below.
  if (o.fixTabs || o.fixBackspaces || o.trimRight || o.trimLeft || o.zapBlankLines) {
    platform::printLine("/BINARY requested so forcing /-FIXBS /-FIXTAB /-TRIM /-ZAPNULL");
    o.fixTabs = o.fixBackspaces = o.trimRight = o.trimLeft = o.zapBlankLines = false;
  }
  // Zero means that no length was given yet. After /80 both lengths are kept; after /TO 80 alone
  // the output stays 80 and only the input gets binary blocks. The negative marker cannot be
  // confused with a typed length, since countFrom accepts nothing below 1.
  if (o.inRecordLength == 0) o.inRecordLength = kBinaryBlocks;
  if (o.outRecordLength == 0) o.outRecordLength = kBinaryBlocks;
  return {};
}

/// The trims: the spelling's choice holds the ends a line is trimmed at.
constexpr int kTrimLeft = 1;
// The two ends are separate bits, so /TRIM can carry both as 1 | 2 = 3, while /RTRIM carries 2
// alone.
constexpr int kTrimRight = 2;

std::string setTrims(RunSettings& s, const OptionUse& use) {
  // Each spelling sets both ends, so the words do not add up: /RTRIM followed by /LTRIM trims only
  // on the left. The three negations have choice 0 and clear both ends.
  s.convert.trimLeft = (use.spelling.choice & kTrimLeft) != 0;
  s.convert.trimRight = (use.spelling.choice & kTrimRight) != 0;
  return {};
}

/// /EJECT value: what a page eject becomes.
std::string setEject(RunSettings& s, const OptionUse& use) {
  std::string decoded;
  std::string badCode;
  // The value is decoded into a local, so a bad code leaves the earlier replacement untouched. It
  // is taken as typed, without upper-casing, because it is text for the output rather than a
  // keyword.
  if (!decodeCodesChecked(std::string(use.next), decoded, badCode))
    return "Invalid character code " + badCode + " for /EJECT (codes are \\000 to \\255)";
  s.ejectReplacement = decoded;
  return {};
}

std::string setReportFile(RunSettings& s, const OptionUse& use) {
  // /-F has choice 0 and empties the name, which undoes a /Fname.ext given earlier.
  s.convert.reportFile = chosen(use) ? std::string(use.rest) : std::string();
  return {};
}

std::string setStatus(RunSettings& s, const OptionUse& use) {
  // Both spellings share the letters /Q and the same choice, so only the form tells plain /Q (no
  // status lines) from /Qn (an interval).
  if (use.spelling.form == OptionForm::kWhole) {
    s.convert.statusQuiet = true;
    return {};
  }
  // The form lets through any number above 0, so the rounding can still refuse one: /Q0.3 matches
  // the row, rounds to 0 and gives the error line. /Q25 sets the interval to 25.
  std::string error =
      countFrom(leadingNumber(use.rest), "The status interval", use.word, s.convert.statusInterval);
  // A good interval turns the reports back on after an earlier /Q; a refused one leaves them as
  // they were.
  if (error.empty()) s.convert.statusQuiet = false;
  return error;
}

/// /Lname.ext names the lookup file, /L takes the init file's, /-L none.
constexpr int kLookupNone = 0;
constexpr int kLookupInitFile = 1;
constexpr int kLookupNamed = 2;

std::string setLookupFile(RunSettings& s, const OptionUse& use) {
  const int choice = use.spelling.choice;
  // One string holds three states: a name, empty for the init file's choice, and a single NUL
  // character for none. A NUL cannot occur in a real file name, so the states never collide. The
  // count constructor is needed because a string built from the literal "\0" would be empty.
  s.lookupFile = choice == kLookupNamed      ? std::string(use.rest)
                 : choice == kLookupInitFile ? std::string()
                                             : std::string(1, '\0');
  return {};
}

/// Echo parts of the text transforms: none in binary mode.
std::string_view textEcho(const RunSettings& s, bool on, std::string_view yes,
                          std::string_view no) {
  // An empty part adds nothing to the line. The views returned by the echo functions point at
  // string literals, so they stay valid after the call.
  if (!s.textMode) return {};
  return on ? yes : no;
}

std::string_view echoMode(const RunSettings& s) {
  // "/TEXT " ends in a blank because more parts follow it; "/BINARY" needs none, since the other
  // echo functions return nothing in binary mode.
  return s.textMode ? "/TEXT " : "/BINARY";
}

std::string_view echoZap(const RunSettings& s) {
  return textEcho(s, s.convert.zapBlankLines, "/ZAPNULL ", "/-ZAPNULL ");
}

std::string_view echoTrims(const RunSettings& s) {
  if (!s.textMode) return {};
  const ConvertOptions& o = s.convert;
  // Both ends must be tested first, or a line trimmed at both would be echoed as trimmed on the
  // right only.
  if (o.trimRight && o.trimLeft) return "/TRIM ";
  if (o.trimRight) return "/TRIMR ";
  if (o.trimLeft) return "/TRIML ";
  return "/-TRIM ";
}

std::string_view echoBackspaces(const RunSettings& s) {
  return textEcho(s, s.convert.fixBackspaces, "/FIXBS ", "/-FIXBS ");
}

std::string_view echoTabs(const RunSettings& s) {
  return textEcho(s, s.convert.fixTabs, "/FIXTAB ", "/-FIXTAB ");
}

using F = OptionForm;

// A word's leading "-" reads as "/": --unix is /-UNIX, -v is /V.
constexpr OptionRow kOptionRows[] = {
    // The Unix mode's words are told in the help of --help, not on the
    // pages of the DOS help.
    {.name = "UNIX",
     .spellings = {{{"/UNIX", F::kWhole, 1}, {"/-UNIX", F::kWhole, 1}}},
     .set = setUnixMode},
    {.name = "BACKUP",
     .spellings = {{{"/BACKUP", F::kWhole, 1}, {"/-BACKUP", F::kWhole, 1}}},
     .set = setUnixBackup},
    {.name = "FORCE",
     .spellings = {{{"/FORCE", F::kWhole, 1}, {"/-FORCE", F::kWhole, 1}}},
     .set = setForce},
    {.name = "VERBOSE",
     .spellings = {{{"/V", F::kWhole, 1}, {"/VERBOSE", F::kWhole, 1}, {"/-VERBOSE", F::kWhole, 1}}},
     .set = setVerbose},
    {.name = "REMOVEBOM",
     .spellings = {{{"/REMOVEBOM", F::kWhole, 1},
                    {"/-REMOVE-BOM", F::kWhole, 1},
                    {"/-REMOVEBOM", F::kWhole, 0},
                    {"/KEEPBOM", F::kWhole, 0},
                    {"/-KEEP-BOM", F::kWhole, 0}}},
     .set = setRemoveBom,
     .help = {"  --remove-bom    drop a UTF-8 byte-order mark that starts a file (/REMOVEBOM)",
              "  --keep-bom      keep it (/KEEPBOM, /-REMOVEBOM; DOS default)"},
     .helpPage = kUnixHelpPage},
    {.name = "ADDBOM",
     .spellings = {{{"/ADDBOM", F::kWhole, 1}, {"/-ADD-BOM", F::kWhole, 1}}},
     .set = setAddBom,
     .help = {"  --add-bom       start UTF-8 output with exactly one byte-order mark (/ADDBOM)"},
     .helpPage = kUnixHelpPage},
    {.name = "KEEPUTF16",
     .spellings = {{{"/KEEPUTF16", F::kWhole, 1}, {"/-KEEP-UTF16", F::kWhole, 1}}},
     .set = setKeepUtf16,
     .help = {"  --keep-utf16    UTF-16 or UTF-32 text (with its byte-order mark) stays in its",
              "                  form, line ends fixed; without it, it becomes UTF-8"},
     .helpPage = kUnixHelpPage},
    {.name = "FINALEOL",
     .spellings = {{{"/FINALEOL", F::kWhole, 1},
                    {"/-FINAL-EOL", F::kWhole, 1},
                    {"/-FINALEOL", F::kWhole, 0},
                    {"/-NO-FINAL-EOL", F::kWhole, 0}}},
     .set = setSwitch<&ConvertOptions::addFinalLineEnd>,
     .help = {"  --final-eol     end a last line without a line end (/FINALEOL; DOS default)",
              "  --no-final-eol  leave it without one (/-FINALEOL; Unix default)"},
     .helpPage = kUnixHelpPage},
    {.name = "CHECK",
     .spellings = {{{"/CHECK", F::kWhole, 1}, {"/-CHECK", F::kWhole, 1}}},
     .set = setCheck,
     .help = {"  --check         write nothing; list each file the options would change and",
              "                  what would change (a.txt: CRLF line ends (120 lines));",
              "                  exit 0 nothing would change, 1 something would (/CHECK)"},
     .helpPage = kUnixHelpPage},
    {.name = "INFO",
     .spellings = {{{"/INFO", F::kWhole, static_cast<int>(InfoForm::kTable)},
                    {"/-INFO", F::kWhole, static_cast<int>(InfoForm::kTable)},
                    {"/JSON", F::kWhole, static_cast<int>(InfoForm::kJson)},
                    {"/-JSON", F::kWhole, static_cast<int>(InfoForm::kJson)}}},
     .set = setInfo,
     .help = {"  --info          a tab-separated table of what each file holds: bytes, lines,",
              "                  line ends by kind, trailing blanks, tabs, UTF-8, binary",
              "  --json          the same, one JSON object per file (these three work without",
              "                  --unix too: by the DOS mode's options, on host file names)"},
     .helpPage = kUnixHelpPage},
    {.name = "EDITORCONFIG",
     .spellings = {{{"/EDITORCONFIG", F::kWhole, 1},
                    {"/-EDITORCONFIG", F::kWhole, 1},
                    {"/-NO-EDITORCONFIG", F::kWhole, 0}}},
     .set = setEditorConfig,
     .help = {"  --editorconfig  each file's .editorconfig files set its end_of_line,",
              "                  trim_trailing_whitespace, insert_final_newline and charset",
              "                  (utf-8, utf-8-bom) over the other options (/EDITORCONFIG)",
              "  --no-editorconfig  the options alone, for every file (the default)"},
     .helpPage = kUnixHelpPage},
    {.name = "KEEPDATE",
     .spellings = {{{"/KEEPDATE", F::kWhole, 1},
                    {"/K", F::kWhole, 1},
                    {"/-KEEP-DATE", F::kWhole, 1}}},
     .set = setSwitch<&ConvertOptions::keepDate>,
     .help = {"  -k, --keep-date the output gets the input's modification time (/KEEPDATE)"},
     .helpPage = kUnixHelpPage},
    {.name = "OVERWRITE",
     .spellings = {{{"/OVERWRITE", F::kWhole, kOverwriteAlways},
                    {"/-OVERWRITE", F::kWhole, kOverwriteRefuse},
                    {"/OVERASK", F::kWhole, kOverwriteAsk}}},
     .set = setOverwrite,
     .help = {"  /OVERWRITE says to overwrite the output file if it already exists",
              "  /-OVERWRITE says to abort if the output file exists already",
              "  /OVERASK says to prompt if the output file exists already; default"},
     .helpPage = 1},
    {.name = "REPLACE",
     .spellings = {{{"/REPLACE", F::kWhole, 1}}},
     .set = setSwitch<&ConvertOptions::replaceInput>,
     .help = {"  /REPLACE says to replace the original infile if the program works and there",
              "    are actually changes--either an outfile spec or /REPLACE is required"},
     .helpPage = 1},
    {.name = "RECORD LENGTH",
     .spellings = {{{"/", F::kLength, 1}}},
     .set = setRecordLength,
     .help = {"  /n says input lines are of a fixed length"},
     .helpPage = 1,
     .samples = {"80"}},
    {.name = "TO",
     .spellings = {{{"/TO", F::kValue, 1}}},
     .set = setOutputEnd,
     .help = {"  /TO CRLF says output lines end with CR/LF (DOS text file)",
              "  /TO CR says output lines end with CR only (Mac text file)",
              "  /TO LF says output lines end with LF only (Unix text file)",
              "  /TO n says output lines are of a fixed length"},
     .helpPage = 2,
     .samples = {"CRLF", "CR", "LF"}},
    {.name = "TEXT",
     .spellings = {{{"/TEXT", F::kWhole, 1}, {"/BINARY", F::kWhole, 0}}},
     .set = setTextMode,
     .echo = echoMode,
     .echoPlace = 1,
     .help = {"  /TEXT says input file is text file; initially the default",
              "  /BINARY says the input file isn't a standard text file at all (e.g. WordPerf)"},
     .helpPage = 2},
    {.name = "TRIM",
     .spellings = {{{"/TRIM", F::kWhole, kTrimLeft | kTrimRight},
                    {"/RTRIM", F::kWhole, kTrimRight},
                    {"/LTRIM", F::kWhole, kTrimLeft},
                    {"/-TRIM", F::kWhole, 0},
                    {"/-RTRIM", F::kWhole, 0},
                    {"/-LTRIM", F::kWhole, 0}}},
     .set = setTrims,
     .echo = echoTrims,
     .echoPlace = 3,
     .help = {"  /TRIM removes leading/trailing spaces from all lines",
              "  /RTRIM removes trailing spaces from all lines; initially the default",
              "  /LTRIM removes leading spacing from all lines",
              "  /-TRIM doesn't remove leading/trailing spaces"},
     .helpPage = 2},
    {.name = "ZAPNULL",
     .spellings = {{{"/ZAPNULL", F::kWhole, 1}, {"/-ZAPNULL", F::kWhole, 0}}},
     .set = setSwitch<&ConvertOptions::zapBlankLines>,
     .echo = echoZap,
     .echoPlace = 2,
     .help = {"  /ZAPNULL says to wipe out any blank lines found in the file; def is /-ZAPNULL"},
     .helpPage = 2},
    {.name = "FIXBS",
     .spellings = {{{"/FIXBS", F::kWhole, 1}, {"/-FIXBS", F::kWhole, 0}}},
     .set = setSwitch<&ConvertOptions::fixBackspaces>,
     .echo = echoBackspaces,
     .echoPlace = 4,
     .help = {"  /-FIXBS does not resolve backspaces; init def is /FIXBS"},
     .helpPage = 2},
    {.name = "FIXTAB",
     .spellings = {{{"/FIXTAB", F::kWhole, 1}, {"/-FIXTAB", F::kWhole, 0}}},
     .set = setSwitch<&ConvertOptions::fixTabs>,
     .echo = echoTabs,
     .echoPlace = 5,
     .help = {"  /-FIXTAB does not expand tabs; init def is /FIXTAB"},
     .helpPage = 2},
    {.name = "EJECT",
     .spellings = {{{"/EJECT", F::kValue, 1}}},
     .set = setEject,
     .help = {"  /EJECT=str lets you specify what page eject characters (Dec 12) are changed",
              "    into; this overrides anything in your initialization table"},
     .helpPage = 2,
     .samples = {"NONE"}},
    {.name = "EOF",
     .spellings = {{{"/EOF", F::kWhole, 1}, {"/-EOF", F::kWhole, 0}}},
     .set = setSwitch<&ConvertOptions::appendEof>,
     .help = {"  /-EOF (vs /EOF) says to not automatically add an EOF character at the end of ",
              "    the file; text files end with an EOF by default"},
     .helpPage = 2},
    {.name = "F",
     .spellings = {{{"/F", F::kNamed, 1}, {"/-F", F::kWhole, 0}}},
     .set = setReportFile,
     .help = {"  /Frptfile lets you specify the name of the file to use for writing",
              "    out a report of changed characters found",
              "  /-F says to skip producing the bad-character file; no report produced by def"},
     .helpPage = 3,
     .hostPathName = true,
     .samples = {"OUT.LOG"}},
    {.name = "Q",
     .spellings = {{{"/Q", F::kWhole, 1}, {"/Q", F::kCount, 1}}},
     .set = setStatus,
     .help = {"  /Q turns off line-by-line status reports",
              "  /Qn (def /Q25) shows record-by-record status messages every n-records"},
     .helpPage = 3,
     .samples = {"5"}},
    {.name = "L",
     .spellings = {{{"/L", F::kNamed, kLookupNamed},
                    {"/L", F::kWhole, kLookupInitFile},
                    {"/-L", F::kWhole, kLookupNone}}},
     .set = setLookupFile,
     .help = {"  /Linitfile says to load a different initfile for SCRIVEL lookups",
              "  /-L skips loading any character lookup items; just tab expansion etc"},
     .helpPage = 3,
     .hostPathName = true,
     .samples = {"FUZZ.LKP"}},
    {.name = "COLOR",
     .spellings = {{{"/COLOR", F::kWhole, 1},
                    {"/-MONO", F::kWhole, 1},
                    {"/MONO", F::kWhole, 0},
                    {"/-COLOR", F::kWhole, 0}}},
     .set = setSwitch<&ConvertOptions::useColor>,
     .help = {"  /MONO does not alter screen colors; init def is /COLOR"},
     .helpPage = 3},
    {.name = "I",
     .spellings = {{{"/I", F::kNamed, 1},
                    {"/-I", F::kWhole, 0},
                    {"/INUL:", F::kWhole, 0},
                    {"/INULL", F::kWhole, 0}}},
     .role = OptionRole::kEarlier,
     .help = {"  /Iinitfile contains the translation string and initfile information;",
              "    searches throughout your path for it; defaults to /ISCRIVEL.INI",
              "  /-I says to skip loading the init and translation string file"},
     .helpPage = 3,
     .samples = {"FUZZ.INI"}},
    {.name = "ENV",
     .spellings = {{{"/ENV", F::kWhole, 1}, {"/-ENV", F::kWhole, 0}}},
     .role = OptionRole::kEarlier,
     .help = {"  /-ENV says to not resolve possible environmental variables; def is /ENV"},
     .helpPage = 3},
    {.name = "HELP",
     .spellings = {{{"/?", F::kWhole, 1}, {"/HELP", F::kWhole, 1}, {"HELP", F::kWhole, 1}}},
     .role = OptionRole::kHelp,
     .help = {"  /? or /HELP or HELP gives you this syntactical help"},
     .helpPage = 3},
    {.name = "CODE TABLE",
     .spellings = {{{"/?HEX", F::kWhole, 1}, {"/?&H", F::kWhole, 1}}},
     .role = OptionRole::kEarlier,
     .help = {"  /?HEX gives you help with hexadecimal and decimal codes"},
     .helpPage = 3},
    {.name = "DEBUG", .spellings = {{{"/DEBUG", F::kWhole, 1}}}, .set = setDebug},
};

// kValue counts as whole because its value is a separate word: the option word itself must match
// exactly, with nothing after its letters.
bool isWhole(OptionForm form) {
  return form == OptionForm::kWhole || form == OptionForm::kValue;
}

/// Whether upperWord begins with a spelling that takes more letters.
bool beginsWith(std::string_view upperWord, const OptionSpelling& spelling) {
  if (!startsWith(upperWord, spelling.word)) return false;
  const std::string_view rest = upperWord.substr(spelling.word.size());
  switch (spelling.form) {
    case OptionForm::kNamed:
      // The point is what marks a name. /FOUT.LOG is a report file, while a mistyped /FIXTABS has
      // no point and is not taken for a report to a file called IXTABS.
      return upperWord.find('.') != std::string_view::npos;
    case OptionForm::kCount:
      return leadingNumber(rest) > 0;
    case OptionForm::kLength:
      // This spelling is just "/", which begins nearly every option word, so the digit after it is
      // the real test. /80 passes and /-80 does not.
      return !rest.empty() && isDigit(rest[0]);
    // Unused places (kNone) must end here: their empty word passed the prefix test above for any
    // text.
    default:
      return false;
  }
}

}  // namespace

std::span<const OptionRow> optionTable() {
  return kOptionRows;
}

// The isWhole test also skips the unused places of a row, whose empty word would otherwise match
// an empty upperWord. The returned pointers lead into the static table and stay valid for the
// whole run.
OptionMatch findWholeOption(std::string_view upperWord) {
  for (const OptionRow& row : kOptionRows) {
    for (const OptionSpelling& spelling : row.spellings) {
      if (isWhole(spelling.form) && spelling.word == upperWord) return {&row, &spelling};
    }
  }
  return {};
}

OptionMatch findOption(std::string_view upperWord) {
  const OptionMatch whole = findWholeOption(upperWord);
  if (whole.row != nullptr) return whole;
  // The first match in table order wins. For /Q25 no whole word fits, the "/" of the record length
  // fails because Q is no digit, and the kCount spelling of /Q matches with 25. A new spelling
  // with a prefix form must not catch words meant for a later row.
  for (const OptionRow& row : kOptionRows) {
    for (const OptionSpelling& spelling : row.spellings) {
      if (!isWhole(spelling.form) && beginsWith(upperWord, spelling)) return {&row, &spelling};
    }
  }
  return {};
}

std::string parmsLine(const RunSettings& settings) {
  std::string line = "Parms: ";
  // Places are collected upward from 1 and the first number without a row ends the line, so
  // echoPlace values must run without a gap. With 1 to 5 in use, place 6 returns. In binary mode
  // the result is "Parms: /BINARY".
  for (int place = 1;; ++place) {
    const OptionRow* found = nullptr;
    for (const OptionRow& row : kOptionRows) {
      // The scan does not stop at a hit, so if two rows shared a place only the later one would be
      // echoed; each place must be unique.
      if (row.echoPlace == place) found = &row;
    }
    if (found == nullptr) return line;
    // echo is called without a null test, so a row with an echoPlace must also have an echo
    // function.
    line += found->echo(settings);
  }
}

std::vector<std::string_view> optionHelpLines(int page) {
  std::vector<std::string_view> lines;
  for (const OptionRow& row : kOptionRows) {
    // Rows with no helpPage keep 0 and so appear on none of the pages 1 to 4; DEBUG is one of
    // them.
    if (row.helpPage != page) continue;
    for (std::string_view line : row.help) {
      // help has four places and shorter texts leave the rest empty, so an empty string cannot
      // serve as a blank line in the help.
      if (!line.empty()) lines.push_back(line);
    }
  }
  return lines;
}

namespace {

/// The dictionary words of one spelling of row: the word itself when it is
/// whole, and the samples, alone (a value) or after the word.
std::vector<std::string> spellingDictionaryWords(const OptionRow& row,
                                                 const OptionSpelling& spelling) {
  std::vector<std::string> words;
  if (spelling.form == OptionForm::kNone) return words;
  if (isWhole(spelling.form)) words.emplace_back(spelling.word);
  // Samples belong to the forms that take something more. The plain /Q therefore gives one word,
  // and its kCount spelling adds "/Q5".
  if (spelling.form == OptionForm::kWhole) return words;
  for (std::string_view sample : row.samples) {
    if (sample.empty()) continue;
    // A value stands as a word of its own, so the TO row gives "/TO", "CRLF", "CR" and "LF"; for
    // the other forms it is joined to the letters, as in "/FOUT.LOG" or "/80".
    words.push_back(spelling.form == OptionForm::kValue
                        ? std::string(sample)
                        : std::string(spelling.word) + std::string(sample));
  }
  return words;
}

/// The length of the decimal number text begins with: digits, a point and
/// more digits; 0 for none (a point alone is none).
size_t decimalLength(std::string_view text) {
  size_t end = 0;
  while (end < text.size() && isDigit(text[end])) ++end;
  if (end < text.size() && text[end] == '.') {
    ++end;
    while (end < text.size() && isDigit(text[end])) ++end;
  }
  // Digits may be missing on one side of the point but not on both: ".5" gives 2, "5." gives 2,
  // "12.5X" gives 4 and "." gives 0.
  if (end == 0 || (end == 1 && text[0] == '.')) return 0;
  return end;
}

/// The length of an exponent (E or D, a sign, digits) at the start of text;
/// 0 when there is none with a digit.
size_t exponentLength(std::string_view text) {
  if (text.empty() || (text[0] != 'E' && text[0] != 'e' && text[0] != 'D' && text[0] != 'd'))
    return 0;
  size_t end = 1;
  if (end < text.size() && (text[end] == '+' || text[end] == '-')) ++end;
  // Without a digit the letter is not part of the number, so "80E" and "80E+" both read as 80.
  // "E+3" gives 3.
  if (end >= text.size() || !isDigit(text[end])) return 0;
  while (end < text.size() && isDigit(text[end])) ++end;
  return end;
}

}  // namespace

std::vector<std::string> optionDictionaryWords() {
  std::vector<std::string> words;
  for (const OptionRow& row : kOptionRows) {
    for (const OptionSpelling& spelling : row.spellings) {
      for (std::string& word : spellingDictionaryWords(row, spelling)) {
        // The linear search drops repeats while keeping the words in table order, which a set
        // would not do.
        if (std::find(words.begin(), words.end(), word) == words.end())
          words.push_back(std::move(word));
      }
    }
  }
  return words;
}

double leadingNumber(std::string_view text) {
  size_t end = decimalLength(text);
  if (end == 0) return 0.0;
  // The exponent is looked for only after a number was found, so a text such as "E5" gives 0.
  end += exponentLength(text.substr(end));
  // The copy gives strtod the terminating NUL that a string_view lacks. It also limits strtod to
  // the part measured above, so it never sees the signs, leading blanks, "INF" or hexadecimal
  // forms it would accept by itself: "0X10" is cut to "0".
  std::string number(text.substr(0, end));
  // strtod does not know D as an exponent letter, so it is turned into E: "1.5D3" becomes "1.5E3"
  // and gives 1500.
  for (char& c : number)
    if (c == 'D' || c == 'd') c = 'E';
  return std::strtod(number.c_str(), nullptr);
}

}  // namespace scrivel
