// The percentage display, the Escape polling and the periodic status line
// of the file being converted.

#include "scrivel/convert/progress_display.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "scrivel/console/screen_routines.h"
#include "scrivel/convert/conversion_run.h"
#include "scrivel/platform/console.h"
#include "scrivel/text/formatted_line.h"

namespace scrivel {

namespace {

// Escape polling: at most once every few milliseconds, checked every few pieces.
constexpr int kPiecesBetweenClockChecks = 64;
constexpr auto kPollInterval = std::chrono::milliseconds(2);
// The status line is drawn again at most this often.
constexpr auto kStatusRedraw = std::chrono::milliseconds(40);

/// True when a key should be polled now, the countdown of pieces run out.
bool pollDue(ReaderState& r) {
  r.piecesUntilClockCheck = kPiecesBetweenClockChecks;
  const auto now = std::chrono::steady_clock::now();
  if (now - r.lastPoll < kPollInterval) return false;
  r.lastPoll = now;
  return true;
}

/// True when lines is a multiple of interval.
bool statusDue(StatusCounter& counter, int64_t lines, int interval) {
  if (lines == counter.expectedLines && interval == counter.seenInterval) {
    counter.remainder = counter.remainder + 1 == interval ? 0 : counter.remainder + 1;
  } else {
    counter.remainder = lines % interval;
    counter.seenInterval = interval;
  }
  counter.expectedLines = lines + 1;
  return counter.remainder == 0;
}

/// Draws the status line of the display's counts on the status row.
void drawStatus(ConversionRun& conversion) {
  StatusDisplay& display = conversion.display;
  std::vector<FormatItem> items{display.time, static_cast<double>(display.lines),
                                static_cast<double>(display.changed)};
  if (conversion.options.zapBlankLines) items.emplace_back(static_cast<double>(display.zapped));
  platform::locate(conversion.file.statusRow, 1);
  platform::printInPlace(formatLine(conversion.file.statusFormat, items));
  display.waiting = false;
}

}  // namespace

void startProgress(ReaderState& r, int64_t fileSize) {
  r.fileSize = fileSize;
  r.totalRead = 0;
  r.overallKind = 0;
  if (platform::cursorColumn() >= 2) {
    r.progressRow = platform::cursorRow();
    r.progressColumn = platform::cursorColumn();
  } else {
    r.progressRow = 0;
    r.progressColumn = 0;
  }
  r.startRow = platform::cursorRow();
  r.piecesUntilClockCheck = 0;
  r.lastPoll = std::chrono::steady_clock::time_point{};
  r.percentageTrail = 0;
}

void showPercentage(ReaderState& r, int64_t totalRead) {
  r.totalRead = totalRead;
  if (r.silent || r.progressColumn <= 0 || r.fileSize < 0) return;
  r.percentageTrail = r.percentageTrail * 1000003 + static_cast<uint64_t>(r.totalRead) + 1;
  const double percent =
      r.fileSize > 0 ? static_cast<double>(r.totalRead) / static_cast<double>(r.fileSize) * 100.0
                     : 100.0;
  platform::locate(r.progressRow, r.progressColumn);
  setColorIfEnabled(r.useColor, 9, 0);
  platform::printInPlace(formatLine("(###%)", {percent}));
  setColorIfEnabled(r.useColor, 7, 0);
}

/// Below the status row (the status line drawn in place there, or the Done
/// line still to come there), rather than running on after the text on that
/// row or being overwritten by the Done line. With the percentage shown the
/// Done line goes over the Reading line instead: the Escape message goes
/// below that line, the warning runs on after it.
void startMessageRow(const ReaderState& r, bool endPercentageLine) {
  if (r.beforeMessage != nullptr) r.beforeMessage(r.messageContext);
  if (r.progressColumn > 0) {
    if (endPercentageLine) platform::printLine();
  } else if (platform::cursorColumn() > 1 || platform::cursorRow() == r.startRow) {
    platform::printInPlace("\r\n");
  }
}

bool pollForEscape(ReaderState& r) {
  if (!pollDue(r)) return false;
  const std::string key = r.keySource != nullptr ? r.keySource() : platform::inKey();
  if (key != "\x1b") return false;
  startMessageRow(r, true);
  platform::printLine("Escape pressed.  Aborting...");
  return true;
}

void showNoLineEnd(const ReaderState& r) {
  if (r.silent) return;
  startMessageRow(r, false);
  platform::printLine("  (Warning...  No EOL within first 24000 characters.  Skipping...)");
}

bool statusLinesDrawn(const ConversionRun& conversion) {
  const ConvertOptions& s = conversion.options;
  return !s.statusQuiet && s.statusInterval > 0 && platform::consoleIsTerminal();
}

void showStatusIfDue(ConversionRun& conversion) {
  const ConvertOptions& s = conversion.options;
  const FileRunState& run = conversion.file;
  StatusDisplay& display = conversion.display;
  // The periodic status line only rewrites the screen, so it is built only
  // when there is a screen to show it on.
  if (s.statusQuiet || s.statusInterval <= 0 ||
      !statusDue(display.counter, run.linesProcessed, s.statusInterval) ||
      !platform::consoleIsTerminal())
    return;
  display.waiting = true;
  display.time = timeOfDay();
  display.lines = run.linesProcessed;
  display.changed = run.changedLines;
  display.zapped = run.zappedLines;
  display.trail = ((display.trail * 1000003 + static_cast<uint64_t>(display.lines)) * 1000003 +
                   static_cast<uint64_t>(display.changed)) *
                      1000003 +
                  static_cast<uint64_t>(display.zapped);
  // Drawn at most every few milliseconds, since a terminal takes far
  // longer to show it than a line takes to convert.
  const auto now = std::chrono::steady_clock::now();
  if (now - display.lastDrawn < kStatusRedraw) return;
  drawStatus(conversion);
  display.lastDrawn = now;
}

void drawWaitingStatus(ConversionRun& conversion) {
  StatusDisplay& display = conversion.display;
  // The next file draws its first status line at once.
  display.lastDrawn = {};
  if (!display.waiting) return;
  const int row = platform::cursorRow();
  const int column = platform::cursorColumn();
  drawStatus(conversion);
  platform::locate(row, column);
}

}  // namespace scrivel
