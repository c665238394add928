#pragma once
// Screen colours, direct screen writes and the pager prompt.

#include <string>

namespace scrivel {

/// The colours printing currently uses.
void GETCOLOR(int& foreground, int& background);
/// foreground = attribute & 15 (+16 when bit 7 is set), background = (attribute >> 4) & 7.
void splitAttribute(int& foreground, int& background, int attribute);
/// Blanks the rest of the cursor's row in the attribute of the cell under the cursor.
void clearToLineEnd();
/// Writes the characters of text straight into the screen at row, column.
void writeScreenText(const std::string& text, int row, int column, int page, int fast);
/// The pager prompt: waits for a key, ends the program on Escape (exit code
/// 255), clears the screen after the key when clearAfter is -1. The prompt
/// is in colour when useColor is on. A logo shown (logoText not empty) goes
/// with the key: the standard glyphs come back and logoText is emptied.
void pausePrompt(const std::string& prompt, int clearAfter, bool useColor, std::string& logoText);

/// Sets the colours when useColor is on; does nothing otherwise.
void setColorIfEnabled(bool useColor, int foreground, int background);

}  // namespace scrivel
