// Building the parameter line from the init file, the SCRIVEL variable and
// the command line, and cutting it into words.

#include "scrivel/run/parameter_sources.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scrivel/console/dos_services.h"
#include "scrivel/files/file_services.h"
#include "scrivel/files/path_routines.h"
#include "scrivel/files/path_search.h"
#include "scrivel/platform/console.h"
#include "scrivel/platform/dos_file.h"
#include "scrivel/platform/dos_fs.h"
#include "scrivel/run/help_screens.h"
#include "scrivel/run/run_settings.h"
#include "scrivel/text/cp850.h"
#include "scrivel/text/string_helpers.h"

namespace scrivel {
namespace {

/// File number of the init file while it is read.
constexpr int kInitFile = platform::kInputFile;

/// Text with blanks removed at both ends.
std::string trimBlanks(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

std::string trimLeadingBlanks(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

/// Upper-cased copy of parameter text in which options are looked for. A
/// word may begin with "-" in place of "/" (-I, -Q, --ENV), as the option
/// reader takes it, so those dashes are slashes here; a word begins after a
/// blank or an "=" (the option reader splits at both).
std::string optionText(std::string_view text) {
  std::string upper = upperCase(text);
  for (size_t i = 0; i < upper.size(); ++i)
    if (upper[i] == '-' && (i == 0 || upper[i - 1] == ' ' || upper[i - 1] == '=')) upper[i] = '/';
  return upper;
}

/// The part of a file name before its first "." (all of it without one).
std::string baseName(const std::string& name) {
  return name.substr(0, name.find('.'));
}

/// Commas outside double quotes become "=", which later separates words.
std::string commasToSeparators(std::string value) {
  bool quoted = false;
  for (char& c : value) {
    if (c == '"')
      quoted = !quoted;
    else if (c == ',' && !quoted)
      c = '=';
  }
  return value;
}

/// Full DOS name of an existing file given as an absolute host path
/// (QZ=/home/me/scrivel.ini, as a Linux user writes it); empty when the
/// spelling is no such path, lies outside every drive or names no file.
std::string hostPathFile(const std::string& spelling) {
  if (spelling.empty() || spelling[0] != '/') return {};
  const std::string dosName = platform::dosPathOfHostPath(cp850ToUtf8(spelling));
  if (dosName.empty() || !fileExists(dosName)) return {};
  std::string fullName;
  int status = 0;
  EXTFSPEC(dosName, "", fullName, status);
  return status == 0 ? fullName : std::string();
}

/// The folder of the user's settings that is searched for the init file:
/// the base name of the default init file in small letters ("scrivel").
std::string settingsFolderName(const std::string& defaultInitName) {
  std::string folder = baseName(defaultInitName);
  for (char& c : folder)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return folder;
}

/// Full name of the init file `name`: a name with a directory or drive is
/// taken as it stands, any other is searched along the current directory,
/// the program's directory and PATH, and last in the user's settings folder
/// (spelling: the name as it was written, letter case kept). Empty when
/// there is no such file.
std::string searchInitFile(const std::string& name, const std::string& spelling,
                           const std::string& defaultInitName) {
  std::string fullName;
  int status = 0;
  if (contains(name, "\\") || contains(name, ":")) {
    EXTFSPEC(name, "", fullName, status);
    if (status != 0 || !fileExists(fullName)) fullName.clear();
    return fullName;
  }
  std::string found = findOnPath(name, spelling);
  if (found.empty())
    found = findInUserSettings(name, spelling, settingsFolderName(defaultInitName));
  if (found.empty()) return {};
  EXTFSPEC(found, "", fullName, status);
  return status == 0 ? fullName : std::string();
}

/// searchInitFile, once for each name in a run (searches).
std::string dosInitFile(const std::string& name, const std::string& spelling,
                        const std::string& defaultInitName, std::vector<InitFileSearch>& searches) {
  for (const InitFileSearch& search : searches) {
    if (search.name == name && search.spelling == spelling &&
        search.defaultInitName == defaultInitName)
      return search.fullName;
  }
  std::string fullName = searchInitFile(name, spelling, defaultInitName);
  searches.push_back({name, spelling, defaultInitName, fullName});
  return fullName;
}

/// The init file named by the command line and the environment
/// parameters: empty when none is to be read or it cannot be found.
std::string chooseInitFile(const std::string& check, const std::string& defaultInitName,
                           std::vector<InitFileSearch>& searches, bool quiet = false) {
  const std::string upperCheck = optionText(check);
  bool switchedOff = contains(upperCheck, "/-I ");
  std::string name;
  std::string spelling;  // the name in the letter case it was written in
  for (size_t at = upperCheck.find("/I"); at != std::string::npos;
       at = upperCheck.find("/I", at + 2)) {
    // Only a word that begins with "/I" chooses: inside a host path
    // (OUT/INFO.TXT, /HOME/IVAN/A.TXT) it is a directory separator. A
    // comma of the SCRIVEL variable has become "=" and starts a word too.
    if (at > 0 && upperCheck[at - 1] != ' ' && upperCheck[at - 1] != '=') continue;
    std::string word = upperCheck.substr(at, upperCheck.find(' ', at) - at);
    word = word.substr(0, word.find('='));
    if (contains(word, ".")) {
      name = word.substr(2);
      spelling = check.substr(at + 2, name.size());
      switchedOff = false;
    } else if (word == "/INUL:" || word == "/INULL") {
      name.clear();
      switchedOff = true;
    }
  }
  if (switchedOff) return {};
  if (name.empty()) {
    name = environmentValue("QZ");
    spelling = name;
    if (name.empty()) name = defaultInitName;
  }
  const std::string upperName = upperCase(name);
  if (upperName == "/-I" || upperName == "/INULL" || upperName == "/INUL:") return {};

  // A host path is taken where it points; any other name is read as DOS
  // reads it (where a "/" separates directories as a backslash does).
  std::string fullName = hostPathFile(spelling);
  if (fullName.empty()) fullName = dosInitFile(name, spelling, defaultInitName, searches);
  if (fullName.empty() && !quiet && stdoutRedirected() == 0 && !contains(upperCheck, "/Q ") &&
      name != defaultInitName)
    platform::printLine("Init file " + name + " could not be found.  Skipping.");
  return fullName;
}

/// Cuts an init-file line at `marker` when it occurs after the first
/// character; the comment goes with every blank before it.
void cutAt(std::string& line, std::string_view marker) {
  size_t at = line.find(marker, 1);
  if (at == std::string::npos) return;
  line.erase(at);
  line.erase(line.find_last_not_of(' ') + 1);
}

/// The parameter lines of the init file's section, each followed by a blank.
std::string readInitParameters(const std::string& path, const std::string& section) {
  std::string parameters;
  bool inSection = true;
  platform::openForInput(kInitFile, path);
  std::string line;
  while (platform::readLine(kInitFile, line)) {
    line = trimBlanks(line);
    if (line.empty() || line[0] == ';' || line[0] == '\'' || line[0] == ':') continue;
    if (line[0] == '[') {
      inSection = upperCase(line) == section;
      continue;
    }
    if (line[0] != '/' || !inSection) continue;
    cutAt(line, "  ;");
    cutAt(line, " /*");
    parameters += line + " ";
  }
  platform::closeFile(kInitFile);
  return parameters;
}

bool isValidVariableName(std::string_view name) {
  return !name.empty() && name.find_first_of(" .\"/\\[]:|<>+=;,*?") == std::string_view::npos;
}

/// Parameter text and, for each of its characters, whether it is kept from
/// reference resolution: inserted values, and words kept as typed.
struct MarkedLine {
  std::string text;
  std::vector<bool> kept;

  /// The next "%" at or after from that is part of the line as written.
  size_t nextPercent(size_t from) const {
    for (size_t i = from; i < text.size(); ++i)
      if (text[i] == '%' && !kept[i]) return i;
    return std::string::npos;
  }

  /// True when no character of the range first..last is kept.
  bool written(size_t first, size_t last) const {
    for (size_t i = first; i <= last; ++i)
      if (kept[i]) return false;
    return true;
  }
};

/// Replaces every occurrence of reference as written (outside kept text)
/// by value, which is then kept.
void replaceReference(MarkedLine& line, const std::string& reference, const std::string& value) {
  MarkedLine changed;
  size_t at = 0;
  while (at < line.text.size()) {
    if (line.text.compare(at, reference.size(), reference) == 0 &&
        line.written(at, at + reference.size() - 1)) {
      changed.text += value;
      changed.kept.insert(changed.kept.end(), value.size(), true);
      at += reference.size();
    } else {
      changed.text += line.text[at];
      changed.kept.push_back(line.kept[at]);
      ++at;
    }
  }
  line = std::move(changed);
}

/// Replaces %NAME% references by the values of their variables. Inserted
/// values are neither scanned nor replaced into again, so a value that
/// holds its own reference cannot make this loop; neither is kept text.
std::string resolveReferences(MarkedLine line) {
  size_t p = line.nextPercent(0);
  while (p != std::string::npos) {
    const size_t q = line.nextPercent(p + 1);
    if (q == std::string::npos) break;
    const std::string name = line.text.substr(p + 1, q - p - 1);
    // A name may not span kept text.
    const std::string value = line.written(p, q) && isValidVariableName(name)
                                  ? environmentValue(upperCase(name))
                                  : std::string();
    if (value.empty()) {
      p = q;
      continue;
    }
    replaceReference(line, "%" + name + "%", value);
    p = line.nextPercent(p);
  }
  return std::move(line.text);
}

/// The line marked for reference resolution: every whole word of the
/// command line (which starts at commandStart) that equals one of
/// keptWords is kept as it stands.
MarkedLine markKeptWords(std::string line, size_t commandStart,
                         const std::vector<std::string>& keptWords) {
  MarkedLine marked{std::move(line), {}};
  marked.kept.assign(marked.text.size(), false);
  for (const std::string& word : keptWords) {
    if (word.empty()) continue;
    for (size_t at = marked.text.find(word, commandStart); at != std::string::npos;
         at = marked.text.find(word, at + 1)) {
      const size_t end = at + word.size();
      const bool whole = (at == 0 || marked.text[at - 1] == ' ') &&
                         (end == marked.text.size() || marked.text[end] == ' ');
      if (!whole) continue;
      for (size_t i = at; i < end; ++i) marked.kept[i] = true;
    }
  }
  return marked;
}

}  // namespace

std::string buildParameterLine(RunSettings& settings, std::string commandTail,
                               const std::string& defaultInitName,
                               const std::vector<std::string>& keptWords) {
  // 1-3: the command line, and the help shortcut that skips everything else.
  // (This platform has no development environment whose tail could stand in.)
  // The command line is trimmed where it stands and each copy of it goes
  // once used: a shell-expanded pattern makes it megabytes long.
  std::string& commandLine = commandTail;
  commandLine.erase(commandLine.find_last_not_of(' ') + 1);
  commandLine.erase(0, std::min(commandLine.find_first_not_of(' '), commandLine.size()));
  std::string check = " " + commandLine + " ";
  {
    const std::string upperCheck = optionText(check);
    if (contains(upperCheck, " /? ") || contains(upperCheck, " /HELP ")) {
      if (contains(upperCheck, "/MONO") || contains(upperCheck, "/-COLOR")) return "/MONO /?";
      return "/?";
    }
  }

  // 4: parameters of the variable named like the init file.
  const std::string base = baseName(defaultInitName);
  std::string environmentParameters = environmentValue(upperCase(base));
  if (!environmentParameters.empty()) {
    environmentParameters = commasToSeparators(environmentParameters);
    check += environmentParameters + " ";
  }

  // 5-6: the init file and its parameter lines.
  settings.initFilePath = chooseInitFile(check, defaultInitName, settings.initFileSearches);
  std::string initParameters;
  if (!settings.initFilePath.empty()) {
    if (stdoutRedirected() == 0 && !contains(optionText(check), "/Q "))
      platform::printLine("Reading " + settings.initFilePath + "...");
    initParameters = readInitParameters(settings.initFilePath, "[" + upperCase(base) + "]");
  }
  std::string().swap(check);

  // 7: init file, then environment, then command line: the last word wins.
  std::string line = trimLeadingBlanks(initParameters);
  if (!environmentParameters.empty()) line += trimLeadingBlanks(environmentParameters + " ");
  line.reserve(line.size() + commandLine.size());
  line += commandLine;
  line.erase(0, std::min(line.find_first_not_of(' '), line.size()));
  const size_t commandStart = line.size() - commandLine.size();
  std::string().swap(commandLine);

  // 8-10: references, the debug echo, the code table.
  if (!contains(optionText(line), "/-ENV"))
    line = resolveReferences(markKeptWords(std::move(line), commandStart, keptWords));
  bool debug = false;
  bool codeTable = false;
  {
    const std::string upperLine = optionText(line);
    debug = contains(upperLine, "/DEBUG");
    codeTable = contains(upperLine, "/?&H") || contains(upperLine, "/?HEX");
  }
  if (debug) platform::printLine("/DEBUG: " + line);
  if (codeTable) showCodeTable(settings.convert.useColor);
  return line;
}

namespace {

/// Whether the parameters that buildParameterLine would join hold one of
/// words (upper case, "/" for a leading "-"), printing nothing.
bool parameterWordAsked(const std::string& commandTail, const std::string& defaultInitName,
                        std::vector<InitFileSearch>& searches,
                        std::initializer_list<std::string_view> words) {
  // One copy of the line is searched, made upper case in place: a command
  // line of a shell-expanded pattern may be megabytes long.
  std::string text = " " + trimBlanks(commandTail) + " ";
  const std::string base = baseName(defaultInitName);
  const std::string environmentParameters = environmentValue(upperCase(base));
  if (!environmentParameters.empty()) text += commasToSeparators(environmentParameters) + " ";
  const std::string initFile = chooseInitFile(text, defaultInitName, searches, true);
  if (!initFile.empty()) text += readInitParameters(initFile, "[" + upperCase(base) + "]");
  // Words end at a blank or an "=", as the parameter reader splits them;
  // the text begins and ends with a blank.
  for (size_t i = 0; i < text.size(); ++i) {
    const bool wordStart = i == 0 || text[i - 1] == ' ' || text[i - 1] == '=';
    text[i] = static_cast<char>(upperCase850(static_cast<uint8_t>(text[i])));
    if (text[i] == '-' && wordStart) text[i] = '/';
  }
  std::replace(text.begin(), text.end(), '=', ' ');
  for (const std::string_view word : words) {
    if (contains(text, " " + std::string(word) + " ")) return true;
  }
  return false;
}

}  // namespace

bool unixModeAsked(const std::string& commandTail, const std::string& defaultInitName,
                   RunSettings& settings) {
  return parameterWordAsked(commandTail, defaultInitName, settings.initFileSearches,
                            {"/UNIX", "/-UNIX"});
}

bool lookingAsked(const std::string& commandTail, const std::string& defaultInitName,
                  RunSettings& settings) {
  return parameterWordAsked(commandTail, defaultInitName, settings.initFileSearches,
                            {"/CHECK", "/-CHECK", "/INFO", "/-INFO", "/JSON", "/-JSON"});
}

void splitWords(std::string text, const std::string& delimiter, ParameterWords& words) {
  for (auto& word : words) word.clear();
  // The words are cut from the text where it stands, the rest never copied.
  text.erase(text.find_last_not_of(' ') + 1);
  size_t from = std::min(text.find_first_not_of(' '), text.size());
  for (size_t slot = 1; slot <= 30; ++slot) {
    const size_t at = delimiter.empty() ? std::string::npos : text.find(delimiter, from);
    if (at != std::string::npos) {
      words[slot] = text.substr(from, at - from);
      from = std::min(text.find_first_not_of(' ', at + delimiter.size()), text.size());
    } else {
      words[slot] = text.substr(from);
      from = text.size();
    }
  }
  words[0] = text.substr(from);
}

}  // namespace scrivel
