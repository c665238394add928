// The console of the program: one screen model, drawn on the terminal or
// written as plain text, with its keyboard.

#include "scrivel/platform/console.h"

#include <errno.h>

#include <chrono>
#include <memory>
#include <vector>

#include "scrivel/platform/ansi_drawing.h"
#include "scrivel/platform/console_testing.h"
#include "scrivel/platform/key_decoder.h"
#include "scrivel/platform/program_end.h"
#include "scrivel/platform/redirected_text.h"
#include "scrivel/platform/screen_model.h"
#include "scrivel/platform/terminal.h"

namespace scrivel::platform {

namespace {

using Clock = std::chrono::steady_clock;

// Drawn output waits at most this long for the next console call to send it.
constexpr auto kFlushInterval = std::chrono::milliseconds(50);
// A buffer this full goes out at once.
constexpr size_t kFlushSize = 1 << 16;
// How long the rest of an escape sequence may take to arrive after its ESC.
constexpr int kEscapeSequenceMs = 50;

struct Console {
  Console(bool onTerminal, int rows, int columns)
      : terminal(onTerminal), model(rows, columns), drawing(model, pending), text(pending) {
    if (terminal) model.setObserver(&drawing);
  }

  bool terminal;
  ScreenModel model;
  std::string pending;  ///< output not yet sent
  AnsiDrawing drawing;
  RedirectedText text;
  Clock::time_point pendingSince;
  bool outputFailed = false;
  uint64_t sentBytes = 0;  ///< output sent (or dropped) before pending

  // Output held back (consoleHoldPoint): nothing is sent while held, and
  // each point given out keeps how the console stood there, to go on from
  // there when what follows it is cut back.
  struct HeldPoint {
    uint64_t id = 0;
    uint64_t position = 0;  ///< bytes of output before the point, sent or not
    ScreenModel::Place place;
    RedirectedText::State text;
  };
  bool holding = false;
  Clock::time_point heldSince;
  std::vector<HeldPoint> heldPoints;
  uint64_t lastPointId = 0;
  unsigned redraws = 0;  ///< times the screen was drawn again after a stop

  // Keyboard: bytes read from a terminal and not yet decoded.
  bool keysFromTerminal = false;
  std::string keyBytes;
  bool keyboardEnded = false;

