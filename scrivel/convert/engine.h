#pragma once
// The conversion engine: reads an open input file and hands it out one
// piece (a line without its line end, or a record) per call.

#include <cstdint>
#include <string>

namespace scrivel {

/// State of the file being read; reset by every start call.
struct ReaderState {
  int64_t fileSize = 0;
  int64_t remaining = 0;
  int64_t totalRead = 0;
  std::string buffer;
  int bufferLength = 0;
  int position = 0;  ///< 1-based index of the next byte to hand out; 0 = empty
  int overallKind = 0;
  int pieceKind = 0;
  int progressRow = 0;
  int progressColumn = 0;  ///< 0 = no percentage display
  char eofChar = 26;
};

/// The program-wide reader state.
ReaderState& readerState();

/// Start call (startCall true): returns 1. Later calls: a positive result is
/// the EolKind of the piece; 0 or negative is the end (-overallKind; -1 for
/// a file of no line end but a final end-of-file mark), -27 Escape, -100 no
/// line end within 24000 bytes.
int readNextLine(int fileNumber, bool startCall, int recordLength, std::string& piece,
                 bool& endFlag);

/// Where the engine polls for a waiting key between pieces ("" = none, as
/// platform::inKey returns it). nullptr restores platform::inKey; tests set
/// their own source to press Escape.
using KeySource = std::string (*)();
void setEngineKeySource(KeySource source);

}  // namespace scrivel
