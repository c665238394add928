// Program entry of hexesc: converts one file between 8-bit text and MIME
// quoted-printable form, into a named output file or in place.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "hexesc/command_line.h"
#include "hexesc/dos_stream.h"
#include "hexesc/file_handling.h"
#include "hexesc/qp_codec.h"

using namespace hexesc;

namespace {

constexpr int kSuccess = 0;
constexpr int kFailure = 255;

/// Prints the usage text. False, with a line on standard error, when it
/// could not be written (standard output on a full disk, or closed): a
/// run whose help nobody saw does not report success.
bool show_usage() {
  bool written = std::fputs(kUsageText, stdout) != EOF;
  written = std::fflush(stdout) == 0 && written;
  if (written) return true;
  std::fprintf(stderr, "hexesc: write error on standard output: %s\n", std::strerror(errno));
  return false;
}

}  // namespace

int main(int nargs, char** cargs) {
  // A write beyond the file size limit fails with EFBIG like one on a full
  // disk, instead of ending the program and leaving its temporary file.
  std::signal(SIGXFSZ, SIG_IGN);
  ArgTable fileargs;
  ArgTable optargs;
  int n_options = classify_args(nargs, cargs, fileargs, optargs);
  int n_files = nargs - n_options;
  OptionChoice choice = read_options(optargs, n_options);
  Direction whattodo = choice.whattodo;
  bool help_flag = choice.help_flag || n_files < 2;

  if (help_flag && !show_usage()) return kFailure;
  if (n_files < 2) return kSuccess;

  const char* input_name = fileargs[1];
  bool replace_flag = n_files == 2;
  int input_fd = open_input(input_name, replace_flag);
  if (input_fd < 0) {
    std::printf("%s file not found\n", input_name);
    return kFailure;
  }
  InStream fin(input_fd, StreamMode::TEXT);

  Replacement replacement;
  int output_fd = -1;
  if (!replace_flag) {
    output_fd = open_named_output(fileargs[2], input_fd);
    if (output_fd < 0) {
      std::printf("Couldn't open %s for output\n", fileargs[2]);
      return kFailure;
    }
  } else {
    switch (replacement.begin(input_name, input_fd)) {
      case Replacement::Status::OK: break;
      case Replacement::Status::READ_ONLY: return kFailure;  // left as it is
      case Replacement::Status::NOT_REGULAR:
        std::printf("%s not replaced: not a regular file\n", input_name);
        return kFailure;
      case Replacement::Status::FAILED:
        std::printf("%s not replaced: %s\n", input_name, std::strerror(replacement.error()));
        return kFailure;
    }
    output_fd = replacement.fd();
  }
  OutStream fout(output_fd, replace_flag ? StreamMode::BINARY : StreamMode::TEXT);

  bool read_ok = convert_pass(fin, fout, whattodo);
  int read_error = fin.error();
  fin.close();

  if (!read_ok) {
    std::printf("%s read error: %s\n", input_name, std::strerror(read_error));
    if (replace_flag) replacement.abandon(fout);
    else fout.close();
    return kFailure;
  }
  if (replace_flag) {
    // The text stream ends at the first end-of-file mark. Replacing a file
    // that holds data after it would throw that data away.
    if (fin.data_after_mark()) {
      replacement.abandon(fout);
      std::printf("%s not replaced: data follows its end-of-file mark\n", input_name);
      return kFailure;
    }
    if (replacement.commit(fout)) return kSuccess;
    // As when DOS refuses the rename, a failed rename gives no message.
    if (replacement.failed_at_rename()) return kFailure;
    std::printf("%s not replaced: %s\n", input_name, std::strerror(replacement.error()));
    return kFailure;
  }
  return fout.close() ? kSuccess : kFailure;
}
