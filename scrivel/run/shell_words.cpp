#include "scrivel/run/shell_words.h"

#include <cstddef>
#include <string>
#include <string_view>

#include "scrivel/files/file_services.h"
#include "scrivel/files/path_routines.h"
#include "scrivel/platform/console.h"
#include "scrivel/platform/host_paths.h"
#include "scrivel/platform/standard_streams.h"
#include "scrivel/run/help_screens.h"
#include "scrivel/run/option_table.h"
#include "scrivel/text/cp850.h"
#include "scrivel/text/string_helpers.h"

#ifndef SCRIVEL_VERSION
#define SCRIVEL_VERSION "unknown"
#endif

namespace scrivel {
namespace {

enum class Role { kOption, kValue, kFile, kStream };

/// The word as the option reader compares it: upper case, a leading "-"
/// read as "/".
std::string optionForm(std::string_view word) {
  std::string form(word);
  for (char& c : form) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (!form.empty() && form[0] == '-') form[0] = '/';
  return form;
}

/// Whole-word options (of the option table): such a word is the option even
/// where a host entry of that name exists (a directory /q, /trim).
bool isWholeOption(const std::string& form) {
  return findWholeOption(form).row != nullptr;
}

bool takesValue(const std::string& form) {
  const OptionMatch match = findWholeOption(form);
  return match.row != nullptr && match.spelling->form == OptionForm::kValue;
}

bool isStreamWord(const std::string& word) {
  return platform::isStandardStreamName(word) || word == "/dev/stdin" || word == "/dev/stdout";
}

std::vector<Role> rolesOf(const std::vector<std::string>& words) {
  std::vector<Role> roles;
  bool valueNext = false;
  for (const std::string& word : words) {
    if (valueNext) {
      roles.push_back(Role::kValue);
      valueNext = false;
      continue;
    }
    const std::string form = optionForm(word);
    if (isStreamWord(word)) {
      roles.push_back(Role::kStream);
    } else if (word.empty() || form == "HELP") {
      roles.push_back(Role::kOption);
    } else if (word[0] == '/') {
      const bool hostPath = !isWholeOption(form) && platform::isHostPathWord(word);
      roles.push_back(hostPath ? Role::kFile : Role::kOption);
    } else if (word[0] == '-') {
      roles.push_back(Role::kOption);
    } else {
      roles.push_back(Role::kFile);
    }
    if (roles.back() == Role::kOption) valueNext = takesValue(form);
  }
  return roles;
}

bool isFileRole(Role role) {
  return role == Role::kFile || role == Role::kStream;
}

bool asksToReplace(const std::vector<std::string>& words, const std::vector<Role>& roles) {
  for (size_t i = 0; i < words.size(); ++i) {
    if (roles[i] == Role::kOption && optionForm(words[i]) == "/REPLACE") return true;
  }
  return false;
}

/// Code page 850 form of a word; lossless says whether nothing was lost.
std::string dosText(const std::string& word, bool& lossless) {
  return utf8ToCp850(word, lossless);
}

bool holdsCharacterDosRefuses(std::string_view text) {
  for (const char c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 32 || code == 127) return true;
    if (std::string_view("\"+,;<=>[]| ").find(c) != std::string_view::npos) return true;
  }
  return false;
}

/// The host path that the DOS reading of a word reaches; empty when that
/// reading reaches no single entry.
std::string hostPathOfDosReading(const std::string& dosWord) {
  std::string full;
  int status = 0;
  EXTFSPEC(dosWord, "", full, status);
  if (status != 0 || full.empty()) return {};
  const std::string directorySuffix = "\\*.*";
  if (full.size() > directorySuffix.size() &&
      full.compare(full.size() - directorySuffix.size(), directorySuffix.size(), directorySuffix) ==
          0) {
    full.erase(full.size() - directorySuffix.size());
    if (full.size() == 2) return {};  // a drive root
  } else if (full.find_first_of("*?") != std::string::npos) {
    return {};
  }
  return hostPathOf(full);
}

/// The DOS form of one file word, or the word itself where its DOS reading
/// holds. output: the word stands where the output goes, so a missing name
/// may be a new file.
std::string translateFileWord(const std::string& word, bool output) {
  if (word.empty() || word[0] == '(' || word[0] == '@') return word;
  auto inUtf8 = [&](const std::string& dosPath) {
    return dosPath.empty() ? word : cp850ToUtf8(dosPath);
  };
  if (word[0] == '/') {
    return inUtf8(platform::dosPathOfHostWord(platform::hostWord(word)));
  }
  // Written the DOS way (drive, backslash, %NAME%): only the DOS reading.
  if (word.find_first_of("\\:%") != std::string::npos) return word;
  const platform::HostWord host = platform::hostWord(word);
  bool lossless = false;
  const std::string dos = dosText(word, lossless);
  if (host.exists) {
    const bool dosReadingFails = !lossless || holdsCharacterDosRefuses(dos);
    if (!dosReadingFails && hostPathOfDosReading(dos) == host.hostPath) return word;
    return inUtf8(platform::dosPathOfHostWord(host));
  }
  // A new output whose name is no 8.3 name (notes.txt.new, "my notes.txt")
  // is made under the name typed; its DOS reading would cut it to another
  // file's name. A name with a character code page 850 lacks is refused as
  // it always was.
  if (!output || !host.parentExists || !lossless || host.leaf.empty() ||
      host.leaf.find_first_of("*?") != std::string::npos) {
    return word;
  }
  bool leafLossless = false;
  const std::string leaf = upperCase(utf8ToCp850(host.leaf, leafLossless));
  if (platform::isDos83Name(leaf)) return word;
  // Characters that a DOS name refuses (+ , ; = [ ] ...) keep the refusal
  // of the DOS reading; a blank does not.
  std::string withoutBlanks = dos;
  std::erase(withoutBlanks, ' ');
  if (holdsCharacterDosRefuses(withoutBlanks)) return word;
  return inUtf8(platform::dosPathOfHostWord(host));
}

/// The letters of the name option (/Fname, /Lname) that form begins with,
/// where the name may be a host path; 0 for none.
size_t nameOptionLetters(std::string_view form) {
  for (const OptionRow& row : optionTable()) {
    if (!row.hostPathName) continue;
    for (const OptionSpelling& spelling : row.spellings) {
      if (spelling.form == OptionForm::kNamed && form.starts_with(spelling.word))
        return spelling.word.size();
    }
  }
  return 0;
}

/// A name option with a host path as the name.
std::string translateNameOption(const std::string& word) {
  const std::string form = optionForm(word);
  const size_t letters = nameOptionLetters(form);
  // (The init file of /I finds a host path by itself.)
  if (form.size() < 4 || letters == 0) return word;
  const std::string name = word.substr(letters);
  if (name[0] != '/' || !platform::isHostPathWord(name)) return word;
  std::string dosPath = platform::dosPathOfHostWord(platform::hostWord(name));
  if (dosPath.empty()) return word;
  // The option takes a name only with a dot in it; "NAME." is NAME.
  const size_t lastBackslash = dosPath.rfind('\\');
  if (dosPath.find('.', lastBackslash == std::string::npos ? 0 : lastBackslash) ==
      std::string::npos)
    dosPath += '.';
  return word.substr(0, letters) + cp850ToUtf8(dosPath);
}

bool namesDirectory(const std::string& word) {
  bool lossless = false;
  std::string full;
  int status = 0;
  EXTFSPEC(dosText(word, lossless), "", full, status);
  return status == 0 && full.size() > 4 && full.compare(full.size() - 4, 4, "\\*.*") == 0;
}

bool namesFile(const std::string& word) {
  bool lossless = false;
  const std::string dos = dosText(word, lossless);
  if (dos.find_first_of("*?") != std::string::npos) return false;
  return fileExists(fullPathOf(dos));
}

/// A %NAME% reference to the environment: a DOS form, resolved in the
/// parameter line, never a name the shell has made.
bool holdsReference(const std::string& word) {
  const size_t open = word.find('%');
  if (open == std::string::npos) return false;
  const size_t close = word.find('%', open + 1);
  if (close == std::string::npos || close == open + 1) return false;
  return word.substr(open + 1, close - open - 1).find_first_of(" .\"/\\[]:|<>+=;,*?") ==
         std::string::npos;
}

bool holdsWildcards(const std::string& word) {
  return word.find_first_of("*?") != std::string::npos;
}

[[noreturn]] void wordError(const std::string& line, bool useColor) {
  platform::printLine(line);
  showUsageHelp(useColor);
}

}  // namespace

