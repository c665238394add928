// The line transforms: every piece of every file passes processLine once.
// The work text and the output record live in buffers that are reused from
// piece to piece, and each piece costs one write to the output.

#include "scrivel/convert/line_transforms.h"

#include <cstddef>
#include <cstring>
#include <string>

#include "scrivel/convert/file_run_state.h"
#include "scrivel/convert/formatted_line.h"
#include "scrivel/convert/lookup_table.h"
#include "scrivel/platform/console.h"
#include "scrivel/platform/dos_file.h"
#include "scrivel/run/run_settings.h"

namespace scrivel {

namespace {

constexpr int kOutputFile = 2;
constexpr int kReportFile = 3;
constexpr char kTab = 9;
constexpr char kBackspace = 8;

/// Replaces every byte key of text by replacement, scanning left to right
/// and going on after each inserted text (which is never scanned again for
/// the same key).
void replaceByte(std::string& text, char key, const std::string& replacement) {
  size_t at = text.find(key);
  while (at != std::string::npos) {
    text.replace(at, 1, replacement);
    at = text.find(key, at + replacement.size());
  }
}

/// Length of text without its trailing blanks.
size_t lengthWithoutTrailingBlanks(const std::string& text) {
  size_t n = text.size();
  while (n > 0 && text[n - 1] == ' ') --n;
  return n;
}

bool contains(const std::string& text, char c) {
  return !text.empty() && std::memchr(text.data(), c, text.size()) != nullptr;
}

}  // namespace

std::string fixTabsAndBackspaces(const std::string& text, int& tabCount, int& backspaceCount) {
  std::string work;
  if (tabCount >= 0 && contains(text, kTab)) {
    // Tab stops every 8 columns: the text after a tab starts in column 8m + 1.
    work.reserve(text.size() + 16);
    for (char c : text) {
      if (c == kTab) {
        ++tabCount;
        work.append(8 - work.size() % 8, ' ');
      } else {
        work += c;
      }
    }
  } else {
    work = text;
  }

  if (backspaceCount < 0) return work;
  size_t first = work.find(kBackspace);
  if (first == std::string::npos) return work;
  // A backspace in column 1 has nothing before it: it goes (once, at the start).
  if (first == 0) {
    work.erase(0, 1);
    first = work.find(kBackspace);
    if (first == std::string::npos || first == 0) return work;
  }
  // Each backspace is resolved against the text before it, which holds no
  // backspace; done as a stack, so each byte is moved once.
  std::string out(work, 0, first);
  size_t i = first;
  while (i < work.size()) {
    const char c = work[i];
    if (c != kBackspace) {
      out += c;
      ++i;
      continue;
    }
    if (out.empty()) {
      // The first backspace now stands in column 1: it and every later one stay.
      out.append(work, i, std::string::npos);
      break;
    }
    ++backspaceCount;
    if (out.back() == ' ') {
      out.pop_back();  // blank, backspace: both go
      ++i;
    } else if (i + 1 < work.size() && work[i + 1] == '_') {
      i += 2;  // an underlined character keeps the character
    } else {
      out.pop_back();  // the byte after the backspace takes the place of the one before
      ++i;
    }
  }
  return out;
}

void processLine(const std::string& piece) {
  static std::string work;
  static std::string record;
  const RunSettings& s = settings();
  const LookupTable& table = lookupTable();
  FileRunState& run = fileRun();

  run.linesProcessed += 1;

  // The one-for-one table.
  work.resize(piece.size());
  {
    const auto* map = reinterpret_cast<const unsigned char*>(table.charMap.data());
    const auto* in = reinterpret_cast<const unsigned char*>(piece.data());
    char* out = work.data();
    const size_t n = piece.size();
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>(map[in[i]]);
  }

  // Tabs and backspaces.
  if ((s.fixTabs && contains(work, kTab)) || (s.fixBackspaces && contains(work, kBackspace))) {
    int tabCount = s.fixTabs ? 0 : -1;
    int backspaceCount = s.fixBackspaces ? 0 : -1;
    work = fixTabsAndBackspaces(work, tabCount, backspaceCount);
  }

  // Multi-character lookups, in the order of their keys.
  for (size_t k = 0; k < table.multiKeys.size() && k < table.multiValues.size(); ++k) {
    const char key = table.multiKeys[k];
    if (contains(work, key)) replaceByte(work, key, table.multiValues[k]);
  }

  if (s.trimRight) work.resize(lengthWithoutTrailingBlanks(work));
  if (s.trimLeft) {
    const size_t lead = work.find_first_not_of(' ');
    work.erase(0, lead == std::string::npos ? work.size() : lead);
  }

  // Removing trailing blanks alone is no change.
  const size_t pieceLength = lengthWithoutTrailingBlanks(piece);
  const bool changed =
      work.size() != pieceLength || std::memcmp(work.data(), piece.data(), pieceLength) != 0;
  if (changed) {
    run.changedLines += 1;
    if (!s.reportFile.empty()) {
      record.assign(piece);
      record += "\r\n";
      platform::writeBytes(kReportFile, record);
    }
  }

  if (s.zapBlankLines && pieceLength == 0) {
    run.zappedLines += 1;
  } else if (s.outRecordLength == 0) {
    record.assign(work);
    record += s.outputEol;
    platform::writeBytes(kOutputFile, record);
  } else if (s.outRecordLength > 0) {
    const size_t n = static_cast<size_t>(s.outRecordLength);
    record.assign(work, 0, n);
    if (record.size() < n) record.append(s.outPadding, 0, n - record.size());
    record.resize(n, ' ');
    record += s.outputEol;
    platform::writeBytes(kOutputFile, record);
  } else {
    platform::writeBytes(kOutputFile, work);
  }

  // The periodic status line only rewrites the screen, so it is built only
  // when there is a screen to show it on.
  if (!s.statusQuiet && s.statusInterval > 0 && run.linesProcessed % s.statusInterval == 0 &&
      platform::consoleIsTerminal()) {
    std::vector<FormatItem> items{timeOfDay(), static_cast<double>(run.linesProcessed),
                                  static_cast<double>(run.changedLines)};
    if (s.zapBlankLines) items.emplace_back(static_cast<double>(run.zappedLines));
    platform::locate(run.statusRow, 1);
    platform::printInPlace(formatLine(run.statusFormat, items));
  }
}

}  // namespace scrivel
