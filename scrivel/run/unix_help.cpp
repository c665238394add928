/*
 * Builds the whole --help page in one string, writes it in a single call and ends the program. The
 * Unix mode comes first: a fixed head, the option table's rows for kUnixHelpPage and a fixed tail.
 * The DOS mode follows with the notice, the usage lines and the table's pages 1 to 3. Option rows
 * come from the table in both halves, so only the wording around them is kept here.
 */
#include "scrivel/run/unix_help.h"

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "scrivel/platform/program_end.h"
#include "scrivel/platform/terminal.h"
#include "scrivel/run/help_screens.h"
#include "scrivel/run/option_table.h"
#include "scrivel/text/cp850.h"

namespace scrivel {
namespace {

// The last entries are option rows, and the table's rows follow with no blank line between, so the
// columns here have to line up with theirs. The array size has to match the entries: one too many
// does not compile, one too few leaves an empty view that prints as a blank line.
constexpr std::array<std::string_view, 24> kUnixHead = {
    "Usage: scrivel --unix IN OUT [options]        convert IN into OUT",
    "       scrivel --unix IN... FOLDER [options]  convert each IN into FOLDER",
    "       scrivel --unix IN... /REPLACE          convert each IN in place",
    "       scrivel --unix - -                     standard input to standard output",
    "",
    "The Unix mode fixes Linux text as Linux tools expect: CR LF, CR CR LF and lone",
    "CR line ends become LF, a UTF-8 byte-order mark at the start is dropped, every",
    "other byte is kept (no table, tabs, trims or backspace fixes unless asked for),",
    "lines of any length pass whole, no line end or end-of-file mark is added.",
    "Binary files (a NUL in the first 32 KB, a UTF-16 or UTF-32 mark) are skipped.",
    "Nothing is printed on success; each problem is one line on standard error",
    "(scrivel: NAME: reason) and the run goes on with the next file. An existing",
    "output is left as it is unless /OVERWRITE is given. A file that needs no",
    "change is left untouched. Exit status: 0 all done, 1 some file skipped or",
    "failed, 2 a usage error.",
    "",
    "  --unix, /UNIX   the Unix mode; later words override its defaults",
    "                  (--unix /TRIM, --unix /TO CRLF); SCRIVEL=--unix makes it",
    "                  the default",
    "  /REPLACE        convert in place, keeping no backup",
    "  --backup        with /REPLACE, keep the old file as NAME.bak",
    "  /OVERWRITE      replace an existing output",
    "  --force         convert binary files too (/BINARY: as binary blocks)",
    "  -v, --verbose   one line per file: scrivel: a.txt: CRLF -> LF, 120 lines",
};

/// After the lines of the table's rows on the page of --help.
constexpr std::array<std::string_view, 7> kUnixTail = {
    "  --              every later word is a file word (scrivel --unix -- -a.txt b)",
    "  --help, -h      this help;  --version  the version",
    "",
    "Without --unix the program runs its DOS mode: CR LF text, upper-case 8.3",
    "names, a screen of status lines, /? for its paged help. Its forms and",
    "options (the options work with --unix too; there, file words are host files):",
    "",
};

/// Each line, ended, onto text.
void appendLines(std::string& text, std::span<const std::string_view> lines) {
  for (std::string_view line : lines) {
    text += line;
    text += '\n';
  }
}

}  // namespace

void showUnixHelp() {
  std::string text;
  appendLines(text, kUnixHead);
  appendLines(text, optionHelpLines(kUnixHelpPage));
  appendLines(text, kUnixTail);
  text += "SCRIVEL " + makersNotice("") + ".  Command syntax:\n";
  for (std::string_view line : usageHeadLines()) {
    text += line;
    text += '\n';
  }
  // These rows go through cp850ToUtf8 one by one; those of kUnixHelpPage above are appended as
  // they come.
  for (int page = 1; page <= 3; ++page) {
    for (std::string_view line : optionHelpLines(page)) {
      text += cp850ToUtf8(line);
      text += '\n';
    }
  }
  text += '\n';
  text += kContactLine;
  text += '\n';
  const bool written = platform::writeStandardOutput(text);
  // A failed write ends with 1 instead of 0, so a script can tell that the help did not get out.
  // The code is recorded first because endProgram takes none and must not return here.
  platform::recordExitCode(written ? 0 : 1);
  platform::endProgram();
}

}  // namespace scrivel
