#pragma once
// The command line as a Unix shell hands it over: words that are whole
// (names with blanks in them), wildcards the shell has already expanded,
// host paths, "-" for standard input and output, --help and --version.
// These forms are put into the DOS forms the parameter reader takes; each
// applies only where the DOS reading of the words would fail or reach
// another file, so every DOS form keeps its meaning.

#include <string>
#include <vector>

namespace scrivel {

struct ShellWords {
  std::vector<std::string> words;  ///< the arguments (UTF-8), DOS forms once translated
  bool helpRequested = false;      ///< --help or -h
  bool versionRequested = false;   ///< --version
  bool standardInput = false;      ///< "-" is the input
  bool standardOutput = false;     ///< "-" is the output
  bool fileList = false;           ///< the file words became a "(filelist)"
};

/// Reads the arguments before anything is printed: the requests and the
/// standard streams. Looks at the host only to tell host paths from options.
ShellWords readShellWords(int argc, char** argv);

/// Puts the host forms into DOS forms: host paths, names with blanks and
/// host names typed exactly become the DOS paths of their entries (a new
/// output under its typed spelling), and more file words than the DOS form
/// has room for become a "(filelist)" and an output directory. A misuse of
/// "-" is a parameter error (usage help, in colour when useColor is set;
/// exit code 255).
void translateShellWords(ShellWords& line, bool useColor);

/// The program's version, as the build gives it.
const char* programVersion();

}  // namespace scrivel
