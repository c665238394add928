#include "scrivel/run/shell_words.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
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

enum class Role : unsigned char { kOption, kValue, kFile, kStream, kEnd };

/// "--": every later word is a file word.
constexpr std::string_view kEndOfOptions = "--";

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

bool isStreamWord(std::string_view word) {
  return platform::isStandardStreamName(word) || word == "/dev/stdin" || word == "/dev/stdout";
}

/// The requests read before anything else: --help, -h, --version.
bool isRequestWord(std::string_view word) {
  return word == "--help" || word == "-h" || word == "--version";
}

/// The role of a word outside a value and before "--".
Role roleOf(std::string_view word) {
  if (isStreamWord(word)) return Role::kStream;
  const std::string form = optionForm(word);
  if (word.empty() || form == "HELP") return Role::kOption;
  if (word[0] == '/') {
    const bool hostPath = !isWholeOption(form) && platform::isHostPathWord(word);
    return hostPath ? Role::kFile : Role::kOption;
  }
  if (word[0] == '-') return Role::kOption;
  return Role::kFile;
}

/// The roles as the words read one by one: options (and the values they
/// take), file words, "--" and the file words after it.
std::vector<Role> readingOf(const ArgumentWords& words) {
  std::vector<Role> roles;
  bool valueNext = false;
  bool optionsEnded = false;
  roles.reserve(words.size());
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string_view word = words[i];
    if (optionsEnded) {
      roles.push_back(isStreamWord(word) ? Role::kStream : Role::kFile);
    } else if (valueNext) {
      roles.push_back(Role::kValue);
      valueNext = false;
    } else if (word == kEndOfOptions) {
      roles.push_back(Role::kEnd);
      optionsEnded = true;
    } else {
      roles.push_back(roleOf(word));
      if (roles.back() == Role::kOption) valueNext = takesValue(optionForm(word));
    }
  }
  return roles;
}

bool isFileRole(Role role) {
  return role == Role::kFile || role == Role::kStream;
}

/// An option word that may be a name the shell made of a pattern: one that
/// names an existing host entry and is no option of the table nor a request
/// (-dash.txt, help). (A host path that exists is a file word already.)
bool mayBeShellName(std::string_view word) {
  return !word.empty() && word[0] != '/' && !isWholeOption(optionForm(word)) &&
         !isRequestWord(word) && platform::hostWord(word).exists;
}

/// The roles of the words. More than two file words, counting option words
/// that name existing entries, are what the shell made of a pattern: those
/// option words are file words then, so that every real name survives it.
std::vector<Role> rolesOf(const ArgumentWords& words) {
  std::vector<Role> roles = readingOf(words);
  size_t files = 0;
  std::vector<size_t> shellNames;
  for (size_t i = 0; i < words.size(); ++i) {
    if (isFileRole(roles[i])) ++files;
    if (roles[i] == Role::kOption && mayBeShellName(words[i])) shellNames.push_back(i);
  }
  if (files + shellNames.size() > 2) {
    for (const size_t i : shellNames) roles[i] = Role::kFile;
  }
  return roles;
}

