#pragma once
// What the line transforms keep while a file is converted: the plan of the
// bytes that need work, the state of a line converted in parts, and the
// buffers reused from piece to piece.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "scrivel/convert/work_bytes.h"

namespace scrivel {

class WideOutput;

/// What the one pass does with a byte the marks flag.
enum LineAction : uint8_t {
  kKeep = 0,       ///< flagged by the vector scan only: the byte stays
  kTranslate = 1,  ///< the byte becomes its table entry
  kExpandTab = 2,  ///< the (translated) byte is a tab to expand
  kFullWork = 3,   ///< backspaces or multi-character lookups: the full transforms
};

/// The bytes that need work and what the one pass does with each, for the
/// table and options of the file being converted.
struct LinePlan {
  WorkBytes marks;
  /// The marks and the line-end bytes CR and LF: the loop finds line ends
  /// and the bytes that need work in one scan.
  WorkBytes marksAndLineEnds;
  std::array<uint8_t, 256> action{};  ///< a LineAction for each byte
};

/// Where a line ended and the counts once it was counted, all from where
/// the loop started: what a status line due at that line shows.
struct LineMark {
  uint32_t end = 0;      ///< just after its line end
  uint32_t lineEnd = 0;  ///< where its line end starts
  uint32_t changed = 0;
  uint32_t zapped = 0;
};

/// The state of the line whose parts are being converted.
struct LineState {
  bool open = false;           ///< a part of the line was converted already
  size_t column = 0;           ///< tab column reached: bytes of the line as tabs made it
  bool leading = true;         ///< nothing but blanks came out yet (for the left trim)
  bool leadDropped = false;    ///< blanks were dropped on the left
  std::string heldSpace;       ///< trailing blanks (tabs) out, held back for the right trim
  bool trailingInput = false;  ///< the input so far ends in a blank
  bool changed = false;
  bool allBlank = true;  ///< the input so far holds only blanks
  size_t written = 0;    ///< bytes of the line written (for records)
  std::string original;  ///< the line as read, for the report (its first bytes)
};

/// What the line transforms keep from piece to piece: buffers that are
/// reused, so that a piece costs no allocation.
struct LineScratch {
  std::string work;
  std::vector<char> onePass;  ///< the text of the one pass (room for tabs)
  LinePlan plan;
  std::string expanded;  ///< the work text through the multi-character lookups
  std::string record;
  LineState line;
  /// Every line a piece of its own, no runs of held lines (what the runs
  /// are compared with).
  bool lineByLine = false;
  /// The piece being converted is the file's last line, which has no line end.
  bool lineEndMissing = false;
  /// Where the output goes: nullptr the output file, else the end of this
  /// text (a part of the file converted on a thread of its own).
  std::string* heldOutput = nullptr;
  /// Else, when set, the output is encoded back into a wide form on its
  /// way to the output file (--keep-utf16).
  WideOutput* wideOutput = nullptr;
};

}  // namespace scrivel
