/*
 * The command line is read in two steps: classify_args() sorts the words into two tables, and
 * read_options() turns the option table into one OptionChoice. Neither copies any text, so the
 * tables and OptionChoice::unknown point into the caller's argument strings and are good only as
 * long as those are. Nothing here prints or ends the program: the choice, with the first unknown
 * option in it, goes back to the caller.
 */
#include "hexesc/command_line.h"

#include <algorithm>
#include <cstring>

#ifndef HEXESC_VERSION
#error "HEXESC_VERSION (the project version) must be defined by the build"
#endif

namespace hexesc {

const char* const kUsageText =
    "hexesc infile [outfile] [-option] [-option] etc.\n"
    "\n"
    "convert between 8 bit ASCII and MIME q-p format\n"
    "\n"
    "        -e       MIME q-p encode (default is decode)\n"
    "        -?       display help message\n"
    "\n"
    "if no outfile given, output file replaces infile\n";

const char* const kLinuxHelp =
    "Usage: hexesc [-e|-d] [-u] [-b] INFILE [OUTFILE]\n"
    "Convert a file between 8-bit text and MIME quoted-printable form: decode\n"
    "(the default, or -d) or encode (-e). Without OUTFILE the result replaces\n"
    "INFILE; - is standard input or output.\n"
    "\n"
    "  -d             decode quoted-printable into 8-bit text (the default)\n"
    "  -e             encode into quoted-printable\n"
    "  -u, --unix     Linux text: CR and 26 are data, LF line ends in every\n"
    "                 output, one line on standard error for each problem; exit\n"
    "                 status 0 done, 1 failed or malformed input, 2 usage error\n"
    "  -b             binary: every byte exact both ways (CR, LF and 26 encoded\n"
    "                 as escapes, nothing dropped, no end-of-file mark)\n"
    "  -h, --help     this help;  --version  the version\n"
    "\n"
    "  hexesc -u -e notes.txt notes.qp     encode Unix text\n"
    "  hexesc -u notes.qp notes.txt        and decode it again, byte for byte\n"
    "  hexesc -b -e /bin/ls ls.qp          any file, every byte kept\n"
    "  hexesc -b ls.qp ls.copy             and back\n"
    "  hexesc -u - - < body.qp > body.txt  in a pipe\n"
    "\n"
    "Malformed input (=G1, a line longer than 76 characters) is decoded as it\n"
    "stands; with -u or -b each such line is reported on standard error.\n"
    "Without -u and -b hexesc works as on DOS: the input is DOS text (CR bytes\n"
    "dropped, a byte 26 ends it) and a named output gets CR LF line ends.\n"
    "\n";

const char* const kVersionLine = "hexesc " HEXESC_VERSION "\n";

// Unused entries stay null. For "hexesc -e a b" fileargs begins with hexesc, a, b, optargs holds
// "e", and the result is 1. Counting goes on when a table is full, so the result may be above
// kArgTableSize and is no bound for reading optargs.
int classify_args(int narg, char** rawargs, ArgTable& fileargs, ArgTable& optargs) {
  fileargs.fill(nullptr);
  optargs.fill(nullptr);
  int n_options = 0;
  int n_files = 0;
  for (int i = 0; i < narg; ++i) {
    const char* arg = rawargs[i];
    // An empty argument fails the first test and so becomes a file word.
    if (arg[0] == '-' && arg[1] != '\0') {
      if (n_options < kArgTableSize) optargs[n_options] = arg + 1;
      ++n_options;
    } else {
      if (n_files < kArgTableSize) fileargs[n_files] = arg;
      ++n_files;
    }
  }
  return n_options;
}

// The first n_options entries, up to the size of the table, must not be null, which is how
// classify_args() leaves them.
OptionChoice read_options(const ArgTable& optargs, int n_options) {
  OptionChoice choice;
  int stored = std::min(n_options, kArgTableSize);
  for (int i = 0; i < stored; ++i) {
    const char* option = optargs[i];
    switch (option[0]) {
      case 'e':
      case 'E':
        choice.whattodo = ENCODE;
        // This continues the loop over the options, past the whole-word tests below; only the
        // default case reaches those.
        continue;
      case 'd':
      case 'D':
        choice.whattodo = DECODE;
        continue;
      case 'u':
      case 'U':
        choice.unix_mode = true;
        continue;
      case 'b':
      case 'B':
        choice.binary = true;
        continue;
      case '?':
        choice.help_flag = true;
        continue;
      case 'h':
        choice.help_only = true;
        continue;
      default:
        break;
    }
    // One "-" is already gone, so "--help" arrives here as "-help".
    if (std::strcmp(option, "-help") == 0)
      choice.help_only = true;
    else if (std::strcmp(option, "-unix") == 0)
      choice.unix_mode = true;
    else if (std::strcmp(option, "-version") == 0)
      choice.version = true;
    else if (choice.unknown == nullptr)
      choice.unknown = option;
  }
  return choice;
}

}  // namespace hexesc
