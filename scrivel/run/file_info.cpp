/*
 * Formats one file's statistics as a tab-separated row or a JSON object; it reads and writes no
 * file itself. Header, row and object all walk countsOf, so the counts keep one order everywhere.
 * The fields after the counts are spelled out separately in infoTableHeader, infoTableLine and
 * infoJsonLine, and a change to one must be made in all three.
 */
#include "scrivel/run/file_info.h"

#include <array>
#include <cstdint>
#include <string>

namespace scrivel {
namespace {

const char* yesNo(bool value) {
  return value ? "yes" : "no";
}

const char* trueFalse(bool value) {
  return value ? "true" : "false";
}

/// A name in a table cell: tab, line ends and the backslash written as
/// escapes, so that every file stays one line of its columns.
std::string tableCell(std::string_view name) {
  std::string cell;
  for (const char c : name) {
    switch (c) {
      case '\t':
        cell += "\\t";
        break;
      case '\n':
        cell += "\\n";
        break;
      case '\r':
        cell += "\\r";
        break;
      // Doubled so that a name holding a backslash and a "t" stays distinct from one holding a
      // tab.
      case '\\':
        cell += "\\\\";
        break;
      default:
        cell += c;
    }
  }
  return cell;
}

/// The counts of a file, in the order of the columns and the JSON keys.
struct Count {
  const char* key;
  std::uint64_t value;
};

// The array size must match the list: a larger size would leave entries with a null key, which the
// callers append as text.
std::array<Count, 10> countsOf(const FileStatistics& stats) {
  const TextStatistics& t = stats.text;
  return {{{"bytes", t.bytes},
           {"lines", t.lines},
           {"crlf", t.crLf},
           {"lf", t.lf},
           {"cr", t.cr},
           {"crcrlf", t.crCrLf},
           {"trailing_blanks", t.trailingBlankLines},
           {"tabs", t.tabs},
           {"backspaces", t.backspaces},
           {"high_bytes", t.highBytes}}};
}

/// A code below 256 as a JSON escape.
std::string unicodeEscape(unsigned char code) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string escape = "\\u00";
  escape += kHex[code >> 4U];
  escape += kHex[code & 0xFU];
  return escape;
}

}  // namespace

std::string infoTableHeader() {
  std::string line = "name";
  for (const Count& count : countsOf({})) line += std::string("\t") + count.key;
  return line + "\tutf8\tbom\tfinal_eol\teof_mark\tbinary\n";
}

std::string infoTableLine(std::string_view name, const FileStatistics& stats) {
  std::string line = tableCell(name);
  for (const Count& count : countsOf(stats)) line += "\t" + std::to_string(count.value);
  const TextStatistics& t = stats.text;
  line += std::string("\t") + yesNo(t.validUtf8) + "\t" +
          std::string(byteOrderMarkName(t.byteOrderMark)) + "\t" + yesNo(t.finalLineEnd) + "\t" +
          yesNo(t.endOfFileMark) + "\t" + yesNo(stats.binary);
  return line + "\n";
}

std::string jsonString(std::string_view name) {
  const bool utf8 = scanText(name).validUtf8;
  std::string text = "\"";
  for (const char c : name) {
    // Where char is signed, bytes from 0x80 up would otherwise compare as negative and pass for
    // control codes.
    const auto code = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      text += '\\';
      text += c;
    } else if (c == '\n') {
      text += "\\n";
    } else if (c == '\t') {
      text += "\\t";
    } else if (code < 0x20 || (code >= 0x80 && !utf8)) {
      text += unicodeEscape(code);
    } else {
      text += c;
    }
  }
  return text + "\"";
}

std::string infoJsonLine(std::string_view name, const FileStatistics& stats) {
  std::string line = "{\"name\":" + jsonString(name);
  for (const Count& count : countsOf(stats))
    line += std::string(",\"") + count.key + "\":" + std::to_string(count.value);
  const TextStatistics& t = stats.text;
  // The mark's name goes in unescaped, so it must hold no quote, backslash or control code.
  line += std::string(",\"utf8\":") + trueFalse(t.validUtf8) + ",\"bom\":\"" +
          std::string(byteOrderMarkName(t.byteOrderMark)) +
          "\",\"final_eol\":" + trueFalse(t.finalLineEnd) +
          ",\"eof_mark\":" + trueFalse(t.endOfFileMark) + ",\"binary\":" + trueFalse(stats.binary);
  return line + "}\n";
}

}  // namespace scrivel
