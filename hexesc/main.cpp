// Program entry of hexesc: converts one file between 8-bit text and MIME
// quoted-printable form, into a named output file, in place, or between the
// standard streams.

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "hexesc/command_line.h"
#include "hexesc/dos_stream.h"
#include "hexesc/file_handling.h"
#include "hexesc/malformed_input.h"
#include "hexesc/qp_codec.h"
#include "hexesc/stretch_pipeline.h"

using namespace hexesc;

namespace {

constexpr int kSuccess = 0;
constexpr int kFailure = 255;
/// The Unix mode's code of a run that converted a malformed input.
constexpr int kMalformed = 1;
/// The Unix mode's code of a run whose file failed (what ends 255 in the
/// DOS form).
constexpr int kUnixFailure = 1;
/// The Unix mode's code of a usage error (no input named, an unknown
/// option, more than two file names).
constexpr int kUsageError = 2;

/// Prints text on out. False, with a line on standard error, when it could
/// not be written (a full disk, a closed pipe): a run whose help or version
/// nobody saw does not report success.
bool show(const char* text, std::FILE* out) {
  bool written = std::fputs(text, out) != EOF;
  written = std::fflush(out) == 0 && written;
  if (written) return true;
  std::fprintf(stderr, "hexesc: write error on %s: %s\n",
               out == stderr ? "standard error" : "standard output", std::strerror(errno));
  return false;
}

bool is_standard_stream(const char* name) {
  return std::strcmp(name, kStandardStream) == 0;
}

/// What one run converts and where the result goes.
struct RunPlan {
  const char* input_name;
  const char* output_name;  ///< nullptr in place
  Direction whattodo;
  bool replace_flag;  ///< in place
  bool to_stdout;
  bool unix_mode;  ///< "-u": LF line ends, messages on standard error, 1 for malformed input
  bool binary;     ///< "-b": every byte exact
  std::FILE* msg;  ///< where messages go
};

/// The input as messages show it.
const char* shown_input(const RunPlan& plan) {
  return is_standard_stream(plan.input_name) ? "standard input" : plan.input_name;
}

/// The line of a failure on plan.msg: in the Unix mode "hexesc: NAME:
/// reason" (with the system's text of error, where one is given), in the
/// DOS form dos_line as it has always been.
void tell(const RunPlan& plan, const char* name, const std::string& reason,
          const std::string& dos_line, int error = 0) {
  if (!plan.unix_mode) {
    std::fputs(dos_line.c_str(), plan.msg);
    return;
  }
  std::string line = std::string("hexesc: ") + name + ": " + reason;
  if (error != 0) line += std::string(reason.empty() ? "" : ": ") + std::strerror(error);
  line += '\n';
  std::fputs(line.c_str(), plan.msg);
}

/// How the input is read: DOS text (CR bytes dropped, the first 26 ends
/// it), binary data, or in the Unix mode Linux text, every byte as it is
/// (CR and 26 are data), whose encoded form may have CR LF line ends, as
/// mail carries it.
StreamMode input_mode(const RunPlan& plan) {
  if (plan.binary) return StreamMode::BINARY;
  if (!plan.unix_mode) return StreamMode::TEXT;
  return plan.whattodo == ENCODE ? StreamMode::BINARY : StreamMode::CRLF_AS_LF;
}

/// Opens the place of the result for a run that is not on standard
/// output: fd() of replacement; false, with its line on plan.msg, when
/// nothing is to be written.
bool open_result(const RunPlan& plan, int input_fd, Replacement& replacement) {
  const char* name = plan.replace_flag ? plan.input_name : plan.output_name;
  Replacement::Status status = plan.replace_flag ? replacement.begin(name, input_fd)
                                                 : replacement.begin_output(name, input_fd);
  const std::string named = name;
  switch (status) {
    case Replacement::Status::OK:
      return true;
    case Replacement::Status::FOREIGN_LINK:
      tell(plan, name, "a link owned by another user, not written",
           named + " is a link owned by another user.  Not written.\n");
      return false;
    case Replacement::Status::READ_ONLY:
      tell(plan, name, "read-only file, not replaced", named + " not replaced: read-only file\n");
      return false;
    case Replacement::Status::NOT_REGULAR:
      tell(plan, name, "not a regular file, not replaced",
           named + " not replaced: not a regular file\n");
      return false;
    case Replacement::Status::FAILED:
      break;
  }
  const int error = replacement.error();
  if (plan.replace_flag)
    tell(plan, name, "not replaced", named + " not replaced: " + std::strerror(error) + "\n",
         error);
  else
    tell(plan, name, "cannot write", "Couldn't open " + named + " for output\n", error);
  return false;
}

/// The stream form of the result: in place a binary stream (LF line
/// ends), a named output a text stream (CR LF), and standard output that
/// of the output it stands for; binary data and the Unix mode write every
/// output as a binary stream.
StreamMode output_mode(const RunPlan& plan) {
  return plan.replace_flag || plan.unix_mode || plan.binary ? StreamMode::BINARY : StreamMode::TEXT;
}

/// Converts fin onto fout, noting the malformed lines of a decoded input
/// in check where it is given. A large regular file is converted in
/// stretches on several threads; a small one, a pipe or a terminal here,
/// block by block as it comes. replaces_a_file: the result takes the
/// place of an existing file (see PassOptions::write_back).
bool run_pass(const RunPlan& plan, InStream& fin, OutStream& fout, MalformedInput* check,
              bool replaces_a_file) {
  PassOptions options{plan.binary, check, replaces_a_file};
  return fin.file_size() >= kLeastForStretches
             ? convert_in_stretches(fin, fout, plan.whattodo, PipelineShape{}, options)
             : convert_pass(fin, fout, plan.whattodo, options);
}

/// Prints bytes as a message shows them: printable ones as they are,
/// others by their code.
void print_bytes(std::FILE* msg, const unsigned char* bytes, int count) {
  for (int i = 0; i < count; ++i) {
    if (bytes[i] >= 32 && bytes[i] < 127)
      std::fputc(bytes[i], msg);
    else
      std::fprintf(msg, "\\x%02X", bytes[i]);
  }
}

/// One line on standard error for each malformed line found (the first
/// ones), and the count of all when more were found.
void report_malformed(const RunPlan& plan, const MalformedInput& check) {
  const char* name = shown_input(plan);
  for (int i = 0; i < check.kept_count(); ++i) {
    const MalformedLine& finding = check.kept()[i];
    std::fprintf(stderr, "hexesc: %s:%llu: ", name,
                 static_cast<unsigned long long>(finding.line + 1));
    if (finding.kind == MalformedLine::Kind::LONG_LINE) {
      std::fprintf(stderr, "line of %llu characters, longer than %llu\n",
                   static_cast<unsigned long long>(finding.length),
                   static_cast<unsigned long long>(MalformedInput::kMostCharacters));
      continue;
    }
    std::fputs("malformed escape \"", stderr);
    print_bytes(stderr, finding.bytes.data(), finding.byte_count);
    std::fputs(finding.kind == MalformedLine::Kind::ESCAPE ? "\", copied as it stands\n"
               : finding.kind == MalformedLine::Kind::ESCAPE_AT_END
                   ? "\" before a line end, dropped\n"
                   : "\" at the end of the input, dropped\n",
               stderr);
  }
  if (check.found() > static_cast<std::uint64_t>(check.kept_count()))
    std::fprintf(stderr, "hexesc: %s: %llu malformed lines in all\n", name,
                 static_cast<unsigned long long>(check.found()));
}

/// Ends a run whose result went to standard output; the exit code.
int finish_on_stdout(const RunPlan& plan, const InStream& fin, OutStream& fout) {
  bool written = fout.close();
  if (!written)
    std::fprintf(stderr, "hexesc: write error on standard output: %s\n",
                 std::strerror(fout.error()));
  // What follows the end-of-file mark was not converted; what came before
  // it is out already.
  if (fin.data_after_mark()) {
    std::fprintf(stderr, "%s converted only up to its end-of-file mark: data follows it\n",
                 shown_input(plan));
    return kFailure;
  }
  return written ? kSuccess : kFailure;
}

/// Ends a run whose result goes to a file, putting it in place; the exit
/// code.
int finish_in_file(const RunPlan& plan, const InStream& fin, OutStream& fout,
                   Replacement& replacement) {
  // The text stream ends at the first end-of-file mark. A result without
  // the data after it would be taken for the whole file.
  if (fin.data_after_mark()) {
    replacement.abandon(fout);
    if (plan.replace_flag)
      std::fprintf(plan.msg, "%s not replaced: data follows its end-of-file mark\n",
                   plan.input_name);
    else
      std::fprintf(plan.msg, "%s not written: data follows the end-of-file mark of %s\n",
                   plan.output_name, plan.input_name);
    return kFailure;
  }
  if (replacement.commit(fout)) return kSuccess;
  const char* name = plan.replace_flag ? plan.input_name : plan.output_name;
  const std::string reason = plan.replace_flag ? "not replaced" : "not written";
  const int error = replacement.error();
  tell(plan, name, reason, std::string(name) + " " + reason + ": " + std::strerror(error) + "\n",
       error);
  return kFailure;
}

/// Converts the input of plan; the exit code.
int convert_file(const RunPlan& plan) {
  bool from_stdin = is_standard_stream(plan.input_name);
  int input_fd = from_stdin ? STDIN_FILENO : open_input(plan.input_name, plan.replace_flag);
  if (input_fd < 0) {
    const int error = errno;
    tell(plan, plan.input_name, "", std::string(plan.input_name) + " file not found\n", error);
    return kFailure;
  }
  InStream fin(input_fd, input_mode(plan));

  // Where the result goes: standard output, or a new file that takes the
  // place of the input (in place) or of the named output when it is
  // complete.
  Replacement replacement;
  int output_fd = STDOUT_FILENO;
  if (!plan.to_stdout) {
    if (!open_result(plan, input_fd, replacement)) return kFailure;
    output_fd = replacement.fd();
  }
  OutStream fout(output_fd, output_mode(plan));

  // Malformed input is looked for where one of the Linux forms is asked
  // for; the DOS form takes it silently.
  MalformedInput check;
  const bool checked = plan.whattodo == DECODE && (plan.unix_mode || plan.binary);
  bool read_ok = run_pass(plan, fin, fout, checked ? &check : nullptr,
                          !plan.to_stdout && replacement.replaces_a_file());
  int read_error = fin.error();
  fin.close();
  if (!read_ok) {
    if (!plan.to_stdout)
      replacement.abandon(fout);
    else
      fout.close();
    tell(plan, shown_input(plan), "read error",
         std::string(shown_input(plan)) + " read error: " + std::strerror(read_error) + "\n",
         read_error);
    return kFailure;
  }
  if (checked) report_malformed(plan, check);
  int code = plan.to_stdout ? finish_on_stdout(plan, fin, fout)
                            : finish_in_file(plan, fin, fout, replacement);
  return code == kSuccess && plan.unix_mode && check.found() > 0 ? kMalformed : code;
}

/// The exit code of a usage error in the Unix mode, with its one line on
/// standard error, or -1 when there is none: an unknown option, no input
/// named (and no help asked for), more than two file names (a pattern
/// that matched more than one file would otherwise convert the first into
/// the second).
int unix_usage_error(const OptionChoice& choice, int n_files) {
  std::string problem;
  if (choice.unknown != nullptr)
    problem = std::string("unknown option -") + choice.unknown;
  else if (n_files < 2 && !choice.help_flag && !choice.help_only && !choice.version)
    problem = "no input file named";
  else if (n_files > 3 && !choice.help_only && !choice.version)
    problem = "more than two file names";
  if (problem.empty()) return -1;
  std::fprintf(stderr, "hexesc: %s (hexesc --help shows the forms)\n", problem.c_str());
  return kUsageError;
}

/// The exit code of a run that asks for no conversion, or -1 when the
/// conversion is to run: an unknown option, the help, the version.
int answer_without_converting(const OptionChoice& choice, int n_files, std::FILE* msg) {
  if (choice.unix_mode) {
    int usage_error = unix_usage_error(choice, n_files);
    if (usage_error >= 0) return usage_error;
  }
  if (choice.unknown != nullptr) {
    std::fprintf(msg, "Unknown option -%s\n", choice.unknown);
    show(kUsageText, msg);
    return kFailure;
  }
  if (choice.help_only) {
    bool shown = show(kLinuxHelp, stdout) && show(kUsageText, stdout);
    return shown ? kSuccess : kFailure;
  }
  if (choice.version) return show(kVersionLine, stdout) ? kSuccess : kFailure;
  if ((choice.help_flag || n_files < 2) && !show(kUsageText, msg)) return kFailure;
  if (n_files < 2) return kSuccess;
  return -1;
}

/// Converts plan, the memory it needs included; the exit code.
int convert_guarded(const RunPlan& plan) {
  try {
    return convert_file(plan);
  } catch (const std::bad_alloc&) {
    // The memory the conversion itself needs: what was begun is undone as
    // the run unwinds (no new file is left, the old one stays).
    const char* name = plan.to_stdout      ? shown_input(plan)
                       : plan.replace_flag ? plan.input_name
                                           : plan.output_name;
    const std::string reason = plan.to_stdout      ? "not converted"
                               : plan.replace_flag ? "not replaced"
                                                   : "not written";
    tell(plan, name, reason, std::string(name) + " " + reason + ": " + std::strerror(ENOMEM) + "\n",
         ENOMEM);
    return kFailure;
  }
}

}  // namespace

