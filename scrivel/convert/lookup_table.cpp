// The character lookup table: loaded once per run from the lookup
// statements "inchar = outstr" of a lookup file's section, or the
// system-defined default table, then adjusted for tabs, backspaces and
// the page-eject replacement.

#include "scrivel/convert/lookup_table.h"

#include <cstddef>
#include <string>

#include "scrivel/files/file_services.h"
#include "scrivel/platform/console.h"
#include "scrivel/platform/dos_file.h"
#include "scrivel/text/code_notation.h"
#include "scrivel/text/formatted_line.h"

namespace scrivel {

namespace {

// The statements are read through the same file number as the text to convert, so loadLookupTable
// must run while no input is open; it closes the file again before it returns.
constexpr int kLookupFile = platform::kInputFile;
constexpr size_t kMaxMultiEntries = 256;
constexpr char kFormFeed = 12;
const char* const kTooManyMessage =
    "Character lookup table has room for 256 multi-character entries only.";

// There is no range check: code must be 0 to 255 and charMap must already hold 256 bytes.
void setEntry(LookupTable& table, int code, char value) {
  table.charMap[static_cast<size_t>(code)] = value;
}

// Both ends are included, so 180 to 185 sets six entries.
void setRange(LookupTable& table, int from, int to, char value) {
  for (int c = from; c <= to; ++c) setEntry(table, c, value);
}

// Only the blank counts here; a tab at either end stays part of the text.
std::string trimBlanks(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

std::string trimTrailingBlanks(const std::string& text) {
  const size_t last = text.find_last_not_of(' ');
  return last == std::string::npos ? std::string{} : text.substr(0, last + 1);
}

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  // Only the letters a to z are folded; bytes above 127 must match exactly.
  auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
  for (size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

/// Decodes one side of a statement; false (with the messages printed) when
/// it holds a decimal code that names no character.
bool decodeSide(const std::string& text, const std::string& line, std::string& decoded) {
  std::string badCode;
  if (decodeCodesChecked(text, decoded, badCode)) return true;
  platform::printLine();  // ends the "Using" line
  platform::printLine("ERROR in " + line);
  platform::printLine("Character code " + badCode +
                      " names no character: decimal codes run from \\000 to \\255.");
  return false;
}

/// One statement of the section (its comment not yet cut off) into the
/// table; false after an error message.
bool takeStatement(std::string line, LookupTable& table, long long& oneByte) {
  const size_t comment = line.find("/*");
  if (comment != std::string::npos) line = trimTrailingBlanks(line.substr(0, comment));

  // The first equals sign splits the statement. One in outstr stays part of the value, while an
  // equals sign as inchar has to be written as a code, as in "\061 = -".
  const size_t equals = line.find('=');
  if (equals == std::string::npos) {
    platform::printLine();  // ends the "Using" line
    platform::printLine("ERROR in " + line);
    platform::printLine("Missing assignment statement in character lookup table:  inchar = outstr");
    return false;
  }
  std::string inchar;
  std::string outstr;
  if (!decodeSide(trimTrailingBlanks(line.substr(0, equals)), line, inchar)) return false;
  // The length is checked after decoding: "&H65" is one byte and passes, "&H4142" becomes "AB" and
  // is refused. An empty left side is refused too.
  if (inchar.size() != 1) {
    platform::printLine();
    platform::printLine("ERROR in " + inchar);
    platform::printLine("Character lookup table inchar must be one character only.");
    return false;
  }
  // Nothing but blanks after the equals sign gives an empty outstr, which becomes a
  // multi-character entry that deletes the byte.
  const size_t valueStart = line.find_first_not_of(' ', equals + 1);
  const std::string value =
      valueStart == std::string::npos ? std::string{} : line.substr(valueStart);
  if (!decodeSide(value, line, outstr)) return false;

  if (outstr.size() == 1) {
    // Without the cast a byte from 128 up could turn negative as a char and index far outside the
    // map.
    table.charMap[static_cast<unsigned char>(inchar[0])] = outstr[0];
    // This counts statements, not distinct keys: "a = b" followed by "a = c" adds two, and the
    // later one wins.
    ++oneByte;
    return true;
  }
  if (table.multiKeys.size() >= kMaxMultiEntries) {
    platform::printLine();
    platform::printLine("ERROR in " + line);
    platform::printLine(kTooManyMessage);
    return false;
  }
  // Key and value are added together, because position k in multiKeys belongs to multiValues[k]. A
  // repeated key is not merged; it takes up another of the 256 places.
  table.multiKeys += inchar;
  table.multiValues.push_back(outstr);
  return true;
}

/// Reads the statements of the section; false after an error message.
bool readStatements(const std::string& sectionName, LookupTable& table, long long& lines,
                    long long& oneByte) {
  bool inSection = true;  // lines before the first header count as in the section
  std::string raw;
  while (platform::readLine(kLookupFile, raw)) {
    // Counted before anything is skipped, so the number printed includes blank lines, comments,
    // headers and the lines of other sections.
    ++lines;
    const std::string line = trimBlanks(raw);
    if (line.empty()) continue;
    const char first = line[0];
    // Comments and parameter lines such as "/TRIM" may stand among the statements. A key that is
    // one of these characters must therefore be written as a code.
    if (first == ':' || first == ';' || first == '\'' || first == '/') continue;
    if (first == '[') {
      // Each header decides anew, so a section may be left and taken up again further down. The
      // whole line is compared, brackets included.
      inSection = equalsIgnoringCase(line, sectionName);
      continue;
    }
    if (inSection && !takeStatement(line, table, oneByte)) return false;
  }
  return true;
}

}  // namespace

void buildDefaultTable(LookupTable& table) {
  // Blank is the starting value and must be set first: codes named by no line below, such as 0 to
  // 6 or 126 to 175, keep it.
  table.charMap.assign(256, ' ');
  for (int c = 32; c <= 125; ++c) setEntry(table, c, static_cast<char>(c));
  for (int c : {7, 248, 249, 250, 254}) setEntry(table, c, '*');
  setEntry(table, 24, '+');
  setEntry(table, 25, 'V');
  setEntry(table, 26, '>');
  setEntry(table, 27, '<');
  setEntry(table, 176, '.');
  setEntry(table, 177, 'x');
  setEntry(table, 178, 'X');
  setEntry(table, 179, '|');
  setEntry(table, 186, '|');
  setRange(table, 180, 185, '+');
  setRange(table, 187, 195, '+');
  setRange(table, 197, 204, '+');
  setRange(table, 206, 218, '+');
  setEntry(table, 196, '-');
  setEntry(table, 205, '-');
  setEntry(table, 219, 'X');
  setRange(table, 220, 223, 'x');
}

bool loadLookupTable(LookupTable& table, const std::string& lookupFile,
                     const std::string& sectionName, const LookupOptions& s) {
  table.multiKeys.clear();
  table.multiValues.clear();
  table.charMap.resize(256);
  // Each byte starts as itself, so a lookup file changes only the bytes its statements name.
  for (int c = 0; c < 256; ++c) setEntry(table, c, static_cast<char>(c));

  const std::string& source = lookupFile;
  if (source.empty()) {
    if (s.defaultTable) buildDefaultTable(table);
  } else {
    if (!fileExists(source)) {
      platform::printLine("Could not find alternative lookup file: " + source);
      return false;
    }
    platform::print(timeOfDay() + ": Using " + source + "...");
    platform::openForInput(kLookupFile, source);
    long long lines = 0;
    long long oneByte = 0;
    const bool read = readStatements(sectionName, table, lines, oneByte);
    // Closed before the result is looked at, so that a failed load also leaves the file number
    // free.
    platform::closeFile(kLookupFile);
    if (!read) return false;
    const long long lookups = oneByte + static_cast<long long>(table.multiKeys.size());
    platform::printLine(numberItem(lines) + "statements," + numberItem(lookups) + "lookups");
    // A file with statements replaces the default table altogether; one without them, holding only
    // parameter lines for example, falls back to it. Tabs and backspaces are then kept whatever
    // the options say, unlike in a run with no lookup file.
    if (lookups == 0 && s.defaultTable) {
      platform::printLine(timeOfDay() + ": Using system-defined default lookup table");
      buildDefaultTable(table);
      setEntry(table, 8, 8);
      setEntry(table, 9, 9);
    }
  }

  // Backspaces and tabs reach the line transforms unchanged when they are resolved there.
  if (s.fixBackspaces) setEntry(table, 8, 8);
  // Runs after the statements, so it also overrides a one-byte statement for the tab.
  if (s.fixTabs) setEntry(table, 9, 9);

  if (s.ejectReplacement) {
    const std::string& replacement = *s.ejectReplacement;
    if (replacement.size() == 1) {
      setEntry(table, 12, replacement[0]);
    } else {
      // An empty or longer replacement cannot stand in charMap, so the byte maps to itself there
      // and the replacement becomes a multi-character entry.
      setEntry(table, 12, 12);
      const size_t k = table.multiKeys.find(kFormFeed);
      if (k != std::string::npos) {
        // An entry already there is overwritten in place and needs no room, which is why the limit
        // is checked only after the search.
        table.multiValues[k] = replacement;
      } else if (table.multiKeys.size() >= kMaxMultiEntries) {
        platform::printLine(std::string(kTooManyMessage) +
                            "  The /EJECT replacement would be one more.");
        return false;
      } else {
        table.multiKeys += kFormFeed;
        table.multiValues.push_back(replacement);
      }
    }
  }
  // Must come after the page-eject step, which may still change the entries. A load that fails
  // returns earlier and leaves folded as it was.
  foldMultiLookups(table);
  return true;
}

void foldMultiLookups(LookupTable& table) {
  table.folded = MultiLookup(table.multiKeys, table.multiValues);
}

}  // namespace scrivel
