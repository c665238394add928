// Program entry of hexesc: converts one file between 8-bit text and MIME
// quoted-printable form, into a named output file, in place, or between the
// standard streams.

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>

#include "hexesc/command_line.h"
#include "hexesc/dos_stream.h"
#include "hexesc/file_handling.h"
#include "hexesc/qp_codec.h"
#include "hexesc/stretch_pipeline.h"

using namespace hexesc;

namespace {

constexpr int kSuccess = 0;
constexpr int kFailure = 255;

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
  std::FILE* msg;  ///< where messages go
};

/// Opens the place of the result for a run that is not on standard
/// output: fd() of replacement; false, with its line on plan.msg, when
/// nothing is to be written.
bool open_result(const RunPlan& plan, int input_fd, Replacement& replacement) {
  const char* name = plan.replace_flag ? plan.input_name : plan.output_name;
  Replacement::Status status = plan.replace_flag ? replacement.begin(name, input_fd)
                                                 : replacement.begin_output(name, input_fd);
  switch (status) {
    case Replacement::Status::OK:
      return true;
    case Replacement::Status::FOREIGN_LINK:
      std::fprintf(plan.msg, "%s is a link owned by another user.  Not written.\n", name);
      return false;
    case Replacement::Status::READ_ONLY:
      std::fprintf(plan.msg, "%s not replaced: read-only file\n", name);
      return false;
    case Replacement::Status::NOT_REGULAR:
      std::fprintf(plan.msg, "%s not replaced: not a regular file\n", name);
      return false;
    case Replacement::Status::FAILED:
      break;
  }
  if (plan.replace_flag)
    std::fprintf(plan.msg, "%s not replaced: %s\n", name, std::strerror(replacement.error()));
  else
    std::fprintf(plan.msg, "Couldn't open %s for output\n", name);
  return false;
}

/// Converts the input of plan; the exit code.
int convert_file(const RunPlan& plan) {
  const char* input_name = plan.input_name;
  const char* output_name = plan.output_name;
  const bool replace_flag = plan.replace_flag;
  const bool to_stdout = plan.to_stdout;
  std::FILE* msg = plan.msg;
  bool from_stdin = is_standard_stream(input_name);
  int input_fd = from_stdin ? STDIN_FILENO : open_input(input_name, replace_flag);
  if (input_fd < 0) {
    std::fprintf(msg, "%s file not found\n", input_name);
    return kFailure;
  }
  InStream fin(input_fd, StreamMode::TEXT);

  // Where the result goes: standard output, or a new file that takes the
  // place of the input (in place) or of the named output when it is
  // complete.
  Replacement replacement;
  int output_fd = STDOUT_FILENO;
  if (!to_stdout) {
    if (!open_result(plan, input_fd, replacement)) return kFailure;
    output_fd = replacement.fd();
  }
  // In place the result is a binary stream (LF line ends), a named output
  // a text stream (CR LF); standard output takes the form of the output it
  // stands for.
  OutStream fout(output_fd, replace_flag ? StreamMode::BINARY : StreamMode::TEXT);

  // A large regular file is converted in stretches on several threads; a
  // small one, a pipe or a terminal here, block by block as it comes.
  bool read_ok = fin.file_size() >= kLeastForStretches
                     ? convert_in_stretches(fin, fout, plan.whattodo)
                     : convert_pass(fin, fout, plan.whattodo);
  int read_error = fin.error();
  fin.close();
  const char* shown_input = from_stdin ? "standard input" : input_name;

  if (!read_ok) {
    if (!to_stdout)
      replacement.abandon(fout);
    else
      fout.close();
    std::fprintf(msg, "%s read error: %s\n", shown_input, std::strerror(read_error));
    return kFailure;
  }
  if (to_stdout) {
    bool written = fout.close();
    if (!written)
      std::fprintf(stderr, "hexesc: write error on standard output: %s\n",
                   std::strerror(fout.error()));
    // What follows the end-of-file mark was not converted; what came before
    // it is out already.
    if (fin.data_after_mark()) {
      std::fprintf(stderr, "%s converted only up to its end-of-file mark: data follows it\n",
                   shown_input);
      return kFailure;
    }
    return written ? kSuccess : kFailure;
  }
  // The text stream ends at the first end-of-file mark. A result without
  // the data after it would be taken for the whole file.
  if (fin.data_after_mark()) {
    replacement.abandon(fout);
    if (replace_flag)
      std::fprintf(msg, "%s not replaced: data follows its end-of-file mark\n", input_name);
    else
      std::fprintf(msg, "%s not written: data follows the end-of-file mark of %s\n", output_name,
                   input_name);
    return kFailure;
  }
  if (replacement.commit(fout)) return kSuccess;
  std::fprintf(msg, "%s not %s: %s\n", replace_flag ? input_name : output_name,
               replace_flag ? "replaced" : "written", std::strerror(replacement.error()));
  return kFailure;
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
  bool help_flag = choice.help_flag || n_files < 2;

  // With the result on standard output, every message goes to standard
  // error, so that the result stays as it is.
  bool replace_flag = n_files == 2;
  const char* output_name = replace_flag ? nullptr : fileargs[2];
  bool to_stdout = n_files >= 2 && (replace_flag ? is_standard_stream(fileargs[1])
                                                 : is_standard_stream(output_name));
  std::FILE* msg = to_stdout ? stderr : stdout;

  if (choice.unknown != nullptr) {
    std::fprintf(msg, "Unknown option -%s\n", choice.unknown);
    show(kUsageText, msg);
    return kFailure;
  }
  if (choice.help_only) return show(kUsageText, stdout) ? kSuccess : kFailure;
  if (choice.version) return show(kVersionLine, stdout) ? kSuccess : kFailure;
  if (help_flag && !show(kUsageText, msg)) return kFailure;
  if (n_files < 2) return kSuccess;

  RunPlan plan{fileargs[1], output_name, choice.whattodo, replace_flag, to_stdout, msg};
  try {
    return convert_file(plan);
  } catch (const std::bad_alloc&) {
    // The memory the conversion itself needs: what was begun is undone as
    // the run unwinds (no new file is left, the old one stays).
    const char* name =
        to_stdout      ? (is_standard_stream(plan.input_name) ? "standard input" : plan.input_name)
        : replace_flag ? plan.input_name
                       : output_name;
    std::fprintf(msg, "%s not %s: %s\n", name,
                 to_stdout      ? "converted"
                 : replace_flag ? "replaced"
                                : "written",
                 std::strerror(ENOMEM));
    return kFailure;
  }
}
