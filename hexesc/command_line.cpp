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

const char* const kVersionLine = "hexesc " HEXESC_VERSION "\n";

int classify_args(int narg, char** rawargs, ArgTable& fileargs, ArgTable& optargs) {
  fileargs.fill(nullptr);
  optargs.fill(nullptr);
  int n_options = 0;
  int n_files = 0;
  for (int i = 0; i < narg; ++i) {
    const char* arg = rawargs[i];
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

OptionChoice read_options(const ArgTable& optargs, int n_options) {
  OptionChoice choice;
  int stored = std::min(n_options, kArgTableSize);
  for (int i = 0; i < stored; ++i) {
    const char* option = optargs[i];
    switch (option[0]) {
      case 'e':
      case 'E':
        choice.whattodo = ENCODE;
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
    if (std::strcmp(option, "-help") == 0)
      choice.help_only = true;
    else if (std::strcmp(option, "-version") == 0)
      choice.version = true;
    else if (choice.unknown == nullptr)
      choice.unknown = option;
  }
  return choice;
}

}  // namespace hexesc
