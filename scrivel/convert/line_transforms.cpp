// The line transforms: every piece of every file passes them once. The
// work text and the output record live in buffers that are reused from
// piece to piece, and each piece costs one write to the output.

#include "scrivel/convert/line_transforms.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "scrivel/convert/conversion_run.h"
#include "scrivel/convert/progress_display.h"
#include "scrivel/convert/reader_steps.h"
#include "scrivel/convert/wide_text.h"
#include "scrivel/platform/dos_file.h"
#include "scrivel/text/unicode_forms.h"

namespace scrivel {

namespace {

constexpr char kTab = 9;
constexpr char kBackspace = 8;
constexpr char kBlank = ' ';
constexpr char kEofChar = 26;
/// Bytes of a line kept for its report copy when it is converted in parts.
constexpr size_t kReportHold = size_t{64} * 1024;

/// Length of the first n bytes of text without what the right trim takes
/// off their end: blanks, and tabs as well when tabsToo. The one trim of a
/// line's end, for every way a line goes.
size_t lengthWithoutTrailingSpace(const char* text, size_t n, bool tabsToo) {
  while (n > 0 && (text[n - 1] == kBlank || (tabsToo && text[n - 1] == kTab))) --n;
  return n;
}
/// Length of text without its trailing blanks (what the change test and
/// the blank-line test count, whatever the trim takes).
size_t lengthWithoutTrailingBlanks(const char* text, size_t n) {
  return lengthWithoutTrailingSpace(text, n, false);
}
size_t lengthWithoutTrailingBlanks(std::string_view text) {
  return lengthWithoutTrailingBlanks(text.data(), text.size());
}

/// Length of result as the right trim leaves it, where pieceLength is that
/// of piece without its trailing blanks: an untransformed piece is its own
/// result, counted once.
size_t trimmedResultLength(std::string_view result, std::string_view piece, size_t pieceLength,
                           bool tabsToo) {
  const size_t n = result.data() == piece.data() ? pieceLength : result.size();
  return lengthWithoutTrailingSpace(result.data(), n, tabsToo);
}

/// True when a line's result (trimmed as the options say) is a change of
/// the piece it came from, whose length without trailing blanks is
/// pieceLength: removing trailing blanks alone is no change. A result that
/// is no copy is the piece itself; one that is is compared from same on,
/// where it may first differ.
bool lineChanged(std::string_view result, std::string_view piece, size_t pieceLength, size_t same) {
  return result.size() != pieceLength ||
         (result.data() != piece.data() &&
          std::memcmp(result.data() + same, piece.data() + same, pieceLength - same) != 0);
}

bool contains(std::string_view text, char c) {
  return text.find(c) != std::string_view::npos;
}

/// Tabs expanded to the stops every 8 columns (the text after a tab starts
/// in column 8m + 1), counting from column on.
std::string expandTabs(const std::string& text, int& tabCount, size_t column) {
  if (tabCount < 0 || !contains(text, kTab)) return text;
  std::string work;
  work.reserve(text.size() + 32);
  size_t from = 0;
  for (size_t tab = text.find(kTab); tab != std::string::npos; tab = text.find(kTab, from)) {
    ++tabCount;
    work.append(text, from, tab - from);
    work.append(8 - (column + work.size()) % 8, kBlank);
    from = tab + 1;
  }
  work.append(text, from, std::string::npos);
  return work;
}

/// Each backspace resolved against the text before it, which holds no
/// backspace; done as a stack, so each byte is moved once.
std::string resolveBackspaces(std::string work, int& backspaceCount) {
  if (backspaceCount < 0) return work;
  size_t first = work.find(kBackspace);
  if (first == std::string::npos) return work;
  // A backspace in column 1 has nothing before it: it goes (once, at the start).
  if (first == 0) {
    work.erase(0, 1);
    first = work.find(kBackspace);
    if (first == std::string::npos || first == 0) return work;
  }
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
    if (out.back() == kBlank) {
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

/// The one-pass transform of a piece whose first flagged byte is at
/// firstFlagged: clean runs are copied whole, table entries and tab
/// expansions are done at the flagged bytes. Writes into out (room for
/// eight bytes per byte of piece plus 32) and gives the length; false when
/// a byte needs the full transforms (backspaces, multi-character lookups).
bool transformInOnePass(std::string_view piece, size_t firstFlagged, const LinePlan& plan,
                        const std::string& charMap, size_t column, char* out, size_t& length) {
  const auto* map = reinterpret_cast<const unsigned char*>(charMap.data());
  const size_t n = piece.size();
  char* o = out;
  size_t i = 0;
  while (i < n) {
    const size_t clean = i == 0 ? firstFlagged : plan.marks.firstIn(piece.substr(i));
    std::memcpy(o, piece.data() + i, clean);
    o += clean;
    i += clean;
    if (i == n) break;
    // The flagged byte and the marked ones right after it (a frame, a word
    // of accented letters), byte by byte before the next scan.
    do {
      const auto c = static_cast<unsigned char>(piece[i]);
      const uint8_t action = plan.action[c];
      if (action == kKeep) {
        *o++ = static_cast<char>(c);
      } else if (action == kTranslate) {
        *o++ = static_cast<char>(map[c]);
      } else if (action == kExpandTab) {
        const size_t blanks = 8 - (column + static_cast<size_t>(o - out)) % 8;
        std::memset(o, kBlank, blanks);
        o += blanks;
      } else {
        return false;
      }
      ++i;
    } while (i < n && plan.marks.marked(static_cast<unsigned char>(piece[i])));
  }
  length = static_cast<size_t>(o - out);
  return true;
}

/// What a piece became.
struct Transformed {
  std::string_view text;
  size_t tabLength = 0;  ///< bytes of the piece as tabs made them (for the next tab column)
  bool fits = true;      ///< false: the lookups would make it too long
  size_t sameUpTo = 0;   ///< the text's first bytes that are the piece's own
};

/// The full transforms: the one-for-one table, tabs and backspaces, then
/// every multi-character lookup in the order of its key, folded into one pass.
Transformed transformFully(ConversionRun& conversion, std::string_view piece, size_t column) {
  const ConvertOptions& s = conversion.options;
  LookupTable& table = conversion.lookup;
  std::string& work = conversion.lines.work;
  const auto* map = reinterpret_cast<const unsigned char*>(table.charMap.data());
  work.resize(piece.size());
  for (size_t i = 0; i < piece.size(); ++i)
    work[i] = static_cast<char>(map[static_cast<unsigned char>(piece[i])]);
  Transformed result;
  int tabCount = s.fixTabs ? 0 : -1;
  int backspaceCount = s.fixBackspaces ? 0 : -1;
  work = expandTabs(work, tabCount, column);
  result.tabLength = work.size();
  work = resolveBackspaces(std::move(work), backspaceCount);
  if (!table.folded.foldedFrom(table.multiKeys, table.multiValues)) foldMultiLookups(table);
  if (table.folded.changesAny()) {
    std::string& expanded = conversion.lines.expanded;
    if (!table.folded.apply(work, expanded)) {
      result.fits = false;
      return result;
    }
    work.swap(expanded);
  }
  result.text = work;
  return result;
}

/// The text the piece becomes. A piece without a byte that needs work
/// (most lines of most files) is that text itself and is not copied; most
/// others take one pass.
Transformed transformPiece(ConversionRun& conversion, std::string_view piece, size_t column,
                           size_t firstWork) {
  const LinePlan& plan = conversion.lines.plan;
  // A byte the caller's scan flagged need not be marked: it is scanned for
  // again from there.
  size_t firstFlagged = firstWork;
  if (firstFlagged == kScanForWork) {
    firstFlagged = plan.marks.firstIn(piece);
  } else if (firstFlagged < piece.size()) {
    firstFlagged += plan.marks.firstIn(piece.substr(firstFlagged));
  }
  if (firstFlagged == piece.size()) return {piece, piece.size(), true, piece.size()};
  std::vector<char>& onePass = conversion.lines.onePass;
  if (onePass.size() < piece.size() * 8 + 32) onePass.resize(piece.size() * 8 + 32);
  size_t length = 0;
  if (transformInOnePass(piece, firstFlagged, plan, conversion.lookup.charMap, column,
                         onePass.data(), length))
    return {std::string_view(onePass.data(), length), length, true, firstFlagged};
  return transformFully(conversion, piece, column);
}

/// Takes a UTF-8 byte-order mark off the start of the file's first piece
/// when the options drop it; true when it did. firstWork follows the bytes
/// it indexes (a mark byte flagged: the rest is scanned again).
bool removeByteOrderMark(const ConversionRun& conversion, std::string_view& piece,
                         size_t& firstWork) {
  if (!conversion.options.removeByteOrderMark || conversion.file.linesProcessed != 0 ||
      conversion.lines.line.open || !piece.starts_with(kUtf8Mark))
    return false;
  piece.remove_prefix(kUtf8Mark.size());
  if (firstWork != kScanForWork)
    firstWork = firstWork > kUtf8Mark.size() ? firstWork - kUtf8Mark.size() : 0;
  return true;
}

/// The line end the line being written gets: the output's, or none for a
/// last line that had none when the options leave it so.
std::string_view outputLineEnd(const ConversionRun& conversion) {
  const ConvertOptions& s = conversion.options;
  const std::string_view lineEnd = s.outputEol;
  // Empty, yet pointing into the string: no null pointer reaches a copy.
  if (conversion.lines.lineEndMissing && !s.addFinalLineEnd) return lineEnd.substr(0, 0);
  return lineEnd;
}

/// Output bytes, to the output file or the text that holds them.
void emitOutput(ConversionRun& conversion, std::string_view text) {
  if (std::string* held = conversion.lines.heldOutput; held != nullptr) {
    held->append(text);
  } else if (WideOutput* wide = conversion.lines.wideOutput; wide != nullptr) {
    wide->write(text);
  } else {
    platform::writeBytes(platform::kOutputFile, text);
  }
}

/// A line and its line end, as one emitOutput of both joined.
void emitOutput(ConversionRun& conversion, std::string_view text, std::string_view lineEnd) {
  if (std::string* held = conversion.lines.heldOutput; held != nullptr) {
    held->append(text).append(lineEnd);
  } else if (WideOutput* wide = conversion.lines.wideOutput; wide != nullptr) {
    wide->write(text);
    wide->write(lineEnd);
  } else {
    platform::writeBytes(platform::kOutputFile, text, lineEnd);
  }
}

/// The line's output record: the text and its line end, a fixed record of
/// it padded, or (binary blocks) the text alone; before: bytes of the
/// record written already (by the parts of a long line). Every line taken
/// as a piece gets its line end here; a run of held lines copies the
/// output's line end after each of its lines itself (convertHeldLine), as
/// all of them have one and none is a record.
void writeRecord(ConversionRun& conversion, std::string_view text, size_t before = 0) {
  const ConvertOptions& s = conversion.options;
  std::string& record = conversion.lines.record;
  const std::string_view lineEnd = outputLineEnd(conversion);
  if (s.outRecordLength == 0 && text.empty()) {
    if (!lineEnd.empty()) emitOutput(conversion, lineEnd);
  } else if (s.outRecordLength == 0 && lineEnd.empty()) {
    emitOutput(conversion, text);
  } else if (s.outRecordLength == 0) {
    emitOutput(conversion, text, lineEnd);
  } else if (s.outRecordLength > 0) {
    const size_t n = static_cast<size_t>(s.outRecordLength) -
                     std::min(before, static_cast<size_t>(s.outRecordLength));
    record.assign(text.substr(0, n));
    if (record.size() < n) record.append(s.outPadding, 0, n - record.size());
    record.resize(n, kBlank);
    record += lineEnd;
    emitOutput(conversion, record);
  } else {
    emitOutput(conversion, text);
  }
}

/// The copy of a changed line in the report, as it was read.
void reportLine(ConversionRun& conversion, std::string_view original) {
  std::string& record = conversion.lines.record;
  record.assign(original);
  record += "\r\n";
  platform::writeBytes(platform::kReportFile, record);
}

/// Writes text of a line converted in parts: a fixed record takes only
/// what fits.
void writePartText(ConversionRun& conversion, std::string_view text) {
  const int recordLength = conversion.options.outRecordLength;
  LineState& line = conversion.lines.line;
  if (recordLength > 0) {
    const size_t room = static_cast<size_t>(recordLength) -
                        std::min(line.written, static_cast<size_t>(recordLength));
    text = text.substr(0, room);
  }
  if (!text.empty()) emitOutput(conversion, text);
  line.written += text.size();
}

/// The trims of a part's text, with what the parts before it left.
void writeTrimmedPart(ConversionRun& conversion, std::string_view text) {
  const ConvertOptions& s = conversion.options;
  LineState& line = conversion.lines.line;
  if (s.trimLeft && line.leading) {
    const size_t lead = text.find_first_not_of(kBlank);
    line.leadDropped = line.leadDropped || lead > 0;
    text.remove_prefix(lead == std::string_view::npos ? text.size() : lead);
    if (!text.empty()) line.leading = false;
  }
  if (!s.trimRight) {
    writePartText(conversion, text);
    return;
  }
  const size_t kept = lengthWithoutTrailingSpace(text.data(), text.size(), s.trimTabsToo);
  if (kept == 0) {
    line.heldSpace.append(text);
    return;
  }
  // What was held back is inside the line after all.
  writePartText(conversion, line.heldSpace);
  writePartText(conversion, text.substr(0, kept));
  line.heldSpace.assign(text.substr(kept));
}

/// The end of a line converted in parts: counted, reported and ended.
void endPartLine(ConversionRun& conversion) {
  const ConvertOptions& s = conversion.options;
  LineState& line = conversion.lines.line;
  FileRunState& run = conversion.file;
  run.linesProcessed += 1;
  const bool changed = line.changed || (s.trimLeft && line.leadDropped && !line.leading) ||
                       (!s.trimRight && line.trailingInput && !(s.trimLeft && line.leading));
  if (changed) {
    run.changedLines += 1;
    if (!s.reportFile.empty()) reportLine(conversion, line.original);
  }
  if (s.zapBlankLines && line.allBlank && line.written == 0) {
    run.zappedLines += 1;
  } else {
    writeRecord(conversion, {}, line.written);
  }
  line = LineState{};
  showStatusIfDue(conversion);
}

/// Room at the end of the output for a run of lines: the output file's
/// buffer, or the end of the held text.
struct OutputRoom {
  char* begin = nullptr;
  char* end = nullptr;
};

OutputRoom takeOutputRoom(ConversionRun& conversion, size_t wanted) {
  if (std::string* held = conversion.lines.heldOutput; held != nullptr) {
    const size_t before = held->size();
    held->resize(before + wanted);
    return {held->data() + before, held->data() + before + wanted};
  }
  size_t available = 0;
  char* room = platform::outputRoom(platform::kOutputFile, wanted, available);
  if (room == nullptr) return {};
  return {room, room + available};
}

/// The first used bytes of room are output; the rest is given back.
void commitOutputRoom(ConversionRun& conversion, const OutputRoom& room, size_t used) {
  if (std::string* held = conversion.lines.heldOutput; held != nullptr) {
    held->resize(held->size() - static_cast<size_t>(room.end - room.begin) + used);
  } else {
    platform::commitOutput(platform::kOutputFile, used);
  }
}

/// True when the next held lines may be taken by convertHeldLines: what
/// processLine does to a line then depends on its bytes alone, and its
/// bytes go to the output as they are (not encoded into a wide form).
bool heldLinesApply(const ConversionRun& conversion) {
  const ConvertOptions& s = conversion.options;
  return s.outRecordLength == 0 && s.reportFile.empty() && s.outputEol.size() <= 8 &&
         !conversion.lines.line.open && conversion.lines.wideOutput == nullptr &&
         !(s.removeByteOrderMark && conversion.file.linesProcessed == 0) &&
         !conversion.lines.lineByLine;
}

/// Output bytes a run of lines may take at most, the room asked for.
constexpr size_t kRunRoom = size_t{32} * 1024;

/// Copies n bytes of a line in a few words rather than by a call: most
/// lines are short.
inline void copyLine(char* to, const char* from, size_t n) {
  if (n >= 16) {
    for (size_t i = 0; i + 16 <= n; i += 16) std::memcpy(to + i, from + i, 16);
    std::memcpy(to + n - 16, from + n - 16, 16);
  } else if (n >= 8) {
    uint64_t head = 0;
    uint64_t tail = 0;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + n - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + n - 8, &tail, 8);
  } else {
    for (size_t i = 0; i < n; ++i) to[i] = from[i];
  }
}

/// A run of held lines going into one room of the output. The options are
/// copied in, so that the loop holds them while it writes bytes.
struct HeldRun {
  const LinePlan& plan;
  const std::string& charMap;
  char* o;          ///< the next byte of the room
  char* const end;  ///< the end of the room
  bool trimLeft = false;
  bool trimRight = false;
  bool trimTabsToo = false;
  bool zapBlankLines = false;
  uint64_t lineEnd = 0;  ///< the output's line end, in its first lineEndSize bytes
  size_t lineEndSize = 0;
  int64_t changed = 0;
  int64_t zapped = 0;
};

/// One held line of length bytes (without its line end), whose first byte
/// that may need work is at firstWork (length: none), into the run's room,
/// as processLine converts it. False when processLine must take it: it
/// needs more than the one pass, or more room than is left.
inline bool convertHeldLine(HeldRun& run, const char* text, size_t length, size_t firstWork) {
  const std::string_view piece(text, length);
  const size_t pieceLength = lengthWithoutTrailingBlanks(text, length);
  const auto room = static_cast<size_t>(run.end - run.o);
  std::string_view result;
  size_t same = 0;
  if (firstWork == length) {
    // Nothing to do but trims: the line is its own result.
    if ((run.trimLeft && length > 0 && text[0] == kBlank) || room < length + 32) return false;
    result = piece.substr(
        0, run.trimRight ? lengthWithoutTrailingSpace(text, pieceLength, run.trimTabsToo) : length);
    copyLine(run.o, text, result.size());
  } else {
    // The reader's cut takes an end-of-file character off the line's end
    // (the character is flagged: a line without work has none).
    size_t made = 0;
    if (text[length - 1] == kEofChar || run.trimLeft || room < length * 8 + 48 ||
        !transformInOnePass(piece, firstWork, run.plan, run.charMap, 0, run.o, made))
      return false;
    result = {run.o, made};
    if (run.trimRight)
      result = result.substr(
          0, lengthWithoutTrailingSpace(result.data(), result.size(), run.trimTabsToo));
    same = std::min(firstWork, pieceLength);
  }
  if (lineChanged(result, piece, pieceLength, same)) ++run.changed;
  if (run.zapBlankLines && pieceLength == 0) {
    ++run.zapped;
    return true;
  }
  std::memcpy(run.o + result.size(), &run.lineEnd, sizeof run.lineEnd);
  run.o += result.size() + run.lineEndSize;
  return true;
}

/// The mark of a held line the run took: the counts with those of the run
/// so far.
void markHeldLine(const FileRunState& file, const HeldRun& run, const HeldLine& line,
                  std::vector<LineMark>& marks) {
  marks.push_back({static_cast<uint32_t>(line.next), static_cast<uint32_t>(line.lineEnd),
                   static_cast<uint32_t>(file.changedLines + run.changed),
                   static_cast<uint32_t>(file.zappedLines + run.zapped)});
}

}  // namespace

void buildLinePlan(ConversionRun& conversion) {
  const LookupTable& table = conversion.lookup;
  const ConvertOptions& s = conversion.options;
  LinePlan& plan = conversion.lines.plan;
  plan.marks.build(table.charMap, table.multiKeys, s.fixTabs, s.fixBackspaces);
  // The end-of-file character too: the reader takes it off a line's end.
  plan.marksAndLineEnds.build(table.charMap, table.multiKeys, s.fixTabs, s.fixBackspaces,
                              "\r\n\x1a");
  const auto isKey = [&](char c) { return table.multiKeys.find(c) != std::string::npos; };
  for (size_t c = 0; c < 256; ++c) {
    const char to = c < table.charMap.size() ? table.charMap[c] : static_cast<char>(c);
    uint8_t action = kTranslate;
    if (!plan.marks.marked(static_cast<unsigned char>(c))) {
      action = kKeep;
    } else if ((s.fixBackspaces && to == kBackspace) || isKey(to)) {
      action = kFullWork;
    } else if (s.fixTabs && to == kTab) {
      // The blanks of the expansion would meet a lookup of the blank.
      action = isKey(kBlank) ? kFullWork : kExpandTab;
    }
    plan.action[c] = action;
  }
  conversion.lines.line = LineState{};
}

std::string fixTabsAndBackspaces(const std::string& text, int& tabCount, int& backspaceCount,
                                 size_t column) {
  return resolveBackspaces(expandTabs(text, tabCount, column), backspaceCount);
}

bool processLine(ConversionRun& conversion, std::string_view piece, size_t firstWork) {
  const ConvertOptions& s = conversion.options;
  FileRunState& run = conversion.file;
  const std::string_view asRead = piece;
  const bool markRemoved = removeByteOrderMark(conversion, piece, firstWork);
  const Transformed transformed = transformPiece(conversion, piece, 0, firstWork);
  if (!transformed.fits) return false;
  std::string_view result = transformed.text;

  run.linesProcessed += 1;
  const size_t pieceLength = lengthWithoutTrailingBlanks(piece);
  if (s.trimRight)
    result = result.substr(0, trimmedResultLength(result, piece, pieceLength, s.trimTabsToo));
  if (s.trimLeft) {
    const size_t lead = result.find_first_not_of(kBlank);
    result.remove_prefix(lead == std::string_view::npos ? result.size() : lead);
  }

  const size_t same = std::min(s.trimLeft ? 0 : transformed.sameUpTo, pieceLength);
  const bool changed = markRemoved || lineChanged(result, piece, pieceLength, same);
  if (changed) {
    run.changedLines += 1;
    if (!s.reportFile.empty()) reportLine(conversion, asRead);
  }
  if (s.zapBlankLines && pieceLength == 0) {
    run.zappedLines += 1;
  } else {
    writeRecord(conversion, result);
  }
  showStatusIfDue(conversion);
  return true;
}

bool processPart(ConversionRun& conversion, std::string_view part, bool lineEnds,
                 size_t firstWork) {
  LineState& line = conversion.lines.line;
  if (!line.open && lineEnds) return processLine(conversion, part, firstWork);
  const std::string_view asRead = part;
  const bool markRemoved = removeByteOrderMark(conversion, part, firstWork);
  const Transformed transformed = transformPiece(conversion, part, line.column, firstWork);
  if (!transformed.fits) return false;
  line.open = true;
  line.column += transformed.tabLength;
  line.changed = line.changed || markRemoved || transformed.text != part;
  if (!conversion.options.reportFile.empty() && line.original.size() < kReportHold)
    line.original.append(asRead.substr(0, kReportHold - line.original.size()));
  if (!part.empty()) {
    line.trailingInput = part.back() == kBlank;
    line.allBlank = line.allBlank && part.find_first_not_of(kBlank) == std::string_view::npos;
  }
  writeTrimmedPart(conversion, transformed.text);
  if (lineEnds) endPartLine(conversion);
  return true;
}

int64_t convertHeldLines(ConversionRun& conversion, ReaderSteps& steps, int64_t most,
                         int64_t longest, std::vector<LineMark>* marks) {
  if (!heldLinesApply(conversion)) return 0;
  const ConvertOptions& s = conversion.options;
  // Room for what the held lines most likely become; a line the room left
  // cannot hold ends the run, and the next run takes room anew. A text that
  // holds a part's output is filled with zeros first: it gets little more
  // than the held bytes.
  const auto held = static_cast<size_t>(steps.heldBytes());
  const size_t wanted = conversion.lines.heldOutput != nullptr ? held + held / 2 + 1024 : kRunRoom;
  const OutputRoom room = takeOutputRoom(conversion, std::min(kRunRoom, wanted));
  if (room.begin == nullptr) return 0;
  HeldRun run{conversion.lines.plan, conversion.lookup.charMap, room.begin, room.end};
  run.trimLeft = s.trimLeft;
  run.trimRight = s.trimRight;
  run.trimTabsToo = s.trimTabsToo;
  run.zapBlankLines = s.zapBlankLines;
  // Held lines all have a line end: they get the output's.
  std::memcpy(&run.lineEnd, s.outputEol.data(), s.outputEol.size());
  run.lineEndSize = s.outputEol.size();
  if (longest <= 0) longest = std::numeric_limits<int64_t>::max();

  // The hot loop: the reader's masks find each line end and the first byte
  // before it that may need work; the line goes into the output with its
  // new line end at once. The first line that needs more than the one pass
  // (or that the room left cannot hold) ends the run; processLine takes it.
  const int64_t taken = steps.takeHeldLines(most, [&](const HeldLine& line) {
    const auto length = static_cast<size_t>(line.lineEnd - line.from);
    const size_t firstWork =
        line.firstWork < 0 ? length : static_cast<size_t>(line.firstWork - line.from);
    if (line.next - line.from >= longest ||
        !convertHeldLine(run, steps.at(line.from), length, firstWork))
      return false;
    if (marks != nullptr) markHeldLine(conversion.file, run, line, *marks);
    return true;
  });
  commitOutputRoom(conversion, room, static_cast<size_t>(run.o - room.begin));
  FileRunState& file = conversion.file;
  file.linesProcessed += taken;
  file.changedLines += run.changed;
  file.zappedLines += run.zapped;
  return taken;
}

}  // namespace scrivel