const char* programVersion() {
  return SCRIVEL_VERSION;
}

ShellWords readShellWords(int argc, char** argv) {
  ShellWords line;
  for (int i = 1; i < argc; ++i) line.words.emplace_back(argv[i]);
  const std::vector<Role> roles = rolesOf(line.words);
  size_t files = 0;
  bool stream = false;
  for (size_t i = 0; i < roles.size(); ++i) {
    const std::string& word = line.words[i];
    if (roles[i] == Role::kOption) {
      if (word == "--help" || word == "-h") line.helpRequested = true;
      if (word == "--version") line.versionRequested = true;
    }
    if (!isFileRole(roles[i])) continue;
    if (roles[i] == Role::kStream) {
      stream = true;
      if (files == 0) line.standardInput = true;
      if (files == 1) line.standardOutput = true;
    }
    ++files;
  }
  // Misused, "-" takes nothing: the parameter error comes later.
  if (stream && (files > 2 || asksToReplace(line.words, roles))) {
    line.standardInput = line.standardOutput = false;
  }
  return line;
}

void translateShellWords(ShellWords& line, bool useColor) {
  std::vector<std::string>& words = line.words;
  const std::vector<Role> roles = rolesOf(words);
  const bool replace = asksToReplace(words, roles);
  std::vector<size_t> fileAt;
  bool stream = false;
  for (size_t i = 0; i < words.size(); ++i) {
    if (roles[i] == Role::kOption) words[i] = translateNameOption(words[i]);
    if (!isFileRole(roles[i])) continue;
    fileAt.push_back(i);
    if (roles[i] == Role::kStream) stream = true;
  }
  if (stream && fileAt.size() > 2)
    wordError("- (standard input or output) stands for the one input file or the output only",
              useColor);

  const size_t count = fileAt.size();
  bool listForm = false;  // a DOS list or reference among the words: the DOS reading holds
  for (size_t k = 0; k < count; ++k) {
    std::string& word = words[fileAt[k]];
    if (roles[fileAt[k]] == Role::kStream) {
      word = std::string(platform::kStandardStreamName);
      continue;
    }
    if (!word.empty() && (word[0] == '(' || word[0] == '@')) listForm = true;
    if (holdsReference(word)) listForm = true;
    word = translateFileWord(word, k == 1 && count == 2 && !replace);
  }
  if (listForm || count < 2 || stream) return;

  std::vector<std::string> inputs;
  std::string output;
  if (count == 2) {
    const std::string& first = words[fileAt[0]];
    const std::string& second = words[fileAt[1]];
    if (replace) {
      // Two files matched by the shell: both are replaced. Any other second
      // word keeps its DOS reading (a word that plays no part).
      if (!namesFile(second)) return;
      inputs = {first, second};
    } else {
      // One input into an existing directory: the output takes the input's
      // name there, as for several inputs.
      if (!namesDirectory(second) || holdsWildcards(first) || namesDirectory(first)) return;
      inputs = {first};
      output = second;
    }
  } else {
    // The shell has expanded a pattern: every word but the last is an
    // input, the last the output directory; under /REPLACE every word is an
    // input, unless the last names a directory (which /REPLACE refuses).
    for (size_t k = 0; k + 1 < count; ++k) inputs.push_back(words[fileAt[k]]);
    const std::string& last = words[fileAt[count - 1]];
    if (replace && !namesDirectory(last)) {
      inputs.push_back(last);
    } else {
      output = last;
    }
  }
  std::string list = "(";
  for (size_t k = 0; k < inputs.size(); ++k) {
    if (k > 0) list += ';';
    list += inputs[k];
  }
  list += ')';
  std::vector<std::string> rebuilt;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i == fileAt.front()) {
      rebuilt.push_back(list);
    } else if (i == fileAt.back() && !output.empty()) {
      rebuilt.push_back(output);
    } else if (!isFileRole(roles[i])) {
      rebuilt.push_back(words[i]);
    }
  }
  words = std::move(rebuilt);
  line.fileList = true;
}

}  // namespace scrivel
