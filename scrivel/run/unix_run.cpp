#include "scrivel/run/unix_run.h"

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "scrivel/convert/conversion_run.h"
#include "scrivel/convert/file_run.h"
#include "scrivel/files/binary_sniff.h"
#include "scrivel/files/resolved_file.h"
#include "scrivel/platform/dos_codes.h"
#include "scrivel/platform/dos_file.h"
#include "scrivel/platform/host_checks.h"
#include "scrivel/platform/host_files.h"
#include "scrivel/platform/host_paths.h"
#include "scrivel/platform/program_end.h"
#include "scrivel/platform/standard_streams.h"
#include "scrivel/platform/unix_streams.h"
#include "scrivel/platform/write_failures.h"
#include "scrivel/run/editor_settings.h"
#include "scrivel/run/file_looks.h"
#include "scrivel/run/run_settings.h"
#include "scrivel/run/unix_messages.h"
#include "scrivel/text/string_helpers.h"
#include "scrivel/text/unicode_forms.h"

namespace scrivel {
namespace {

/// One input and where its output goes, both as the user would name them.
struct UnixJob {
  std::string input;
  std::string output;  ///< empty under /REPLACE
};

/// The part of a typed name after its last "/".
std::string leafOf(const std::string& name) {
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

/// The folder part of a host path ("." for a bare name).
std::string folderOf(const std::string& hostPath) {
  const size_t slash = hostPath.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : hostPath.substr(0, slash);
}

/// The typed folder and a file name in it.
std::string inFolder(const std::string& folder, const std::string& leaf) {
  if (!folder.empty() && folder.back() == '/') return folder + leaf;
  return folder + "/" + leaf;
}

/// The jobs of the file words: under /REPLACE each word is an input;
/// otherwise the last word is the output, or the folder the outputs go
/// into under the inputs' names.
std::vector<UnixJob> jobsOf(const std::vector<std::string>& words, bool replace) {
  std::vector<UnixJob> jobs;
  if (replace) {
    for (const std::string& word : words) jobs.push_back({word, {}});
    return jobs;
  }
  if (words.size() < 2) return jobs;
  const std::string& last = words.back();
  const bool intoFolder = !platform::isStandardStreamName(last) &&
                          platform::isHostDirectory(platform::hostWord(last).hostPath);
  for (size_t k = 0; k + 1 < words.size(); ++k) {
    const std::string& input = words[k];
    jobs.push_back({input, intoFolder ? inFolder(last, leafOf(input)) : last});
  }
  return jobs;
}

/// --check, --info or --json: each file is looked at, none written.
bool looking(const RunSettings& settings) {
  return settings.checkOnly || settings.info != InfoForm::kNone;
}

/// Whether inputs are looked at for binaries first: not when binaries are
/// to be converted, and not by a look at the file, which tells them apart
/// itself.
bool sniffsForBinaries(const RunSettings& settings) {
  return settings.textMode && !settings.force && !looking(settings);
}

/// The reason an input that was looked at is not converted, or nothing.
std::optional<std::string> binaryRefusal(const SniffResult& sniff) {
  if (sniff.error != 0) return platform::errorText(sniff.error);
  if (sniff.binary)
    return "binary file (" + sniff.reason + "), not converted (--force converts it)";
  return std::nullopt;
}

/// The reason an input cannot be converted, or nothing when it can.
std::optional<std::string> inputRefusal(const RunSettings& settings, const std::string& hostPath) {
  const platform::InputEntry entry = platform::lookAtInput(hostPath);
  if (!entry.exists) return platform::errorText(ENOENT);
  if (entry.link && settings.convert.replaceInput)
    return "symbolic link, not replaced (name the file it points to)";
  if (entry.error != 0) return platform::errorText(entry.error);
  if (entry.directory) return "is a directory";
  if (!entry.regular) return std::string("is ") + entry.otherKind + ", not converted";
  if (settings.convert.replaceInput) {
    if (const int error = platform::folderWriteError(folderOf(hostPath)); error != 0)
      return "cannot be replaced in its folder (" + platform::errorText(error) + ")";
  }
  if (!sniffsForBinaries(settings)) return std::nullopt;
  return binaryRefusal(sniffFile(hostPath, settings.decodesWideText()));
}

/// The reason an output cannot be written, or nothing when it can.
std::optional<std::string> outputRefusal(const RunSettings& settings,
                                         const platform::HostWord& input,
                                         const platform::HostWord& output) {
  if (!output.parentExists) return platform::errorText(ENOENT);
  // (a folder's word names no folder it lies in)
  if (output.kind == platform::EntryKind::kDirectory) return "is a directory";
  if (const int error = platform::folderWriteError(output.parentPath); error != 0)
    return platform::errorText(error);
  if (!platform::entryExists(output.hostPath)) return std::nullopt;
  if (platform::sameHostEntry(input.hostPath, output.hostPath)) return "is the input itself";
  const platform::InputEntry entry = platform::lookAtInput(output.hostPath);
  if (entry.exists && entry.error == 0 && !entry.regular)
    return std::string("is ") + entry.otherKind + ", not written";
  if (settings.convert.output.overwriteMode != "O")
    return "exists, not replaced (/OVERWRITE replaces it)";
  // As DOS refuses a read-only file, and the new file would be this
  // user's where another user's stood.
  if (!platform::ownerMayWrite(output.hostPath)) return "is read-only, not replaced";
  if (!platform::ownedByCaller(output.hostPath)) return "belongs to another user, not replaced";
  return std::nullopt;
}

/// The short name of a line-end kind, as the -v line shows it.
std::string lineEndName(int kind) {
  switch (kind) {
    case kEolCrLf:
      return "CRLF";
    case kEolCr:
      return "CR";
    case kEolLf:
      return "LF";
    case kEolCrCrLf:
      return "CRCRLF";
    case kEolVaries:
      return "mixed";
    default:
      return "none";
  }
}

/// The -v line of a converted file (unchanged: it needed no change).
void tellConverted(const ConversionRun& conversion, const std::string& name, bool unchanged) {
  const FileRunState& state = conversion.file;
  const ConvertOptions& run = conversion.options;
  if (run.outRecordLength < 0) {
    unixMessage(name, "binary blocks copied");
    return;
  }
  // Wide text: its form, and what it became.
  std::string line;
  if (const std::optional<WideForm> form = conversion.forms.input) {
    line = std::string(wideFormName(*form)) + (run.keepWideForm ? ", " : " -> UTF-8, ");
  }
  line += lineEndName(state.inputKind) + " -> " +
          (run.outRecordLength > 0 ? std::to_string(run.outRecordLength) + "-byte records"
                                   : lineEndName(run.outputEolKind));
  line += ", " + std::to_string(state.linesProcessed) +
          (state.linesProcessed == 1 ? " line" : " lines");
  if (unchanged) line += ", unchanged";
  unixMessage(name, line);
}

/// The progress of a long run on one line of standard error, at a
/// terminal: shown once the run has taken a second, redrawn at most ten
/// times a second (a message takes it away).
class Progress {
 public:
  using Clock = std::chrono::steady_clock;

  explicit Progress(size_t total)
      : total_(total), shown_(platform::standardErrorIsTerminal()), next_(Clock::now()) {
    next_ += std::chrono::seconds(1);
  }

  /// After a file: the count of files done.
  void after(size_t done) {
    if (!shown_ || Clock::now() < next_) return;
    next_ = Clock::now() + std::chrono::milliseconds(100);
    platform::showProgressLine("scrivel: " + std::to_string(done) + " of " +
                               std::to_string(total_) + " files");
  }

 private:
  size_t total_;
  bool shown_;
  Clock::time_point next_;
};

/// What became of one file (kChanged: --check found it would change).
enum class Outcome { kDone, kSkipped, kChanged };

/// False, with the output's line, when the job's named output cannot be
/// written.
bool outputWritable(const RunSettings& settings, const UnixJob& job,
                    const platform::HostWord& input) {
  if (job.output.empty() || platform::isStandardStreamName(job.output)) return true;
  const auto refusal = outputRefusal(settings, input, platform::hostWord(job.output));
  if (refusal) unixMessage(job.output, *refusal);
  return !refusal;
}

/// The checks of standard input as an input: its output as a file's, and
/// its first bytes, which wait for the conversion.
bool standardInputTaken(const RunSettings& settings, const UnixJob& job) {
  if (!outputWritable(settings, job, {})) return false;
  const std::optional<std::string> refusal =
      sniffsForBinaries(settings) ? binaryRefusal(sniffStandardInput(settings.decodesWideText()))
                                  : std::nullopt;
  if (refusal) unixMessage(job.input, *refusal);
  return !refusal;
}

/// The checks before the conversion; the DOS name to convert, or nothing
/// (with the file's line) when it is skipped.
std::optional<std::string> checkedInput(const RunSettings& settings, const UnixJob& job) {
  if (platform::isStandardStreamName(job.input)) {
    if (!standardInputTaken(settings, job)) return std::nullopt;
    return job.input;
  }
  const platform::HostWord input = platform::hostWord(job.input);
  if (const auto refusal = inputRefusal(settings, input.hostPath)) {
    unixMessage(job.input, *refusal);
    return std::nullopt;
  }
  if (!outputWritable(settings, job, input)) return std::nullopt;
  std::string dosName = platform::dosPathOfHostWord(input);
  if (dosName.empty()) unixMessage(job.input, "lies outside every drive (see SCRIVEL_DRIVES)");
  if (dosName.empty()) return std::nullopt;
  return dosName;
}

/// Each output is named as a host file, the one typed or the input's host
/// name in the folder typed, whatever characters the name holds: its DOS
/// path is the one of that host name.
bool aimAtNamedOutput(ConvertOptions& run, const UnixJob& job) {
  if (job.output.empty() || platform::isStandardStreamName(job.output)) return true;
  const std::string dosName = platform::dosPathOfHostWord(platform::hostWord(job.output));
  if (dosName.empty()) unixMessage(job.output, "lies outside every drive (see SCRIVEL_DRIVES)");
  if (dosName.empty()) return false;
  run.output.outputSpec = dosName;
  run.output.multipleInputs = false;
  return true;
}

/// The line of a failed write kept by the file layer: the file it was
/// written for, and why it is not converted.
void tellWriteFailure(const platform::WriteFailure& failure) {
  unixMessage(failure.label.empty() ? "an output" : failure.label,
              platform::errorText(failure.error) + ", not converted");
}

/// Tells every failed write kept since the last look, each a file that is
/// not converted: the current one's, or an earlier file's whose output was
/// finished behind the conversion. True when one is current's.
bool tellWriteFailures(const std::string& current, bool& anyFailed) {
  bool currentFailed = false;
  for (const platform::WriteFailure& failure : platform::takeWriteFailures()) {
    tellWriteFailure(failure);
    anyFailed = true;
    currentFailed = currentFailed || failure.label == current;
  }
  return currentFailed;
}

Outcome convertChecked(ConversionRun& conversion, const RunSettings& settings, const UnixJob& job,
                       const std::string& dosName, bool& anyFailed) {
  if (!aimAtNamedOutput(conversion.options, job)) return Outcome::kSkipped;
  if (looking(settings)) {
    const LookOutcome look = lookAtFile(conversion, settings, job.input, dosName);
    if (look == LookOutcome::kFailed) return Outcome::kSkipped;
    return look == LookOutcome::kChanged ? Outcome::kChanged : Outcome::kDone;
  }
  platform::recordExitCode(kExitDone);
  conversion.file.skipped = false;
  conversion.file.skipReason.clear();
  conversion.file.callerName = job.input;
  const bool goOn = convertFile(conversion, resolveFile(dosName));
  const int code = platform::recordedExitCode();
  if (tellWriteFailures(job.input, anyFailed)) return Outcome::kSkipped;
  if (!goOn || conversion.file.skipped || (code != kExitDone && code != kExitNoChange)) {
    const std::string& reason = conversion.file.skipReason;
    unixMessage(job.input, reason.empty() ? "not converted" : reason);
    return Outcome::kSkipped;
  }
  if (settings.verbose) tellConverted(conversion, job.input, code == kExitNoChange);
  return Outcome::kDone;
}

/// Under --editorconfig a file's own properties set its options, for that
/// file only (not for --info, which tells what a file holds, whatever the
/// options; nor for standard input, which lies in no folder). A file whose
/// .editorconfig cannot be read is left as it is: the run's options could
/// undo what that file asks for, a CR LF file made LF.
Outcome convertJob(ConversionRun& conversion, const RunSettings& settings, const UnixJob& job,
                   EditorConfigNotes& notes, bool& anyFailed) {
  const std::optional<std::string> dosName = checkedInput(settings, job);
  if (!dosName) return Outcome::kSkipped;
  if (!settings.editorConfig || settings.info != InfoForm::kNone ||
      platform::isStandardStreamName(job.input))
    return convertChecked(conversion, settings, job, *dosName, anyFailed);
  const FileEditorOptions fileOptions(conversion.options, platform::hostWord(job.input).hostPath,
                                      notes);
  if (fileOptions.error().empty())
    return convertChecked(conversion, settings, job, *dosName, anyFailed);
  unixMessage(job.input, fileOptions.error() + "; the file is left as it is");
  return Outcome::kSkipped;
}

}  // namespace

void runUnixMode(ConversionRun& conversion, const RunSettings& settings,
                 const std::vector<std::string>& typedFiles) {
  // A shell-named file is told apart from another of its name by its path.
  conversion.options.inputsByFullName = true;
  conversion.options.decodeWideText = settings.decodesWideText();
  const std::vector<UnixJob> jobs =
      jobsOf(typedFiles, settings.convert.replaceInput || looking(settings));
  if (jobs.empty()) unixUsageError("no file named (give IN OUT, IN... FOLDER, or IN... /REPLACE)");
  if (looking(settings)) startLooks(settings);
  Progress progress(jobs.size());
  bool anySkipped = false;
  size_t done = 0;
  EditorConfigNotes notes;
  for (const UnixJob& job : jobs) {
    if (convertJob(conversion, settings, job, notes, anySkipped) != Outcome::kDone)
      anySkipped = true;
    progress.after(++done);
  }
  // The outputs finished behind the conversion are done by now, each
  // failure told.
  platform::closeAllFiles();
  tellWriteFailures({}, anySkipped);
  platform::clearProgressLine();
  // What the files' properties asked for that no option does, once a run.
  if (const std::string line = unhonouredLine(notes); settings.checkOnly && !line.empty())
    platform::writeMessageLine("scrivel: " + line);
  platform::recordExitCode(anySkipped ? kUnixSkipped : kUnixDone);
  platform::endProgram();
}

}  // namespace scrivel
