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
/// entry 0 included) to fileargs. A "-" alone is a file word: it names the
/// standard input or output (see kStandardStream). Returns the number of
/// options.
int classify_args(int narg, char** rawargs, ArgTable& fileargs, ArgTable& optargs);

/// The file word that names the standard input (as the input) or the
/// standard output (as the output).
inline constexpr const char* kStandardStream = "-";

/// What the options ask for.
struct OptionChoice {
  Direction whattodo = DECODE;  ///< the last of "-e" and "-d" given
  /// "-u", "--unix": LF line ends in every output, messages on standard
  /// error, and a malformed input makes the run end with 1.
  bool unix_mode = false;
  /// "-b": binary data, every byte exact both ways (no CR dropped, no
  /// end-of-file mark, LF and CR encoded as escapes).
  bool binary = false;
  bool help_flag = false;  ///< "-?": the usage text, and the run goes on
  bool help_only = false;  ///< "--help", "-h": the usage text, and nothing else
  bool version = false;    ///< "--version": the version line, and nothing else
  /// The first option that means nothing to the program (as stored, without
  /// its "-"); nullptr when there is none.
  const char* unknown = nullptr;
};

/// Reads the options. A short option counts by its first character: "e" or
/// "E" selects ENCODE, "d" or "D" DECODE (the last of them wins), "u" or
/// "U" the Unix mode, "b" or "B" binary data, "?" asks for the usage text,
/// "h" for the help alone. "--help", "--unix" and "--version" count as
/// whole words. Any other option is noted in unknown.
OptionChoice read_options(const ArgTable& optargs, int n_options);

/// The usage text, eight lines each ended by a line end.
extern const char* const kUsageText;

/// What "--help" prints before the usage text: the forms of a Unix shell.
extern const char* const kLinuxHelp;

/// The line "--version" prints: the program name and its version.
extern const char* const kVersionLine;

}  // namespace hexesc
