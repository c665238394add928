#pragma once
// What the conversion reads of the run's settings, handed down by the run.
// Texts are code page 850 bytes. Record lengths are 1 to 32767, -6000 for
// binary blocks, 0 for lines.

#include <string>

#include "scrivel/files/output_naming.h"

namespace scrivel {

/// Line-end kinds, shared by the conversion loop (input) and the output settings.
enum EolKind : int {
  kEolNone = 0,    ///< none seen yet
  kEolCrLf = 1,    ///< CR LF
  kEolCr = 2,      ///< CR alone
  kEolLf = 3,      ///< LF alone
  kEolFixed = 4,   ///< no line end: fixed-length output records
  kEolCrCrLf = 6,  ///< CR CR LF (also CR CR)
  kEolVaries = 7,  ///< mixed (overall) / no line end (one piece)
};

struct ConvertOptions {
  OutputOptions output;       ///< output names and the overwrite policy
  bool replaceInput = false;  ///< /REPLACE: convert in place, keep a backup
  /// The Unix mode: an empty input gives an empty output, and /REPLACE
  /// keeps no backup unless unixBackup asks for one.
  bool unixMode = false;
  /// In the Unix mode, /REPLACE keeps the old file as the host name + ".bak".
  bool unixBackup = false;
  /// The inputs are files a shell named one by one: under /REPLACE a file
  /// already handled is told apart by its full path, not by its name alone,
  /// so that notes.txt in two folders are both replaced.
  bool inputsByFullName = false;
  std::string reportFile;  ///< change report; "" none
  bool appendEof = true;
  std::string outputEol = "\r\n";
  int outputEolKind = kEolCrLf;
  int inRecordLength = 0;
  int outRecordLength = 0;
  std::string outPadding;
  bool fixBackspaces = true;
  bool fixTabs = true;
  bool trimRight = true;
  /// The right trim takes tabs as well as blanks off a line's end (every
  /// whitespace character of a line, as EditorConfig means it); else only
  /// blanks, which is how the DOS trim has always been.
  bool trimTabsToo = false;
  bool trimLeft = false;
  bool zapBlankLines = false;
  bool statusQuiet = false;
  int statusInterval = 25;
  bool useColor = true;
  /// Lines of any length pass whole: no cut at a blank past the usual
  /// length, no stop for a line too long; memory stays bounded.
  bool wholeLines = false;
  /// A UTF-8 byte-order mark (EF BB BF) that starts the file is dropped.
  bool removeByteOrderMark = false;
  /// UTF-8 output starts with the mark, exactly one, whether the input
  /// had one or not (the input's is dropped).
  bool addByteOrderMark = false;
  /// The Unix mode's text: an input that starts with a UTF-16 or UTF-32
  /// byte-order mark is decoded to UTF-8 before the loop.
  bool decodeWideText = false;
  /// Such an input's output keeps its form (encoded back, mark and byte
  /// order kept): --keep-utf16.
  bool keepWideForm = false;
  /// The file's last line gets the output's line end when it has none;
  /// false: it stays without one.
  bool addFinalLineEnd = true;
  /// The output gets the input's modification time (standard output aside).
  bool keepDate = false;
};

}  // namespace scrivel
