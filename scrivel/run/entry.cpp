// The spine of the program: constants, screen, banner, parameters, the
// file work over the input files, and the one program end.

#include "scrivel/run/entry.h"

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scrivel/console/dos_services.h"
#include "scrivel/convert/conversion_run.h"
#include "scrivel/files/file_services.h"
#include "scrivel/platform/console.h"
#include "scrivel/platform/dos_codes.h"
#include "scrivel/platform/dos_file.h"
#include "scrivel/platform/program_end.h"
#include "scrivel/platform/standard_streams.h"
#include "scrivel/platform/terminal.h"
#include "scrivel/platform/unix_streams.h"
#include "scrivel/run/editor_settings.h"
#include "scrivel/run/help_screens.h"
#include "scrivel/run/input_expansion.h"
#include "scrivel/run/parameter_sources.h"
#include "scrivel/run/parameters.h"
#include "scrivel/run/run_settings.h"
#include "scrivel/run/shell_words.h"
#include "scrivel/run/unix_help.h"
#include "scrivel/run/unix_messages.h"
#include "scrivel/run/unix_run.h"
#include "scrivel/text/cp850.h"
#include "scrivel/text/string_helpers.h"

namespace scrivel {

namespace {

/// The argument as the program can show it, with "?" for every character
/// that code page 850 lacks (and every byte that is not UTF-8); empty when
/// the whole argument converts without loss.
std::string unconvertibleForm(std::string_view argument) {
  bool lossless = false;
  utf8ToCp850(argument, lossless);
  if (lossless) return "";
  std::string shown;
  size_t i = 0;
  while (i < argument.size()) {
    const auto lead = static_cast<unsigned char>(argument[i]);
    size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (i + length > argument.size()) length = 1;
    for (size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(argument[i + k]) & 0xC0) != 0x80) length = 1;
    }
    bool one = false;
    const std::string converted = utf8ToCp850(argument.substr(i, length), one);
    shown += one ? converted : std::string("?");
    i += length;
  }
  return shown;
}

/// Names and options are code page 850 texts. An argument with a character
/// that code page 850 lacks would lose it and could then name another file
/// (a euro sign typed before notes.txt would write over NOTES.TXT), so it is refused.
void refuseUnconvertibleArguments(int argc, char** argv, bool useColor) {
  for (int i = 1; i < argc; ++i) {
    const std::string shown = unconvertibleForm(argv[i]);
    if (shown.empty()) continue;
    platform::printLine("Parameter \"" + shown +
                        "\" holds a character that DOS names and options cannot hold");
    showUsageHelp(useColor);
  }
}

/// The Unix mode's refusal: file words are taken by their host names and
/// may hold any character; an option word may not (unless it is spelled as
/// one of the file words).
void refuseUnconvertibleOptions(int argc, char** argv, const ShellWords& line) {
  std::vector<std::string_view> files;
  files.reserve(line.typedFileArguments.size());
  for (const int i : line.typedFileArguments) files.emplace_back(argv[i]);
  std::sort(files.begin(), files.end());
  for (int i = 1; i < argc; ++i) {
    if (std::binary_search(files.begin(), files.end(), std::string_view(argv[i]))) continue;
    const std::string shown = unconvertibleForm(argv[i]);
    if (!shown.empty())
      unixUsageError("parameter \"" + shown + "\" holds a character no option can hold");
  }
}

/// True when an argument is one of the option words (compared upper-cased,
/// a leading "-" read as "/").
bool holdsWord(int argc, char** argv, std::initializer_list<std::string_view> words) {
  for (int i = 1; i < argc; ++i) {
    std::string form = upperCase(argv[i]);
    if (!form.empty() && form[0] == '-') form[0] = '/';
    if (std::find(words.begin(), words.end(), form) != words.end()) return true;
  }
  return false;
}

}  // namespace

