#pragma once
// The command line of hexesc: arguments sorted into file names and options,
// the options read, and the usage text.

#include <array>

#include "hexesc/qp_codec.h"

namespace hexesc {

/// Entries of each argument table; arguments beyond the last are ignored.
inline constexpr int kArgTableSize = 64;
using ArgTable = std::array<const char*, kArgTableSize>;

/// Sorts rawargs[0 .. narg - 1] in order: an argument beginning with "-"
/// goes to optargs without its "-", every other one (the program path in
/// entry 0 included) to fileargs. Returns the number of options.
int classify_args(int narg, char** rawargs, ArgTable& fileargs, ArgTable& optargs);

/// What the options ask for.
struct OptionChoice {
  Direction whattodo = DECODE;
  bool help_flag = false;
};

/// Reads the options by their first character: "e" or "E" selects ENCODE,
/// "?" asks for the usage text; any other option is ignored.
OptionChoice read_options(const ArgTable& optargs, int n_options);

/// The usage text, eight lines each ended by a line end.
extern const char* const kUsageText;

}  // namespace hexesc
