// The usage help and the character-code table. Both page with the pager
// prompt and end the program with exit code 255.

#include "scrivel/run/help_screens.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "scrivel/console/dos_services.h"
#include "scrivel/console/screen_routines.h"
#include "scrivel/files/path_search.h"
#include "scrivel/platform/console.h"
#include "scrivel/platform/dos_codes.h"
#include "scrivel/platform/program_end.h"
#include "scrivel/platform/unix_streams.h"
#include "scrivel/run/option_table.h"
#include "scrivel/run/unix_messages.h"

namespace scrivel {
namespace {

/// The head of the usage help's first page: the syntax and the file words.
/// The options' lines come from the option table (page breaks are fixed,
/// whatever the screen height).
constexpr std::array<std::string_view, 13> kUsageHead = {
    "  SCRIVEL { filespec | (filelist) | @listfile } ",
    "    { outspec [ /OVERWRITE | /-OVERWRITE | /OVERASK ] | /REPLACE }",
    "    [ /n ] [ /TO CRLF | /TO CR | /TO LF | /TO n ] [ /TEXT | /BINARY ]",
    "    [ /TRIM | /RTRIM | /LTRIM | /-TRIM ] [ /ZAPNULL ] [ /-FIXBS ] ",
    "    [ /-FIXTAB ] [ /EJECT=str ] [ /-EOF ] [ /Frptfile | /-F ] ",
    "    [ /Q | /Qn ] [ /Linitfile | /-L ] [ /MONO ] ",
    "    [ /Iinitfile | /-I ] [ /-ENV ] [ /? ] [ /?HEX ]",
    "where:",
    "  filespec if the name of the input file to be processed; can include wildcards",
    "  (filelist) allows multiple filespecs separated by spaces",
    "  @listfile provides file name that contains a list of files to be processed",
    "  outspec is where the output file resides (can include a path); if the input",
    "    spec covers more than one file, outspec *must* be an existing path",
};

/// The usage help's pages.
constexpr int kUsagePages = 3;

constexpr std::array<std::string_view, 5> kCodeTableIntro = {
    "The following table shows the hexadecimal and decimal codes for all characters",
    "in the IBM character set.  Hexadecimal codes consist of sets of two characters",
    "preceded by &H.  Decimal codes are entered as a three-digit number preceded by",
    "a backslash (\\).  For example, the code for an equal sign can be entered into",
    "this program either by &H3D or \\061.",
};

constexpr std::array<std::string_view, 9> kSpecialCodes = {
    "  Tab                  \\009  &H09", "  Line feed            \\010  &H0A",
    "  Carriage return      \\013  &H0D", "  Page eject           \\012  &H0C",
    "  End of file          \\026  &H1A", "  Escape               \\027  &H1B",
    "  Null                 \\000  &H00", "  Space                \\032  &H20",
    "  Invisible space      \\255  &HFF",
};

/// A terminal smaller than the 80 x 25 screen that the fixed pages and the
/// table's screen rows are made for.
bool smallTerminal() {
  return platform::consoleIsTerminal() &&
         (platform::screenRows() < 25 || platform::screenColumns() < 80);
}

/// Prints the lines of a help screen. On a small terminal the pager prompt
/// comes first whenever a line would not fit above the bottom row, so that
/// nothing scrolls away unread.
struct Pager {
  bool useColor;
  std::string& logoText;

  /// glyphs: control codes show as their glyphs (table rows).
  void line(std::string_view text, bool glyphs = false) {
    if (smallTerminal()) {
      const int columns = platform::screenColumns();
      const int rows = std::max(1, (static_cast<int>(text.size()) + columns - 1) / columns);
      if (platform::cursorRow() + rows > platform::screenRows())
        pausePrompt("-- more --", -1, useColor, logoText);
    }
    if (glyphs) {
      platform::printGlyphLine(text);
    } else {
      platform::printLine(text);
    }
  }

  void lines(std::span<const std::string_view> texts) {
    for (std::string_view text : texts) line(text);
  }