namespace {

/// Puts the shell's words into DOS forms and reads them, with the init
/// file's and the SCRIVEL variable's, into settings. Each copy of the
/// command line goes as soon as it is read: under a shell-expanded pattern
/// the line may be megabytes long.
void readParameters(ShellWords& line, int argc, char** argv, RunSettings& settings,
                    ConversionRun& conversion) {
  translateShellWords(line, settings.convert.useColor);
  std::string commandTail;
  {
    std::vector<char*> arguments{argv[0]};
    for (std::string& word : line.words) arguments.push_back(word.data());
    arguments.push_back(nullptr);
    const int count = static_cast<int>(arguments.size()) - 1;
    commandTail = commandTailOf(count, arguments.data());
    if (platform::consoleMuted()) {
      refuseUnconvertibleOptions(argc, argv, line);
    } else {
      refuseUnconvertibleArguments(count, arguments.data(), settings.convert.useColor);
    }
  }
  std::vector<std::string>().swap(line.words);
  parseParameters(false, settings, std::move(commandTail), conversion.lookup, line.keptWords);
}

int runWithSettings(int argc, char** argv) {
  // The run's settings, filled by parseParameters. The defaults hold before
  // any word is read, so NO_COLOR counts for the usage help of the earliest
  // errors too.
  RunSettings settings;
  settings.applyDefaults();
  ShellWords line = readShellWords(argc, argv);
  if (line.versionRequested) {
    const std::string version = std::string("scrivel ") + programVersion() + "\n";
    return platform::writeStandardOutput(version) ? 0 : 255;
  }
  bool looking = false;
  bool unixLook = false;
  {
    const std::string commandTail = commandTailOf(argc, argv);
    // Before anything is printed: "-" may take standard output from the
    // messages.
    // --check, --info and --json take the files as the Unix mode does, with
    // the options of either mode, and print only their listing, on the
    // standard output of the data.
    looking = lookingAsked(commandTail, "SCRIVEL.INI", settings);
    platform::takeStandardStreams(line.standardInput, line.standardOutput || looking);

    // The Unix mode prints no banner and no screen: an early look at the
    // parameters decides before anything is shown.
    if (line.helpRequested) showUnixHelp();
    unixLook = looking || unixModeAsked(commandTail, "SCRIVEL.INI", settings);
  }
  if (unixLook) {
    if (holdsWord(argc, argv, {"/?", "/HELP"})) showUnixHelp();
    // The code table is a screen of its own, shown as in the DOS mode.
    if (!holdsWord(argc, argv, {"/?HEX", "/?&H"})) platform::muteConsole();
  }
  // backspaceChar, formFeedChar and tabChar are constants of run_settings.h.
  if (!platform::consoleMuted()) {
    if (stdoutRedirected() == 0) platform::clearScreen();
    platform::printLine("SCRIVEL (/? for help)  " + makersNotice("") + "  Revised 11/27/98");
  }

  ConversionRun conversion;
  readParameters(line, argc, argv, settings, conversion);
  refuseEditorConfigWithoutLibrary(settings);
  conversion.options = settings.convert;
  conversion.options.inputsByFullName = line.fileList;
  if (settings.convert.unixMode || settings.checkOnly || settings.info != InfoForm::kNone) {
    platform::muteConsole();
    runUnixMode(conversion, settings, typedFilesOf(line, argv));
  }
  std::vector<int>().swap(line.typedFileArguments);
  // The expansion consumes its pattern, the one copy of it the run keeps
  // (under a shell-expanded pattern, the whole list of inputs).
  std::string inputSpec = std::move(settings.inputSpec);
  if (!expandInput(conversion, settings, inputSpec, true)) setExitCode(kExitStopped);
  platform::endProgram();
}

// Room kept for the last line when the memory runs out.
constexpr size_t kEndingReserve = size_t{64} * 1024;

}  // namespace

int runScrivel(int argc, char** argv) {
  auto reserve = std::make_unique<char[]>(kEndingReserve);
  try {
    return runWithSettings(argc, argv);
  } catch (const std::bad_alloc&) {
    // The work itself needs memory it cannot have (what is done ahead of
    // it does without): the file being converted is named, its partial
    // output removed.
    reserve.reset();
    platform::fatalMemoryError(platform::dosNameOfFile(platform::kInputFile));
  }
}

}  // namespace scrivel
