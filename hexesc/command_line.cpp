#include "hexesc/command_line.h"

#include <algorithm>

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

int classify_args(int narg, char** rawargs, ArgTable& fileargs, ArgTable& optargs) {
  fileargs.fill(nullptr);
  optargs.fill(nullptr);
  int n_options = 0;
  int n_files = 0;
  for (int i = 0; i < narg; ++i) {
    const char* arg = rawargs[i];
    if (arg[0] == '-') {
      if (n_options < kArgTableSize) optargs[n_options] = arg + 1;
      ++n_options;
    } else {
      if (n_files < kArgTableSize) fileargs[n_files] = arg;
      ++n_files;
    }
  }
  return n_options;
}

OptionChoice read_options(const ArgTable& optargs, int n_options) {
  OptionChoice choice;
  int stored = std::min(n_options, kArgTableSize);
  for (int i = 0; i < stored; ++i) {
    switch (optargs[i][0]) {
      case 'e':
      case 'E': choice.whattodo = ENCODE; break;
      case '?': choice.help_flag = true; break;
      default: break;  // unknown options, "-" alone included, are ignored
    }
  }
  return choice;
}

}  // namespace hexesc
