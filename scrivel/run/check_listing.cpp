/*
 * Builds the text that tells why a file would change from the counts of its contents and the
 * options, without looking at its bytes. changeDescription gathers one part for each cause in a
 * fixed order, with describeLineEnds adding those for line ends, and joins them with commas.
 * Because no bytes are compared, it cannot tell whether the file changes at all; the caller has to
 * know that.
 */
#include "scrivel/run/check_listing.h"

#include <cstdint>
#include <string>
#include <vector>

namespace scrivel {
namespace {

std::string counted(std::uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

/// The line ends of other kinds than the output's.
void describeLineEnds(const TextStatistics& stats, const ConvertOptions& options,
                      std::vector<std::string>& parts) {
  if (options.inRecordLength != 0 || options.outRecordLength != 0) return;
  struct Kind {
    int kind;
    const char* name;
    std::uint64_t count;
  };
  const Kind kinds[] = {{kEolCrLf, "CRLF", stats.crLf},
                        {kEolLf, "LF", stats.lf},
                        {kEolCr, "CR", stats.cr},
                        {kEolCrCrLf, "CR CR LF", stats.crCrLf}};
  for (const Kind& kind : kinds) {
    // With LF output, 3 CRLF and 2 LF lines give just "CRLF line ends (3 lines)".
    if (kind.count == 0 || kind.kind == options.outputEolKind) continue;
    parts.push_back(std::string(kind.name) + " line ends (" + counted(kind.count, "line", "lines") +
                    ")");
  }
}

}  // namespace

std::string changeDescription(const TextStatistics& stats, const ConvertOptions& options) {
  std::vector<std::string> parts;
  const bool wide = options.decodeWideText && stats.byteOrderMark != ByteOrderMark::kNone &&
                    stats.byteOrderMark != ByteOrderMark::kUtf8;
  if (wide && !options.keepWideForm)
    parts.push_back(std::string(byteOrderMarkName(stats.byteOrderMark)) + " text (to UTF-8)");
  // With both options set, a UTF-8 mark is dropped and written again, so nothing is listed.
  if (options.removeByteOrderMark && !options.addByteOrderMark &&
      stats.byteOrderMark == ByteOrderMark::kUtf8)
    parts.emplace_back("byte-order mark");
  if (options.addByteOrderMark && !wide && stats.byteOrderMark != ByteOrderMark::kUtf8)
    parts.emplace_back("no byte-order mark");
  describeLineEnds(stats, options, parts);
  if (options.trimRight && stats.trailingBlankLines > 0)
    parts.push_back("trailing blanks (" + counted(stats.trailingBlankLines, "line", "lines") + ")");
  if (options.fixTabs && stats.tabs > 0)
    parts.push_back("tabs (" + std::to_string(stats.tabs) + ")");
  if (options.fixBackspaces && stats.backspaces > 0)
    parts.push_back("backspaces (" + std::to_string(stats.backspaces) + ")");
  // Under appendEof neither a present nor a missing mark is listed.
  if (stats.endOfFileMark && !options.appendEof) parts.emplace_back("end-of-file mark");
  // An empty file has no last line to end, so it gets no such part.
  if (options.addFinalLineEnd && stats.lines > 0 && !stats.finalLineEnd &&
      options.outRecordLength == 0)
    parts.emplace_back("no final line end");
  // Also keeps parts.front() below from reading an empty list.
  if (parts.empty()) return "other bytes changed";
  std::string text = parts.front();
  for (size_t k = 1; k < parts.size(); ++k) text += ", " + parts[k];
  return text;
}

}  // namespace scrivel