bool asksToReplace(const ArgumentWords& words, const std::vector<Role>& roles) {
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
    // A folder written with a closing slash (out/, ../out/) ends in the
    // DOS switch character: only its DOS path reaches the folder.
    const bool dosReadingFails = !lossless || holdsCharacterDosRefuses(dos) || word.back() == '/';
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

/// The file words of a line, in order.
struct FileWords {
  std::vector<size_t> at;          ///< their places among the words
  std::vector<bool> exact;         ///< taken as the entry of exactly that host name
  size_t end = std::string::npos;  ///< the place of "--"
  bool stream = false;             ///< "-" is one of them
  bool replace = false;            ///< /REPLACE is asked for

  size_t count() const { return at.size(); }
  /// More file words than the DOS form has room for: a pattern the shell
  /// has expanded.
  bool fromPattern() const { return at.size() > 2; }
  bool afterEnd(size_t place) const { return end != std::string::npos && place > end; }
};

FileWords fileWordsOf(const ArgumentWords& words, const std::vector<Role>& roles) {
  FileWords files;
  files.replace = asksToReplace(words, roles);
  files.at.reserve(static_cast<size_t>(std::count_if(roles.begin(), roles.end(), isFileRole)));
  for (size_t i = 0; i < words.size(); ++i) {
    if (roles[i] == Role::kEnd && files.end == std::string::npos) files.end = i;
    if (!isFileRole(roles[i])) continue;
    files.at.push_back(i);
    if (roles[i] == Role::kStream) files.stream = true;
  }
  files.exact.assign(files.at.size(), false);
  return files;
}

/// A name that the DOS reading takes for something else: an option, a
/// file list or list file, a %NAME% reference, a DOS path, the help word.
bool readAsSomethingElse(const std::string& word) {
  return word.empty() || word[0] == '-' || word[0] == '(' || word[0] == '@' ||
         optionForm(word) == "HELP" || word.find_first_of("\\:%") != std::string::npos;
}

/// The DOS path (UTF-8) that reaches exactly the host entry the word names,
/// or the new file of that name; empty when its folder is missing or lies
/// outside every drive.
std::string exactEntryOf(const std::string& word) {
  const std::string dos = platform::dosPathOfHostWord(platform::hostWord(word));
  return dos.empty() ? std::string() : cp850ToUtf8(dos);
}

/// A file word after "--" that the parameter reader would still take for an
/// option (-dash.txt, /q): the DOS path of its host entry.
std::string outOfOptionReach(const std::string& word, bool useColor) {
  if (word.empty() || (word[0] != '-' && word[0] != '/')) return word;
  std::string dos = exactEntryOf(word);
  if (dos.empty()) wordError("Cannot find the folder of \"" + word + "\"", useColor);
  return dos;
}

/// Translates file word k into its DOS form; true when it is a DOS list or
/// holds a reference, so that the DOS reading of the line must hold.
bool translateOne(std::string& word, FileWords& files, size_t k, bool useColor) {
  if (files.fromPattern() && readAsSomethingElse(word) && platform::hostWord(word).exists) {
    // A name the shell made: the file exactly as spelled.
    std::string exact = exactEntryOf(word);
    if (!exact.empty()) {
      word = std::move(exact);
      files.exact[k] = true;
      return false;
    }
  }
  const bool dosForm =
      (!word.empty() && (word[0] == '(' || word[0] == '@')) || holdsReference(word);
  word = translateFileWord(word, k == 1 && files.count() == 2 && !files.replace);
  if (files.afterEnd(files.at[k])) word = outOfOptionReach(word, useColor);
  return dosForm;
}

/// The file words once translated, one after another in one text, each
/// followed by a ";": the one copy of them, however many the shell made.
struct TranslatedFiles {
  std::string text;
  std::vector<uint32_t> ends;  ///< where each word ends in text

  std::string_view word(size_t k) const {
    const size_t begin = k == 0 ? 0 : ends[k - 1] + 1;
    return std::string_view(text).substr(begin, ends[k] - begin);
  }
};

/// Translates every file word into its DOS form; true when one of them is a
/// DOS list or holds a reference, so that the DOS reading of the line must
/// hold.
bool translateFiles(const ArgumentWords& typed, const std::vector<Role>& roles, FileWords& files,
                    TranslatedFiles& translated, bool useColor) {
  size_t length = 0;
  for (const size_t i : files.at) length += typed[i].size() + 1;
  bool dosForm = false;
  for (size_t k = 0; k < files.count(); ++k) {
    // The first word may have the listing of its folder read, which takes
    // memory for a moment: the room for the others is taken after it.
    if (k == 1) {
      translated.text.reserve(length);
      translated.ends.reserve(files.count());
    }
    std::string word(typed[files.at[k]]);
    if (roles[files.at[k]] == Role::kStream) {
      word = std::string(platform::kStandardStreamName);
    } else if (translateOne(word, files, k, useColor)) {
      dosForm = true;
    }
    translated.text += word;
    // (A command line is far shorter than 4 GB.)
    translated.ends.push_back(static_cast<uint32_t>(translated.text.size()));
    translated.text += ';';
  }
  return dosForm;
}

/// The output when the file words are what a shell makes of one or more
/// names (npos: every file word is an input); false when the DOS reading of
/// the words holds.
bool shellForm(const TranslatedFiles& words, const FileWords& files, size_t& output) {
  const size_t count = files.count();
  output = std::string::npos;
  if (count < 2 || files.stream) return false;
  const std::string first(words.word(0));
  const std::string last(words.word(count - 1));
  if (count == 2 && files.replace) {
    // Two files matched by the shell: both are replaced. Any other second
    // word keeps its DOS reading (a word that plays no part).
    if (!namesFile(last)) return false;
  } else if (count == 2) {
    // One input into an existing directory: the output takes the input's
    // name there, as for several inputs.
    if (!namesDirectory(last) || holdsWildcards(first) || namesDirectory(first)) return false;
    output = count - 1;
  } else if (!files.replace || namesDirectory(last)) {
    // The shell has expanded a pattern: every word but the last is an
    // input, the last the output directory; under /REPLACE every word is an
    // input, unless the last names a directory (which /REPLACE refuses).
    output = count - 1;
  }
  return true;
}

/// Keeps the text of a word that names a file exactly as the shell spelled
/// it out of reference resolution.
void keepAsSpelled(ShellWords& line, std::string_view word) {
  bool lossless = false;
  line.keptWords.push_back(utf8ToCp850(word, lossless));
}

/// A word that is no file word as the parameter reader gets it: an option
/// with a host path as its name in DOS form, any other as typed.
std::string wordAsRead(std::string_view word, Role role) {
  std::string read(word);
  return role == Role::kOption ? translateNameOption(read) : read;
}

/// The words once the file words have their DOS forms, without "--".
void keepWordsAsTheyStand(ShellWords& line, const std::vector<Role>& roles, const FileWords& files,
                          const TranslatedFiles& translated) {
  for (size_t k = 0; k < files.count(); ++k) {
    if (files.exact[k]) keepAsSpelled(line, translated.word(k));
  }
  line.words.clear();
  size_t k = 0;
  for (size_t i = 0; i < line.typed.size(); ++i) {
    if (roles[i] == Role::kEnd) continue;
    if (isFileRole(roles[i])) {
      line.words.emplace_back(translated.word(k++));
    } else {
      line.words.push_back(wordAsRead(line.typed[i], roles[i]));
    }
  }
}

/// The words with the inputs (every file word but the output) as one
/// "(filelist)" at the place of the first file word and the output, if
/// any, at the place of the last; without "--".
void rebuildAsList(ShellWords& line, const std::vector<Role>& roles, const FileWords& files,
                   const TranslatedFiles& translated, size_t output) {
  const size_t inputs = output == std::string::npos ? files.count() : output;
  std::string list = "(";
  list.reserve(translated.ends[inputs - 1] + 2);
  bool exact = false;
  for (size_t k = 0; k < inputs; ++k) {
    if (list.size() > 1) list += ';';
    list += translated.word(k);
    exact = exact || files.exact[k];
  }
  list += ')';
  if (exact) keepAsSpelled(line, list);
  line.words.clear();
  size_t listAt = 0;
  for (size_t i = 0; i < line.typed.size(); ++i) {
    if (i == files.at.front()) {
      listAt = line.words.size();
      line.words.emplace_back();
    } else if (output != std::string::npos && i == files.at[output]) {
      if (files.exact[output]) keepAsSpelled(line, translated.word(output));
      line.words.emplace_back(translated.word(output));
    } else if (!isFileRole(roles[i]) && roles[i] != Role::kEnd) {
      line.words.push_back(wordAsRead(line.typed[i], roles[i]));
    }
  }
  line.words[listAt] = std::move(list);
}

}  // namespace