  /// A fixed page break of the usage help; a small terminal pages by its
  /// height instead.
  void usageBreak() {
    if (!smallTerminal()) pausePrompt("-- more --", -1, useColor, logoText);
  }
};

[[noreturn]] void endWithCode(int exitCode) {
  setExitCode(exitCode);
  platform::endProgram();
}

// Box-drawing characters of the code page.
constexpr char kVertical = '\xB3';    // 179
constexpr char kHorizontal = '\xC4';  // 196

/// A border line of the table: left piece, five runs of 13 horizontal lines
/// joined by the middle piece, right piece.
std::string borderLine(char left, char middle, char right) {
  std::string line(1, left);
  for (int column = 0; column < 5; ++column) {
    if (column > 0) line += middle;
    line.append(13, kHorizontal);
  }
  line += right;
  return line;
}

/// One cell of the table: "│ \065 &H41 A " for code 65; a blank cell for
/// codes above 255.
std::string tableCell(int code) {
  std::string cell(1, kVertical);
  if (code > 255) {
    cell.append(13, ' ');
    return cell;
  }
  char digits[40];  // room for any int, though codes here are 0 to 255
  std::snprintf(digits, sizeof digits, " \\%03d &H%02X ", code, code);
  cell += digits;
  cell += static_cast<char>(code);
  cell += ' ';
  return cell;
}

}  // namespace

const char* const kContactLine =
    "Remarks and reports of faults are welcome at the SCRIVEL project's tracker.";

std::string makersNotice(const std::string& logo) {
  std::string notice = "by ";
  if (!logo.empty()) notice += logo + " ";
  notice += "the SCRIVEL project";
  return notice;
}

std::span<const std::string_view> usageHeadLines() {
  return kUsageHead;
}

void showUsageHelp(bool useColor) {
  // The Unix mode shows no pages, only the line printed before it, which
  // says what was wrong.
  if (platform::consoleMuted()) {
    const std::string& reason = platform::lastPrintedLine();
    unixUsageError(reason.empty() ? "the parameters cannot be used as given" : reason);
  }
  showUsageHelpAndEnd(useColor, kExitError);
}

void showUsageHelpAndEnd(bool useColor, int exitCode) {
  // Text that shows the logo in the header; empty when none is shown. The
  // first key at a prompt takes the logo away again.
  std::string logoText;
  loadLogo("EMBLEM.ADD", 1, useColor, logoText);
  Pager pager{useColor, logoText};
  pager.line("SCRIVEL " + makersNotice(logoText) + ".  Command syntax:");
  pager.lines(kUsageHead);
  for (int page = 1; page <= kUsagePages; ++page) {
    if (page > 1) pager.usageBreak();
    pager.lines(optionHelpLines(page));
  }
  pager.line("");
  pager.line(kContactLine);
  endWithCode(exitCode);
}

void showCodeTable(bool useColor) {
  std::string noLogo;
  Pager pager{useColor, noLogo};
  reloadStandardFont();
  pager.lines(kCodeTableIntro);
  pager.line("");
  pausePrompt("--more--  The three-part table follows", -1, useColor, noLogo);

  // On a screen of 80 x 25 the rows go straight into the screen's cells, so
  // that control codes show their glyphs instead of acting. Redirected, or
  // on a smaller terminal, where those rows would be lost or clipped, they
  // are lines of text that show the same glyphs.
  const bool rowsAsText = !platform::consoleIsTerminal() || smallTerminal();
  for (int part = 0; part < 3; ++part) {
    pager.line(borderLine('\xDA', '\xC2', '\xBF'));  // ┌ ┬ ┐
    std::string heading;
    for (int column = 0; column < 5; ++column)
      heading += std::string(1, kVertical) + " dec  hex ch ";
    heading += kVertical;
    pager.line(heading);
    pager.line(borderLine('\xC3', '\xC5', '\xB4'));  // ├ ┼ ┤

    for (int row = 0; row < 20; ++row) {
      std::string line;
      for (int column = 0; column < 5; ++column) line += tableCell(100 * part + 20 * column + row);
      line += kVertical;
      if (rowsAsText) {
        pager.line(line, true);
      } else {
        writeScreenText(line, row + 4, 1, 0, 1);
      }
    }
    if (!rowsAsText) platform::locate(24, 1);
    pausePrompt("--more-- ", -1, useColor, noLogo);
  }

  pager.line("Note:  Special codes:");
  pager.line("");
  pager.lines(kSpecialCodes);
  endWithCode(kExitError);
}

}  // namespace scrivel