  // Test console: keys come from keyBytes and keysOnWait only; output goes
  // to testOutput unless it is null.
  bool testKeys = false;
  std::string* testOutput = nullptr;
  std::string keysOnWait;
};

std::unique_ptr<Console> makeHostConsole() {
  const bool onTerminal = stdoutIsTerminal();
  int rows = 25;
  int columns = 80;
  if (onTerminal && !terminalSize(rows, columns)) {
    rows = 25;
    columns = 80;
  }
  auto console = std::make_unique<Console>(onTerminal, rows, columns);
  console->keysFromTerminal = stdinIsTerminal();
  if (console->keysFromTerminal) enterKeyboardMode();
  resetColorsOnSignal(onTerminal);
  handleEndSignals();
  return console;
}

std::unique_ptr<Console>& consoleSlot() {
  static std::unique_ptr<Console> console;
  return console;
}

Console& con() {
  auto& slot = consoleSlot();
  if (!slot) slot = makeHostConsole();
  return *slot;
}

// After a stop the shell and other programs have drawn on the terminal:
// in the foreground the screen is drawn again from the model; continued in
// the background the program only draws its changes, over whatever the
// terminal shows, and draws everything when it is brought back.
void redrawAfterStop(Console& c) {
  ++c.redraws;
  if (outputInForeground()) {
    c.drawing.redrawAll();
  } else {
    c.drawing.forgetTerminal();
  }
}

void redrawIfResumed(Console& c) {
  if (!takeResumed() || !c.terminal || c.testOutput) return;
  redrawAfterStop(c);
}

void dropPending(Console& c) {
  c.sentBytes += c.pending.size();
  c.pending.clear();
}

void send(Console& c) {
  // The redraw after a stop and the cursor's move are drawn first.
  redrawIfResumed(c);
  if (c.terminal) c.drawing.syncCursor();
  if (c.pending.empty() || c.holding) return;
  if (c.testOutput) {
    *c.testOutput += c.pending;
    dropPending(c);
    return;
  }
  if (c.outputFailed) {
    dropPending(c);
    return;
  }
  if (!writeStandardOutput(c.pending)) {
    const int error = errno;
    c.outputFailed = true;
    dropPending(c);
    fatalFileError("standard output", "writing", error);
  }
  dropPending(c);
}

// Called after every change: sends the output when it has waited long
// enough or grown large.
void afterOutput(Console& c) {
  redrawIfResumed(c);
  if (c.pending.empty()) return;
  const auto now = Clock::now();
  if (c.pendingSince == Clock::time_point{}) c.pendingSince = now;
  if (c.pending.size() >= kFlushSize || now - c.pendingSince >= kFlushInterval) {
    send(c);
    c.pendingSince = Clock::time_point{};
  }
}

// Decodes the next key of a terminal's bytes; waitMs as for readKeyBytes.
std::string nextTerminalKey(Console& c, int waitMs) {
  while (c.keyBytes.empty() && !c.keyboardEnded) {
    if (!readKeyBytes(c.keyBytes, waitMs)) c.keyboardEnded = true;
    if (waitMs == 0) break;
    if (c.keyBytes.empty()) flushConsole();  // continued after a stop: draw again, wait on
  }
  if (c.keyBytes.empty()) return c.keyboardEnded && waitMs != 0 ? std::string(1, '\x1b') : "";
  std::string key;
  size_t used = decodeKey(c.keyBytes, false, key);
  if (used == 0 && !c.keyboardEnded) {
    // An ESC or the start of a sequence: give the rest a moment to arrive.
    if (!readKeyBytes(c.keyBytes, kEscapeSequenceMs)) c.keyboardEnded = true;
    used = decodeKey(c.keyBytes, false, key);
  }
  if (used == 0) used = decodeKey(c.keyBytes, true, key);
  c.keyBytes.erase(0, used);
  return key;
}

}  // namespace

void useTestConsole(bool terminal, int rows, int columns, std::string* output) {
  auto console = std::make_unique<Console>(terminal, rows, columns);
  console->testOutput = output;
  console->testKeys = true;
  console->keysFromTerminal = true;
  console->keyboardEnded = true;
  consoleSlot() = std::move(console);
}

void useHostConsoleForTesting() {
  consoleSlot().reset();
}

void typeKeysForTesting(std::string_view bytes) {
  con().keyBytes += bytes;
}

void typeKeysDuringWaitForTesting(std::string_view bytes) {
  con().keysOnWait += bytes;
}

bool consoleIsTerminal() {
  return con().terminal;
}

void print(std::string_view text) {
  Console& c = con();
  c.model.print(text);
  if (!c.terminal) c.text.print(text);
  afterOutput(c);
}

namespace {
// The text of the last printLine that had some.
std::string lastLine;
}  // namespace

const std::string& lastPrintedLine() {
  return lastLine;
}

void printLine(std::string_view text) {
  if (!text.empty()) lastLine = text;
  Console& c = con();
  c.model.print(text);
  c.model.newLine();
  if (!c.terminal) {
    c.text.print(text);
    c.text.newLine();
  }
  afterOutput(c);
}

void printGlyphLine(std::string_view text) {
  Console& c = con();
  // The characters go into the cells from the cursor on, as a direct write
  // does, a row at a time so that the screen scrolls under a long line; the
  // line then ends as printed text ends.
  size_t done = 0;
  for (;;) {
    const auto room = static_cast<size_t>(c.model.columns() - c.model.cursorColumn() + 1);
    const std::string_view piece = text.substr(done, room);
    c.model.writeCharacters(c.model.cursorRow(), c.model.cursorColumn(), piece);
    done += piece.size();
    c.model.newLine();
    if (done >= text.size()) break;
  }
  if (!c.terminal) {
    c.text.printGlyphs(text);
    c.text.newLine();
  }
  afterOutput(c);
}

void printInPlace(std::string_view text) {
  Console& c = con();
  c.model.print(text);
  afterOutput(c);
}

void setColor(int foreground, int background) {
  con().model.setAttribute(attributeOf(foreground, background));
}

uint8_t printAttribute() {
  return con().model.attribute();
}

int cursorRow() {
  return con().model.cursorRow();
}
int cursorColumn() {
  return con().model.cursorColumn();
}

void locate(int row, int column) {
  Console& c = con();
  c.model.locate(row, column);
  if (!c.terminal && c.model.cursorColumn() == 1) c.text.toColumnOne();
  afterOutput(c);
}

void clearScreen() {
  Console& c = con();
  c.model.clear();
  if (!c.terminal) c.text.toColumnOne();
  afterOutput(c);
}

int screenRows() {
  return con().model.rows();
}
int screenColumns() {
  return con().model.columns();
}

Cell readCell(int row, int column) {
  return con().model.cell(row, column);
}

void writeCell(int row, int column, Cell cell) {
  Console& c = con();
  c.model.setCell(row, column, cell);
  afterOutput(c);
}

void writeDirect(int row, int column, std::string_view text) {
  Console& c = con();
  c.model.writeCharacters(row, column, text);
  afterOutput(c);
}

std::string inKey() {
  Console& c = con();
  afterOutput(c);
  if (!c.keysFromTerminal) return "";
  std::string key = nextTerminalKey(c, 0);
  afterOutput(c);  // brought to the foreground just now: the screen is drawn again
  return key;
}

std::string waitKey() {
  Console& c = con();
  flushConsole();
  if (c.testKeys) {
    c.keyBytes += c.keysOnWait;
    c.keysOnWait.clear();
  }
  if (c.keysFromTerminal) return nextTerminalKey(c, -1);
  // Not a terminal: each byte is a key, CR and LF skipped, Escape at the end.
  char byte = 0;
  while (!c.keyboardEnded) {
    if (!readInputByte(byte)) {
      c.keyboardEnded = true;
      break;
    }
    if (byte != '\r' && byte != '\n') return std::string(1, byte);
  }
  return std::string(1, '\x1b');
}

void flushConsole() {
  Console& c = con();
  send(c);
  c.pendingSince = Clock::time_point{};
}

bool consoleCanHold() {
  const Console& c = con();
  return !c.terminal && !c.testOutput && !c.outputFailed;
}

uint64_t consoleHoldPoint() {
  Console& c = con();
  if (c.terminal || c.outputFailed) return 0;
  if (!c.holding) {
    c.holding = true;
    c.heldSince = Clock::now();
    c.heldPoints.clear();
  }
  c.heldPoints.push_back(
      {++c.lastPointId, c.sentBytes + c.pending.size(), c.model.place(), c.text.state()});
  return c.lastPointId;
}

bool heldConsoleOutputDue() {
  const Console& c = con();
  return c.holding && !c.pending.empty() &&
         (c.pending.size() >= kFlushSize || Clock::now() - c.heldSince >= kFlushInterval);
}

void releaseConsole() {
  Console& c = con();
  if (!c.holding) return;
  c.holding = false;
  c.heldPoints.clear();
  send(c);
  c.pendingSince = Clock::time_point{};
}

void cutConsoleBack(uint64_t point) {
  Console& c = con();
  if (!c.holding) return;
  for (size_t i = 0; i < c.heldPoints.size(); ++i) {
    const Console::HeldPoint& held = c.heldPoints[i];
    if (held.id != point) continue;
    c.pending.resize(static_cast<size_t>(held.position - c.sentBytes));
    c.model.restorePlace(held.place);
    c.text.restoreState(held.text);
    // The earlier points stay: a failure before this one still goes back
    // to its own.
    c.heldPoints.resize(i + 1);
    return;
  }
}

namespace {

// The program end's steps for the console.
void finishConsole() {
  auto& slot = consoleSlot();
  if (!slot) return;
  slot->holding = false;  // the end: whatever is left goes out
  if (slot->terminal) slot->drawing.resetColors();
  flushConsole();
}

bool showFailure(std::string_view line) {
  auto& slot = consoleSlot();
  if (slot && slot->outputFailed) return false;
  // Redirected, the text's line may still be open where the screen's
  // cursor is back at column 1 (a percentage or status line drawn in
  // place): the message starts a line of its own there too.
  if (Console& c = con(); !c.terminal) c.text.toColumnOne();
  if (cursorColumn() != 1) printLine();
  printLine(line);
  return true;
}

[[maybe_unused]] const bool endStepsGiven = [] {
  setConsoleEndSteps({showFailure, finishConsole});
  return true;
}();

}  // namespace

}  // namespace scrivel::platform