const char* programVersion() {
  return SCRIVEL_VERSION;
}

ShellWords readShellWords(int argc, char** argv) {
  ShellWords line;
  line.typed = ArgumentWords(argc, argv);
  const std::vector<Role> roles = rolesOf(line.typed);
  size_t files = 0;
  bool stream = false;
  for (size_t i = 0; i < roles.size(); ++i) {
    const std::string_view word = line.typed[i];
    if (roles[i] == Role::kOption) {
      if (word == "--help" || word == "-h") line.helpRequested = true;
      if (word == "--version") line.versionRequested = true;
    }
    if (!isFileRole(roles[i])) continue;
    line.typedFileArguments.push_back(static_cast<int>(i) + 1);
    if (roles[i] == Role::kStream) {
      stream = true;
      if (files == 0) line.standardInput = true;
      if (files == 1) line.standardOutput = true;
    }
    ++files;
  }
  // Misused, "-" takes nothing: the parameter error comes later.
  if (stream && (files > 2 || asksToReplace(line.typed, roles))) {
    line.standardInput = line.standardOutput = false;
  }
  return line;
}

std::vector<std::string> typedFilesOf(const ShellWords& line, char** argv) {
  std::vector<std::string> typed;
  typed.reserve(line.typedFileArguments.size());
  for (const int i : line.typedFileArguments) typed.emplace_back(argv[i]);
  return typed;
}

void translateShellWords(ShellWords& line, bool useColor) {
  const std::vector<Role> roles = rolesOf(line.typed);
  FileWords files = fileWordsOf(line.typed, roles);
  if (files.stream && files.fromPattern())
    wordError("- (standard input or output) stands for the one input file or the output only",
              useColor);
  TranslatedFiles translated;
  const bool dosForm = translateFiles(line.typed, roles, files, translated, useColor);
  size_t output = std::string::npos;
  line.fileList = !dosForm && shellForm(translated, files, output);
  if (line.fileList) {
    rebuildAsList(line, roles, files, translated, output);
  } else {
    keepWordsAsTheyStand(line, roles, files, translated);
  }
}

}  // namespace scrivel
