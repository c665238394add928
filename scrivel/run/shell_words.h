#pragma once
// The command line as a Unix shell hands it over: words that are whole
// (names with blanks in them), wildcards the shell has already expanded,
// host paths, "-" for standard input and output, "--" before file words,
// --help and --version.
// These forms are put into the DOS forms the parameter reader takes; each
// applies only where the DOS reading of the words would fail or reach
// another file, so every DOS form keeps its meaning.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace scrivel {

/// The program's arguments (argv[1] on, UTF-8) as words, read where they
/// stand: a shell-expanded pattern may make megabytes of them.
class ArgumentWords {
 public:
  ArgumentWords() = default;
  ArgumentWords(int argc, char** argv)
      : count_(argc > 1 ? static_cast<size_t>(argc) - 1 : 0), argv_(argv) {}
  size_t size() const { return count_; }
  std::string_view operator[](size_t i) const { return argv_[i + 1]; }

 private:
  size_t count_ = 0;
  char** argv_ = nullptr;
};

struct ShellWords {
  ArgumentWords typed;             ///< the arguments as typed
  std::vector<std::string> words;  ///< the words in DOS forms, once translated
  bool helpRequested = false;      ///< --help or -h
  bool versionRequested = false;   ///< --version
  bool standardInput = false;      ///< "-" is the input
  bool standardOutput = false;     ///< "-" is the output
  bool fileList = false;           ///< the file words became a "(filelist)"
  /// Words (code page 850) that name files exactly as the shell spelled
  /// them: taken as they stand, with no %NAME% reference resolved in them.
  std::vector<std::string> keptWords;
  /// The places among the arguments (argv) of the file words, in order:
  /// their text as typed (UTF-8) stays in argv and is not copied.
  std::vector<int> typedFileArguments;
};

/// The file words as typed (UTF-8), in order, before any translation.
std::vector<std::string> typedFilesOf(const ShellWords& line, char** argv);

/// Reads the arguments before anything is printed: the requests and the
/// standard streams. Looks at the host only to tell host paths from options.
ShellWords readShellWords(int argc, char** argv);

/// Puts the host forms into DOS forms: host paths, names with blanks and
/// host names typed exactly become the DOS paths of their entries (a new
/// output under its typed spelling), and more file words than the DOS form
/// has room for become a "(filelist)" and an output directory. Among those
/// many words, one that names an existing host entry is that entry as
/// spelled, never an option, a list or a reference. "--" ends the options:
/// every later word is a file word. A misuse of "-" is a parameter error
/// (usage help, in colour when useColor is set; exit code 255).
void translateShellWords(ShellWords& line, bool useColor);

/// The program's version, as the build gives it.
const char* programVersion();

}  // namespace scrivel