int main(int nargs, char** cargs) {
  // A write beyond the file size limit fails with EFBIG like one on a full
  // disk, and one to a closed pipe with EPIPE, instead of ending the
  // program: the run then reports the failure and removes its temporary
  // file.
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  ArgTable fileargs;
  ArgTable optargs;
  int n_options = classify_args(nargs, cargs, fileargs, optargs);
  int n_files = nargs - n_options;
  OptionChoice choice = read_options(optargs, n_options);

  // With the result on standard output, every message goes to standard
  // error, so that the result stays as it is; in the Unix mode always.
  bool replace_flag = n_files == 2;
  const char* output_name = replace_flag ? nullptr : fileargs[2];
  bool to_stdout = n_files >= 2 && (replace_flag ? is_standard_stream(fileargs[1])
                                                 : is_standard_stream(output_name));
  std::FILE* msg = to_stdout || choice.unix_mode ? stderr : stdout;

  // The Unix mode ends 0 (done), 1 (a malformed input, or a failure) or 2
  // (a usage error); the DOS form 0 or 255.
  int answered = answer_without_converting(choice, n_files, msg);
  if (answered < 0) {
    RunPlan plan{fileargs[1], output_name,      choice.whattodo, replace_flag,
                 to_stdout,   choice.unix_mode, choice.binary,   msg};
    answered = convert_guarded(plan);
  }
  return choice.unix_mode && answered == kFailure ? kUnixFailure : answered;
}
