#include "scrivel/run/input_expansion.h"

#include <string>
#include <string_view>

#include "scrivel/console/dos_services.h"
#include "scrivel/console/screen_routines.h"
#include "scrivel/convert/conversion_run.h"
#include "scrivel/convert/file_run.h"
#include "scrivel/files/file_services.h"
#include "scrivel/files/path_routines.h"
#include "scrivel/files/resolved_file.h"
#include "scrivel/platform/console.h"
#include "scrivel/platform/dos_codes.h"
#include "scrivel/platform/dos_file.h"
#include "scrivel/platform/dos_fs.h"
#include "scrivel/platform/standard_streams.h"
#include "scrivel/run/editor_settings.h"
#include "scrivel/run/help_screens.h"
#include "scrivel/run/run_settings.h"
#include "scrivel/text/cp850.h"
#include "scrivel/text/string_helpers.h"

namespace scrivel {

namespace {

using platform::kListFile;

// Directory search attributes: read-only, hidden, system and archive files;
// no directories, no volume label.
constexpr int kFileSearchAttributes = kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrArchive;

void printDebug(const RunSettings& settings, const std::string& text) {
  if (settings.debug) platform::printLine(text);
}

// True when the host name of the file is .editorconfig.
bool isEditorConfigFile(const ResolvedFile& input) {
  const std::string& path = input.target.hostPath;
  const std::string_view leaf = std::string_view(path).substr(path.rfind('/') + 1);
  return leaf == ".editorconfig";
}

// Converts a file found. Under --editorconfig the file's own properties set
// its options for it alone; a file whose .editorconfig cannot be read is
// left as it is (the run's options could undo what that file asks for) and
// counts as a file error. The .editorconfig files themselves are passed
// over: the end-of-file mark this mode adds would make them unreadable to
// every later file and run.
bool convertFound(ConversionRun& conversion, const RunSettings& settings,
                  const ResolvedFile& input) {
  if (!settings.editorConfig) return convertFile(conversion, input);
  if (isEditorConfigFile(input)) {
    platform::printLine("Passing over " + input.name + " (the .editorconfig file itself)");
    return true;
  }
  // Only --check names the properties not honoured, and it never comes here.
  EditorConfigNotes notes;
  const FileEditorOptions fileOptions(conversion.options, input.target.hostPath, notes);
  if (fileOptions.error().empty()) return convertFile(conversion, input);
  bool lossless = false;
  platform::printLine("Skipping " + input.name + ": " + utf8ToCp850(fileOptions.error(), lossless));
  setExitCode(kExitError);
  return true;
}

// Converts every file the plain file pattern matches, in directory order.
// Files this run has written itself (outputs, backups, temporary files) are
// passed over: converting them again would take an output for an input and
// could destroy the only copy of an original.
bool expandPlain(ConversionRun& conversion, const RunSettings& settings, std::string& fileSpec,
                 int& foundCount) {
  if (platform::isStandardStreamName(fileSpec)) {
    ++foundCount;
    return convertFile(conversion, resolveFile(fileSpec));
  }
  fileSpec = fullPathOf(fileSpec);
  int slash = 0;
  RINSTR(fileSpec, "\\", slash);
  const std::string dir = fileSpec.substr(0, static_cast<size_t>(slash));

  FindRecord record;
  int error = 0;
  findFirst(record, fileSpec, kFileSearchAttributes, error);
  while (error == 0) {
    const ResolvedFile input = resolveFile(dir + foundName(record));
    if (conversion.created.madeThisRun(input)) {
      printDebug(settings, "DEBUG:  Passing over " + input.name + " (written by this run)");
    } else {
      ++foundCount;
      if (!convertFound(conversion, settings, input)) return false;
    }
    findNext(record, error);
  }
  return true;
}

// Expands every line of the list file named by fileSpec ("@name").
bool expandListFile(ConversionRun& conversion, const RunSettings& settings,
                    const std::string& fileSpec, int& foundCount) {
  const std::string listName = fullPathOf(fileSpec.substr(1));
  if (!fileExists(listName)) {
    platform::printLine("Could not find @listfile referenced as " + fileSpec);
    showUsageHelp(settings.convert.useColor);
  }
  // The change report is appended to while the list is read: as the list
  // itself, its changed lines would come back as entries, without end.
  const std::string& reportFile = settings.convert.reportFile;
  if (!reportFile.empty() && sameHostFile(reportFile, listName)) {
    platform::printLine("Report file " + reportFile + " is the @listfile referenced as " +
                        fileSpec);
    showUsageHelp(settings.convert.useColor);
  }
  platform::openForInput(kListFile, listName);
  std::string line;
  bool goOn = true;
  bool endMark = false;
  while (!endMark && platform::readLine(kListFile, line)) {
    // A DOS text file ends at its first end-of-file mark (code 26); lists
    // written by editors of the time, and by this program, carry one.
    if (const size_t mark = line.find('\x1a'); mark != std::string::npos) {
      line.erase(mark);
      endMark = true;
      if (line.empty()) break;
    }
    printDebug(settings, "DEBUG: @ line: " + line);
    if (line.empty()) continue;
    const char first = line.front();
    if (first == ';' || first == '\'' || first == ':') continue;
    std::string entry = fullPathOf(line);
    if (!expandInput(conversion, settings, entry, false)) {
      goOn = false;
      break;
    }
    ++foundCount;
  }
  platform::closeFile(kListFile);
  return goOn;
}

// Expands the words of a "(filelist)", consuming fileSpec word by word (a
// stop leaves the words not reached in it). Two blanks in a row give an
// empty word, which is expanded like any other. The words are taken where
// they stand: a list of 100,000 names is not moved up once for each.
bool expandWordList(ConversionRun& conversion, const RunSettings& settings, std::string& fileSpec,
                    int& foundCount) {
  const size_t end = fileSpec.size() < 2 ? 0 : fileSpec.size() - 1;
  size_t at = end == 0 ? 0 : 1;
  while (at < end) {
    size_t blank = fileSpec.find(' ', at);
    if (blank == std::string::npos || blank > end) blank = end;
    std::string entry = fullPathOf(fileSpec.substr(at, blank - at));
    at = blank == end ? end : blank + 1;
    if (!expandInput(conversion, settings, entry, false)) {
      fileSpec = fileSpec.substr(at, end - at);
      return false;
    }
    ++foundCount;
  }
  fileSpec.clear();
  return true;
}

}  // namespace

bool expandInput(ConversionRun& conversion, const RunSettings& settings, std::string& fileSpec,
                 bool listsAllowed) {
  int foundCount = 0;
  printDebug(settings, "DEBUG:  Scanning " + fileSpec + " /-S ");

  const bool isList =
      listsAllowed && !fileSpec.empty() && (fileSpec.front() == '@' || fileSpec.front() == '(');
  bool goOn = true;
  if (!isList) {
    goOn = expandPlain(conversion, settings, fileSpec, foundCount);
  } else if (fileSpec.front() == '@') {
    goOn = expandListFile(conversion, settings, fileSpec, foundCount);
  } else {
    goOn = expandWordList(conversion, settings, fileSpec, foundCount);
  }
  if (!goOn) return false;

  if (foundCount == 0) {
    const bool useColor = conversion.options.useColor;
    setColorIfEnabled(useColor, 4, 0);
    platform::print("NOTE:  Nothing found for " + fileSpec);
    setColorIfEnabled(useColor, 7, 0);
    platform::printLine();
  }
  return true;
}

}  // namespace scrivel
