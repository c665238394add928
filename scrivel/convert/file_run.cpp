#include "scrivel/convert/file_run.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "scrivel/console/dos_services.h"
#include "scrivel/console/screen_routines.h"
#include "scrivel/convert/conversion_loop.h"
#include "scrivel/convert/conversion_run.h"
#include "scrivel/convert/progress_display.h"
#include "scrivel/convert/reader_steps.h"
#include "scrivel/convert/text_form_steps.h"
#include "scrivel/convert/unix_replacement.h"
#include "scrivel/files/file_services.h"
#include "scrivel/files/long_name_replacement.h"
#include "scrivel/files/output_naming.h"
#include "scrivel/files/path_routines.h"
#include "scrivel/files/resolved_file.h"
#include "scrivel/platform/console.h"
#include "scrivel/platform/dos_codes.h"
#include "scrivel/platform/dos_file.h"
#include "scrivel/platform/host_files.h"
#include "scrivel/platform/program_end.h"
#include "scrivel/platform/shared_folders.h"
#include "scrivel/platform/standard_streams.h"
#include "scrivel/text/formatted_line.h"
#include "scrivel/text/string_helpers.h"

namespace scrivel {

namespace {

using platform::kInputFile;
using platform::kOutputFile;
using platform::kReportFile;

/// Eleven blanks: the indent of the replacement lines.
const std::string kIndent(11, ' ');

const char* const kBinaryFormat =
    "\\      \\: Blocks processed     ###,###,###  Changed blocks ###,###";
const char* const kZapFormat =
    "\\      \\: Lines processed      ###,###,###  Changed ###,###  Zapped ###,###";
const char* const kLinesFormat =
    "\\      \\: Lines processed      ###,###,###  Changed lines  ###,###";

// Done-line summary tables: seven-character slots for the input's line-end
// kind (slot k for kind k), five-character slots for the output's.
const std::string kInputTable = "CRLF   CR     LF     xxxxxx xxxxxx CRCRLF varies ";
const std::string kOutputTable = "CRLF CR   LF   ";
// What the summary shows for an input in which no line end was found.
const std::string kNoLineEndSlot = "none   ";

/// Prints a file name, in colour 15 on 0 when colours are on.
void printName(bool useColor, const std::string& name) {
  setColorIfEnabled(useColor, 15, 0);
  platform::print(name);
  setColorIfEnabled(useColor, 7, 0);
}

/// The warning for a line that the multi-character lookups would make
/// longer than a line may be, on a line of its own as the loop's warnings.
void showLineTooLong(const ReaderState& reader, const std::string& inputName) {
  if (reader.progressColumn == 0 &&
      (platform::cursorColumn() > 1 || platform::cursorRow() == reader.startRow)) {
    platform::printInPlace("\r\n");
  }
  platform::printLine("  (Warning...  Lookup table makes a line of " + inputName + " longer than " +
                      std::to_string(MultiLookup::kLineLimit) + " characters.  Skipping...)");
}

/// The part of name after its last backslash (all of it without one).
std::string baseName(const std::string& name) {
  int p = 0;
  RINSTR(name, "\\", p);
  return name.substr(static_cast<size_t>(p));
}

/// With one input, an output name that names a directory (or holds
/// wildcards) is no name a file can be created under: refuse it before any
/// file is opened.
void refuseUnusableOutputSpec(const ConvertOptions& run) {
  if (run.replaceInput || run.output.multipleInputs) return;
  const std::string& fileSpec = run.output.outputSpec;
  if (fileSpec.find_first_of("*?") == std::string::npos) return;
  const std::string directorySuffix = "\\*.*";
  if (fileSpec.size() > directorySuffix.size() &&
      fileSpec.compare(fileSpec.size() - directorySuffix.size(), directorySuffix.size(),
                       directorySuffix) == 0) {
    std::string directory = fileSpec.substr(0, fileSpec.size() - directorySuffix.size());
    if (directory.size() == 2) directory += "\\";  // a root: C:\ .
    platform::printLine("Output " + directory +
                        " is a directory.  With one input file, name the output file.");
  } else {
    platform::printLine("Output file name " + fileSpec +
                        " holds wildcards.  Name one output file.");
  }
  setExitCode(kExitError);
  platform::endProgram();
}

/// The host name of a resolved file's entry (the last part of its host path).
std::string hostLeafOf(const ResolvedFile& file) {
  const std::string& path = file.target.hostPath;
  return path.substr(path.rfind('/') + 1);
}

/// Whether the input's replacement names may come from its long host name:
/// not when its host name is an 8.3 name, known from its resolution.
bool mayHaveLongNameReplacement(const ResolvedFile& input) {
  return !input.target.exists || !hostNameKeepsDosRule(hostLeafOf(input));
}

/// tempName and backupName of an input under /REPLACE.
void formReplacementNames(const ResolvedFile& input, FileRunState& state) {
  const std::string& inputName = input.name;
  if (mayHaveLongNameReplacement(input) &&
      longNameReplacementNames(inputName, state.tempName, state.backupName))
    return;
  int slash = 0;
  RINSTR(inputName, "\\", slash);
  int dot = 0;
  RINSTR(inputName.substr(static_cast<size_t>(slash)), ".", dot);
  if (dot > 0) {
    state.tempName =
        inputName.substr(0, static_cast<size_t>(slash) + static_cast<size_t>(dot)) + "{X}";
  } else {
    state.tempName = inputName + ".{X}";
  }
  state.backupName = state.tempName.substr(0, state.tempName.size() - 3) + "BAK";
}

/// The line for a file whose entry is another user's link in a folder that
/// others may write: it is not written through.
void printForeignLink(const std::string& prefix, const std::string& name) {
  platform::printLine(prefix + name + " is a link owned by another user.  Not written.");
}

/// The reason the Unix mode gives for another user's link that is not
/// written through.
const char* const kForeignLinkReason = "is a link owned by another user, not written";

/// Under /REPLACE, the inputs that are left as they are before any work:
/// one that would be its own backup (IN.BAK: the "Killing" step would
/// delete the input; the Unix mode's backup is named from the host name,
/// never the input's own), another user's file that the caller may write
/// but would take over, the new file being the caller's, and another user's
/// link where others may write.
bool keptFromReplacement(const ConvertOptions& run, const ResolvedFile& input,
                         FileRunState& state) {
  if (!run.unixMode && sameFile(resolveForComparison(state.backupName), input)) {
    platform::printLine(kIndent + "Backup name " + state.backupName +
                        " is the input itself.  Input left as it was.");
    return true;
  }
  if ((attributesOf(input) & kAttrReadOnly) == 0 &&
      !platform::ownedByCaller(input.target.hostPath)) {
    platform::printLine(kIndent + input.name + " belongs to another user.  Input left as it was.");
    state.skipReason = "belongs to another user, left as it was";
    return true;
  }
  if (platform::foreignLinkAtInput(kInputFile, input.target)) {
    printForeignLink(kIndent, input.name);
    state.skipReason = kForeignLinkReason;
    return true;
  }
  return false;
}

/// Under /REPLACE, takes this run's lock on the input; false (with one
/// line) when another run holds it or has replaced the file meanwhile.
bool lockInput(const ResolvedFile& input, FileRunState& state) {
  switch (platform::lockReplacedFile(kInputFile, input.target.hostPath)) {
    case platform::LockResult::kLocked:
      return true;
    case platform::LockResult::kBusy:
      platform::printLine(kIndent + "Another run is replacing " + input.name + ".  Skipping.");
      state.skipReason = "another run is replacing it, skipped";
      return false;
    case platform::LockResult::kChanged:
      platform::printLine(kIndent + input.name +
                          " was replaced by another run meanwhile.  Skipping.");
      state.skipReason = "was replaced by another run meanwhile, skipped";
      return false;
    case platform::LockResult::kForeignLink:
      printForeignLink(kIndent, input.name);
      state.skipReason = kForeignLinkReason;
      return false;
  }
  return false;
}

/// The summary of the Done line, or "" when this input gets none: binary
/// blocks, and files cut short by Escape or by the line-end limit.
std::string doneSummary(const ConvertOptions& run, int inputKind) {
  if (run.inRecordLength < 0 || run.outRecordLength < 0) return {};
  if (inputKind < 0 || inputKind > 7) return {};
  std::string inputSlot = inputKind == 0
                              ? kNoLineEndSlot
                              : kInputTable.substr(static_cast<size_t>(inputKind - 1) * 7, 7);
  std::string outputTable = kOutputTable + intToText(run.outRecordLength);
  std::string outputSlot;
  const size_t start = static_cast<size_t>(run.outputEolKind - 1) * 5;
  if (run.outputEolKind >= 1 && start < outputTable.size())
    outputSlot = outputTable.substr(start, 5);
  while (!outputSlot.empty() && outputSlot.back() == ' ') outputSlot.pop_back();
  return "  (EOL input=/" + inputSlot + "  output=/TO " + outputSlot + ")";
}

/// True when the change report would be the input, the output (or temporary
/// file) or, under /REPLACE, the backup of this file.
bool reportIsOneOfTheFiles(const ConvertOptions& run, const ResolvedFile& report,
                           const ResolvedFile& input, const ResolvedFile& output,
                           const FileRunState& state) {
  if (sameFile(report, input) || sameFile(report, output)) return true;
  return run.replaceInput && sameFile(report, resolveFile(state.backupName));
}

/// True when a screen shows text on row after where the Done line's
/// "hh:mm:ss: Done " ends: the counts of a status line. Redirected output
/// has written every line out already, so there is nothing to keep.
bool countsShownOnRow(int row) {
  if (!platform::consoleIsTerminal()) return false;
  const int doneWidth = 15;
  for (int column = doneWidth + 1; column <= platform::screenColumns(); ++column)
    if (platform::readCell(row, column).character != ' ') return true;
  return false;
}

/// Deletes the temporary file of a /REPLACE run that leaves its input alone.
void dropTemporaryFile(const FileRunState& state) {
  platform::dropStagedOutput(state.staged);
}

/// A rename or delete of the replacement step failed (DOS error number):
/// the input is (again) where it was; end the run as any unexpected file
/// error does.
[[noreturn]] void replacementFailed(const std::string& name, const char* what, int dosError) {
  int hostError = 0;
  if (dosError == kDosFileNotFound || dosError == kDosPathNotFound) hostError = ENOENT;
  if (dosError == kDosAccessDenied) hostError = EACCES;
  if (dosError == kDosNotSameDevice) hostError = EXDEV;
  platform::fatalFileError(name, what, hostError);
}

/// The two lines of a swap: the old file renamed as the backup, the
/// temporary file as the input.
void printBackupRenaming(bool useColor, const std::string& inputName,
                         const std::string& backupName) {
  platform::print(kIndent + "Renaming ");
  printName(useColor, inputName);
  platform::print(" as ");
  printName(useColor, backupName);
  platform::printLine();
}

void printTemporaryRenaming(bool useColor, const std::string& inputName) {
  platform::print(kIndent + "Renaming temporary file as ");
  printName(useColor, inputName);
  platform::printLine();
}

/// The temporary file's rename failed after the input became the backup:
/// the old file goes back under its name, and the run ends. closeFailed:
/// the new file's close failed once it was named (it is gone again), and
/// the error is the close's.
[[noreturn]] void undoBackupRenaming(FileRunState& state, const std::string& inputName,
                                     bool inputThere, int attributes, int moveError,
                                     bool closeFailed) {
  // Put the old file back under its name before giving up; the converted
  // text goes only when the original is in its place again.
  int undoError = 0;
  if (inputThere) renameFile(state.backupName, inputName, undoError);
  if (inputThere && undoError == 0) {
    if (attributes != 0) setAttributes(inputName, attributes);
    dropTemporaryFile(state);
  }
  if (closeFailed) platform::fatalFileError(inputName, "closing", moveError);
  platform::fatalFileError("temporary file as " + inputName, "renaming", moveError);
}

/// Step 23 in the common case, from what the run knows of the input
/// already: no entry under the backup name, an input the run may write
/// (its attributes need no change for the renames), and a temporary file
/// made with the input's permission bits and owner. Each step the full
/// swap takes is taken here with one call to the host: the input renamed
/// as the backup, then the temporary file renamed as the input, and the
/// two lines printed once both are in place. False, with nothing changed
/// or printed, when the case is another or the first rename fails (a
/// backup made meanwhile, the input gone): the full swap looks again.
bool swapInKnownCase(ConversionRun& conversion, const ResolvedFile& input) {
  FileRunState& state = conversion.file;
  const std::string& inputName = input.name;
  const std::string& tempHost = state.staged.temporaryPath;
  if (!state.staged.permissionsCopied || tempHost.empty() || !input.target.exists) return false;
  const int attributes = attributesOf(input);
  constexpr unsigned kOwnerWrite = 0200;
  if (attributes == 0 || (attributes & kAttrReadOnly) != 0 ||
      (input.target.hostMode & kOwnerWrite) == 0) {
    return false;
  }
  if (platform::resolveDosName(state.backupName).error != kDosFileNotFound) return false;
  // A new name: a file made under it meanwhile makes the rename fail.
  const platform::CreationTarget backup =
      platform::creationTargetOf(state.backupName, platform::NewNameProbe::kNone);
  if (backup.error != 0 || backup.exists || backup.hostPath.empty()) return false;

  const std::string& inputHost = input.target.hostPath;
  platform::holdEndSignals();
  if (platform::moveHostFile(inputHost, backup.hostPath) != 0) {
    platform::releaseEndSignals();
    return false;
  }
  conversion.created.note(upperCase(fullPathOf(state.backupName)), backup.hostPath);
  // From the first rename on the temporary file is kept whatever happens.
  platform::keepOnFailure(tempHost);
  const bool useColor = conversion.options.useColor;
  bool closeFailed = false;
  if (const int moveError = platform::moveStagedOutputTo(state.staged, inputHost, &closeFailed);
      moveError != 0) {
    // A failed close is the new file's, which never took the input's place.
    if (!closeFailed) printBackupRenaming(useColor, inputName, state.backupName);
    undoBackupRenaming(state, inputName, true, attributes, moveError, closeFailed);
  }
  conversion.created.note(upperCase(fullPathOf(inputName)), inputHost);
  printBackupRenaming(useColor, inputName, state.backupName);
  printTemporaryRenaming(useColor, inputName);
  platform::releaseEndSignals();
  setExitCode(kExitDone);
  return true;
}

/// Step 23 for a converted file under /REPLACE: the old file becomes the
/// backup and the temporary file takes its name.
void swapInConvertedFile(ConversionRun& conversion, const ResolvedFile& input) {
  if (conversion.options.unixMode) {
    replaceKeepingHostBackup(conversion, input);
    return;
  }
  const std::string& inputName = input.name;
  FileRunState& state = conversion.file;
  const bool useColor = conversion.options.useColor;
  int error = 0;
  // A backup named from a long host name: its DOS name is the one that
  // host name gets beside the files there now.
  std::string unusedTemp;
  if (mayHaveLongNameReplacement(input))
    longNameReplacementNames(inputName, unusedTemp, state.backupName);
  // No backup there: neither check below can hold.
  if (swapInKnownCase(conversion, input)) return;
  // A backup killed or attributes changed cannot be undone: the new file's
  // close comes before them.
  platform::closeStagedOutput(state.staged, inputName);
  if (fileExists(state.backupName) && conversion.created.madeThisRun(state.backupName)) {
    // A.TXT and A.DOC share A.BAK: the backup made for the first file holds
    // its original and must survive, so the second file stays as it was.
    platform::printLine(kIndent + "Keeping backup " + state.backupName +
                        " made earlier in this run.  Input left as it was.");
    dropTemporaryFile(state);
    // As for a file without changes: the input stays and its temporary
    // file is gone, so a caller does not take the file for replaced.
    setExitCode(kExitNoChange);
    return;
  }

  const std::string backupOwner = otherFileHolding(state.backupName);
  if (!backupOwner.empty()) {
    // The backup name is only the cut form of another file's long host
    // name: the "Killing" step would destroy that file.
    platform::printLine(kIndent + "Backup name " + state.backupName +
                        " is the short name of another file, " + backupOwner +
                        ".  Input left as it was.");
    dropTemporaryFile(state);
    setExitCode(kExitNoChange);
    return;
  }

  // The swap is not to be cut in two: no signal ends the program between
  // its steps, and from the first rename on the temporary file is kept
  // whatever happens, so that the converted text and the original always
  // lie under one of the three names.
  platform::holdEndSignals();
  const std::string tempHost = state.staged.temporaryPath;
  const std::string inputHost = hostPathOf(inputName);
  if (fileExists(state.backupName)) {
    platform::printLine(kIndent + "Killing " + state.backupName);
    deleteFile(state.backupName, error);
    if (error != 0) {
      dropTemporaryFile(state);
      replacementFailed(state.backupName, "deleting", error);
    }
  }

  int attributes = 0;
  const bool inputThere = fileExists(inputName);
  if (inputThere) {
    attributes = getAttributes(inputName);
    // The new file takes the old one's permission bits; they are read now,
    // before the attributes below make the old file writable.
    if (!state.staged.permissionsCopied) platform::copyPermissionsToStaged(state.staged, inputHost);
    printBackupRenaming(useColor, inputName, state.backupName);
    setAttributes(inputName, 0);
    if (!tempHost.empty()) platform::keepOnFailure(tempHost);
    renameFile(inputName, state.backupName, error);
    if (error != 0) {
      if (attributes != 0) setAttributes(inputName, attributes);
      dropTemporaryFile(state);
      replacementFailed(inputName + " as " + state.backupName, "renaming", error);
    }
    conversion.created.note(state.backupName);
  }

  // Nothing is printed between the two renames: output that cannot be
  // written (a closed pipe) ends the program, and must not end it with the
  // input's name empty. The line follows once the file is in place.
  if (!tempHost.empty()) platform::keepOnFailure(tempHost);
  bool closeFailed = false;
  const int moveError = platform::moveStagedOutputTo(state.staged, inputHost, &closeFailed);
  if (moveError != 0)
    undoBackupRenaming(state, inputName, inputThere, attributes, moveError, closeFailed);
  conversion.created.note(inputName);
  if (attributes != 0) setAttributes(inputName, attributes);
  printTemporaryRenaming(useColor, inputName);
  platform::releaseEndSignals();
  setExitCode(kExitDone);
}

/// What a failed read of the input or write of its output does: in the
/// Unix mode such a file is one failed file, kept under the caller's name
/// of it, and the run goes on with the next.
platform::WriteFailurePolicy fileFailures(const ConvertOptions& run, const FileRunState& state) {
  return {!run.unixMode, state.callerName};
}

/// Steps 2 to 4: shows the input line and opens the input; its length
/// (platform::kLengthUnknown for one read as it comes, whose line shows no
/// size), or nothing when it is gone.
std::optional<int64_t> openInput(const ConvertOptions& run, const ResolvedFile& input,
                                 FileRunState& state) {
  platform::print("Input file:  ");
  printName(run.useColor, input.name);
  platform::print("  ");
  if (run.inRecordLength > 0) platform::print("/" + intToText(run.inRecordLength) + " ");
  if (run.inRecordLength < 0) platform::print("/BINARY ");
  if (!platform::openForInputIfThere(kInputFile, input.name, input.target,
                                     fileFailures(run, state))) {
    platform::printLine();
    platform::printLine(kIndent + input.name +
                        " is gone meanwhile (another run replacing it?).  Skipping.");
    state.skipReason = "is gone meanwhile (another run replacing it?), skipped";
    return std::nullopt;
  }
  const int64_t length = platform::fileLength(kInputFile);
  if (length == platform::kLengthUnknown) {
    platform::printLine();
  } else {
    platform::printLine("  Size:" + numberItem(length) + "bytes");
  }
  return length;
}

/// Steps 5 to 8: names the output and shows its line.
void nameOutput(const ConvertOptions& run, const std::string& inputName, FileRunState& state) {
  state.outputName = run.replaceInput ? inputName : outputNameFor(run.output, inputName);
  platform::print("Output file: ");
  printName(run.useColor, state.outputName);
  platform::print("  ");
  if (run.outRecordLength >= 0) {
    switch (run.outputEolKind) {
      case kEolCrLf:
        platform::print("/TO CRLF (DOS text)");
        break;
      case kEolCr:
        platform::print("/TO CR (Mac text)");
        break;
      case kEolLf:
        platform::print("/TO LF (Unix text)");
        break;
      case kEolFixed:
        platform::print("/TO " + intToText(run.outRecordLength));
        break;
      default:
        break;
    }
  }
  platform::printLine();
}

/// Steps 10 to 12: creates the output's temporary file and opens the
/// report. Every output but standard output is written to a temporary file
/// beside it (beside the input under /REPLACE), which takes the output's
/// place only when complete: a failed or cut-short file leaves the old
/// output as it was and no partial file.
/// false, with its line, when the output is another user's link (found so
/// as it is opened): nothing is opened then.
bool openOutputs(ConversionRun& conversion, const ResolvedFile& output, const ResolvedFile& input) {
  const ConvertOptions& run = conversion.options;
  const std::string& inputName = input.name;
  FileRunState& state = conversion.file;
  state.staged = {};
  // In the Unix mode a file whose output cannot be written is one failed
  // file, and the run goes on with the next.
  const platform::WriteFailurePolicy failures = fileFailures(run, state);
  if (run.replaceInput) {
    // The input, open and locked, is where its resolution found it.
    state.staged =
        platform::openForOutputStaged(kOutputFile, inputName, input.target, true, failures);
    if (state.staged.writeFailed) return false;
    // Whether the conversion changed anything is known once it is written:
    // the bytes are compared as they pass, not read again from both files.
    platform::compareWhileWriting(kInputFile, kOutputFile);
  } else if (platform::isStandardStreamName(output.name)) {
    // Standard output: nothing there to overwrite or to meet again, and
    // nothing staged; a failed write does what the others' does.
    (void)platform::openForOutputStaged(kOutputFile, output.name, false, failures);
  } else {
    prepareOutputFile(run.output, output);
    // A missing output was resolved just now and nothing was asked: its
    // target serves. An existing one may have waited for an answer.
    state.staged = output.target.exists || output.target.error != 0
                       ? platform::openForOutputStaged(kOutputFile, output.name, false, failures)
                       : platform::openForOutputStaged(kOutputFile, output.name, output.target,
                                                       false, failures);
    if (state.staged.writeFailed) return false;
    if (state.staged.refusedLink) {
      printForeignLink("", state.outputName);
      state.skipReason = kForeignLinkReason;
      return false;
    }
    conversion.created.note(output.fullName, output.target.hostPath);
  }
  if (run.keepDate) platform::keepInputTimeOnOutput(kInputFile, kOutputFile);
  if (!run.reportFile.empty()) {
    platform::openForAppend(kReportFile, run.reportFile);
    platform::writeBytes(kReportFile, "\r\n" + std::string(50, '-') + "\r\n" + dateText() + " " +
                                          timeOfDay() + " " + inputName + "\r\n");
  }
  return true;
}

/// Steps 13 to 16: the Reading line, the status row and format, counters at 0.
void startReading(const ConvertOptions& run, const std::string& inputName, FileRunState& state) {
  platform::print(timeOfDay() + ": Reading " + inputName + "...  ");
  if (!run.statusQuiet) platform::printLine();
  state.statusRow = platform::cursorRow();
  if (run.outRecordLength < 0) {
    state.statusFormat = kBinaryFormat;
  } else if (run.zapBlankLines) {
    state.statusFormat = kZapFormat;
  } else {
    state.statusFormat = kLinesFormat;
  }
  state.linesProcessed = 0;
  state.changedLines = 0;
  state.zappedLines = 0;
}

/// Every piece of the input through the line transforms; how the file ended.
PieceResult convertPieces(ConversionRun& conversion, const std::string& inputName) {
  ReaderState& reader = conversion.reader;
  reader.useColor = conversion.options.useColor;
  // A status line left waiting is drawn before a message of the loop.
  reader.beforeMessage = [](void* context) {
    drawWaitingStatus(*static_cast<ConversionRun*>(context));
  };
  reader.messageContext = &conversion;
  bool grewTooLong = false;
  const PieceResult result = convertEveryPiece(conversion, grewTooLong);
  if (grewTooLong) {
    // A line that the lookups grow without bound stops the file as a file
    // without line ends does.
    drawWaitingStatus(conversion);
    showLineTooLong(reader, inputName);
    conversion.file.skipReason = "the lookup table makes a line longer than " +
                                 std::to_string(MultiLookup::kLineLimit) +
                                 " characters, not converted";
  }
  drawWaitingStatus(conversion);
  reader.beforeMessage = nullptr;
  return result;
}

/// Under /Q: the one count line after the Reading line.
void showQuietCounts(FileRunState& state) {
  std::vector<FormatItem> items{timeOfDay(), static_cast<double>(state.linesProcessed),
                                static_cast<double>(state.changedLines)};
  if (state.statusFormat == kZapFormat) items.emplace_back(static_cast<double>(state.zappedLines));
  const std::string line = formatLine(state.statusFormat, items);
  const int rowBefore = platform::cursorRow();
  const int columnBefore = platform::cursorColumn();
  platform::printLine(line);
  // The line runs on after the Reading line and may wrap; at the bottom
  // of the screen that scrolls the Reading line up, and the Done line
  // must follow it there rather than land on the line's second row.
  const int width = platform::screenColumns();
  const int offset = columnBefore - 1 + static_cast<int>(line.size());
  const int rowWithoutScroll = rowBefore + offset / width + (offset % width == 0 ? 0 : 1);
  if (const int scrolled = rowWithoutScroll - platform::cursorRow(); scrolled > 0)
    state.statusRow = std::max(1, state.statusRow - scrolled);
}

/// Steps 18 to 20: the counts under /Q, then the Done line with its summary.
void showDoneLine(const ConvertOptions& run, FileRunState& state, bool cutShort) {
  if (run.statusQuiet) {
    showQuietCounts(state);
  } else {
    // Ends the row of the periodic status line: part of the in-place display.
    // A message of the loop below that row (Escape, no line end) has
    // ended its own line already.
    if (platform::cursorRow() == state.statusRow || platform::cursorColumn() > 1)
      platform::printInPlace("\r\n");
  }
  // Below what the file has shown so far: later lines go there, not over
  // the rows between the Done line and it (Escape message, status line).
  const int rowAfterFile = platform::cursorRow();
  const std::string summary = cutShort ? std::string() : doneSummary(run, state.inputKind);
  // On a screen the Done line overwrites only the start of the counts shown
  // on its row (the last status line, or the quiet one after the Reading
  // line); the summary would wipe them out, so it goes on the line below.
  const bool keepCounts = !summary.empty() && countsShownOnRow(state.statusRow);
  platform::locate(state.statusRow, 1);
  platform::print(timeOfDay() + ": Done ");
  if (!summary.empty()) {
    if (keepCounts) platform::locate(rowAfterFile, 1);
    platform::print(summary);
    clearToLineEnd();
  }
  platform::printLine();
  if (!summary.empty() && run.outputEolKind != state.inputKind) {
    platform::printLine(std::string(10, ' ') +
                        "Changed counts above don't include EOL-type changes");
  }
  if (platform::cursorRow() < rowAfterFile) platform::locate(rowAfterFile, 1);
}

/// Steps 21 and 22: the end-of-file mark, and every file of this input closed.
void closeFiles(ConversionRun& conversion) {
  if (conversion.options.appendEof) writeEndOfFileMark(conversion);
  platform::closeFile(kInputFile);
  platform::closeFile(kOutputFile);
  platform::closeFile(kReportFile);
}

/// A named output, complete, takes the old output's place; cut short, it
/// goes and the old output stays.
void finishOutput(FileRunState& state, bool cutShort) {
  if (state.staged.temporaryPath.empty()) return;  // standard output
  if (cutShort) {
    platform::printLine(kIndent + "Output file " + state.outputName +
                        " left as it was.  Deleting temporary file.");
    platform::dropStagedOutput(state.staged);
  } else {
    platform::putStagedOutputInPlace(state.staged, state.outputName);
  }
}

/// Step 23 under /REPLACE: the converted file takes the input's place when
/// it was read to its end and its bytes differ; otherwise it goes.
void finishReplacement(ConversionRun& conversion, const ResolvedFile& input, bool cutShort) {
  const ConvertOptions& run = conversion.options;
  FileRunState& state = conversion.file;
  // The comparison made while the file was written decides, unless the
  // input was not read to its end.
  const platform::ContentMatch match = platform::comparedContent(run.appendEof);
  const bool same =
      !cutShort && match == platform::ContentMatch::kUnknown
          ? platform::stagedOutputSameAs(state.staged, input.target.hostPath, run.appendEof)
          : match == platform::ContentMatch::kSame;
  // A file that is dropped is closed first all the same: its close's
  // failure is reported as any close's.
  if (cutShort || same) platform::closeStagedOutput(state.staged, input.name);
  if (cutShort) {
    platform::printLine(kIndent + "Input left as it was.  Deleting temporary file.");
    dropTemporaryFile(state);
  } else if (!same) {
    // Whatever the counts say, the bytes decide: blank lines removed,
    // records padded and line ends changed are changes too, and a file
    // that comes out as it went in is left alone. The mark appended at
    // the end is no change on its own.
    swapInConvertedFile(conversion, input);
  } else {
    platform::printLine(kIndent + "No bad characters/translation found.  Deleting temporary file.");
    dropTemporaryFile(state);
    setExitCode(kExitNoChange);
  }
}

/// Under /REPLACE: the names of the replacement, and the input kept from
/// it or locked for it; false (the input closed, the file left out) when it
/// is kept as it is.
bool readyForReplacement(const ConvertOptions& run, const ResolvedFile& input,
                         FileRunState& state) {
  formReplacementNames(input, state);
  state.outputName = state.tempName;
  if (!keptFromReplacement(run, input, state) && lockInput(input, state)) return true;
  platform::closeFile(kInputFile);
  setExitCode(kExitNoChange);
  state.skipped = true;
  return false;
}

/// Another user's link in a folder others may write is not written
/// through, nor an output whose file cannot be made: this file is a failed
/// one (the input closed), and the run goes on. True when the outputs are
/// open.
bool outputsReady(ConversionRun& conversion, const ResolvedFile& output,
                  const ResolvedFile& input) {
  const ConvertOptions& run = conversion.options;
  FileRunState& state = conversion.file;
  const bool foreignOutput = !run.replaceInput && output.target.exists &&
                             platform::foreignLinkInSharedFolder(output.target.hostPath);
  if (foreignOutput) {
    printForeignLink("", state.outputName);
    state.skipReason = kForeignLinkReason;
  }
  if (!foreignOutput && openOutputs(conversion, output, input)) return true;
  platform::closeFile(kInputFile);
  if (run.replaceInput) platform::unlockReplacedFile();
  setExitCode(kExitError);
  return false;
}

/// Step 17 for a file cut short: its exit code, and the reason the Unix
/// mode's line gives.
void noteCutShort(const PieceResult& result, FileRunState& state) {
  if (result.end == PieceEnd::kEscape) {
    setExitCode(kExitEscape);
    state.skipReason = "stopped by Escape, left as it was";
  }
  if (result.end == PieceEnd::kNoLineEnd) {
    setExitCode(kExitNoLineEnd);
    if (state.skipReason.empty())
      state.skipReason = "no line end in its first " + std::to_string(kPendingLimit) +
                         " characters, not converted";
  }
}

/// A read of the input or a write of the output failed, and the run goes
/// on (its failure is kept for the caller): the partial file is gone, an
/// input to be replaced stays as it was, and the file counts as failed.
void dropFailedOutput(const ConvertOptions& run, FileRunState& state) {
  if (run.replaceInput) {
    (void)platform::comparedContent(run.appendEof);  // the watch ends
    platform::unlockReplacedFile();
  }
  platform::dropStagedOutput(state.staged);
  state.skipped = true;
  setExitCode(kExitError);
}

/// An empty input stops the run, except in the Unix mode: there it is
/// converted as any other, to nothing.
bool stopsAtEmptyFile(const ConvertOptions& run, int64_t length) {
  return length == 0 && !run.unixMode;
}

/// Whether the file was cut short: the loop stopped before its end, or
/// its wide text has a fault, and such a file is not converted either
/// (its output goes as a cut-short file's does, the skip told).
bool cutShortOf(ConversionRun& conversion, const PieceResult& result) {
  if (conversion.forms.fault.empty()) return result.end != PieceEnd::kFileEnd;
  setExitCode(kExitError);
  conversion.file.skipped = true;
  conversion.file.skipReason = conversion.forms.fault;
  return true;
}

}  // namespace

bool convertFile(ConversionRun& conversion, const ResolvedFile& input) {
  const std::string& inputName = input.name;
  const ConvertOptions& run = conversion.options;
  FileRunState& state = conversion.file;

  refuseUnusableOutputSpec(run);
  // Outputs, backups and replaced files of this run are never inputs again.
  if (conversion.created.madeThisRun(input)) return true;

  // Step 1.
  const std::string handledKey = run.inputsByFullName ? input.fullName : baseName(inputName);
  if (run.replaceInput && !conversion.processedNames.add(0, handledKey)) return true;

  const std::optional<int64_t> length = openInput(run, input, state);
  if (!length) {
    if (run.replaceInput) setExitCode(kExitNoChange);
    state.skipped = true;
    return true;
  }
  if (stopsAtEmptyFile(run, *length)) {
    platform::printLine("Skipping since file is empty");
    platform::closeFile(kInputFile);
    return false;
  }
  nameOutput(run, inputName, state);
  if (run.replaceInput && !readyForReplacement(run, input, state)) return true;

  // Step 9: never write over the input itself. Under /REPLACE the name is
  // only compared: the file is written under a temporary name of its own.
  // An output is moved into place by a rename, which replaces a file made
  // meanwhile behind the run's back: a listed folder need not be asked.
  const ResolvedFile output =
      run.replaceInput ? resolveForComparison(state.outputName)
                       : resolveFile(state.outputName, platform::NewNameProbe::kUnlistedOnly);
  if (sameFile(output, input)) {
    platform::printLine("Hmmmm....  Temporary file already exists.  Skipping.");
    state.skipReason = "is the output itself, skipped";
    platform::closeFile(kInputFile);
    return false;
  }

  // The change report is only ever appended to: named like this file's
  // input, output or backup it would write into (or lose with) that file.
  const ResolvedFile report = run.reportFile.empty() ? ResolvedFile{} : resolveFile(run.reportFile);
  if (!run.reportFile.empty() && reportIsOneOfTheFiles(run, report, input, output, state)) {
    platform::printLine("Report file " + run.reportFile +
                        " is this file's input, output or backup.  Skipping.");
    state.skipReason = "the change report " + run.reportFile + " is its input, output or backup";
    platform::closeFile(kInputFile);
    // A report left by an earlier run that a pattern or list meets again is
    // only not an input: the other files are still converted. A report in
    // the way of an output or backup stops the run.
    return run.output.multipleInputs && sameFile(report, input);
  }

  if (!outputsReady(conversion, output, input)) return true;
  startReading(run, inputName, state);
  const PieceResult result = convertPieces(conversion, inputName);

  // Step 17.
  const bool cutShort = cutShortOf(conversion, result);
  noteCutShort(result, state);
  state.inputKind = result.kind;
  state.eolChanged =
      run.outRecordLength != run.inRecordLength || run.outputEolKind != state.inputKind;

  // An input that failed part way gave only its first bytes: nothing made
  // of them is kept.
  const bool inputFailed = platform::inputFailed(kInputFile);
  if (inputFailed) platform::abandonOutput(kOutputFile);
  showDoneLine(run, state, cutShort);
  closeFiles(conversion);
  if (inputFailed || platform::stagedOutputFailed(state.staged)) {
    dropFailedOutput(run, state);
    return true;
  }
  if (run.replaceInput) {
    finishReplacement(conversion, input, cutShort);
    platform::unlockReplacedFile();
  } else {
    finishOutput(state, cutShort);
  }
  return true;
}

}  // namespace scrivel
