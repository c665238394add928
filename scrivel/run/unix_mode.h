#pragma once
// The Unix mode's defaults: what --unix (/UNIX) sets at its place in the
// parameter line; later words override each of them.

namespace scrivel {

struct RunSettings;

/// LF line ends, no end-of-file mark, every byte kept (no built-in table,
/// tabs, trims, backspaces and blank lines left alone) but a UTF-8
/// byte-order mark at the start, which is dropped; lines of any length
/// whole, a last line without a line end left so, no status lines, no colours, an existing output
/// left as it is.
void applyUnixDefaults(RunSettings& settings);

}  // namespace scrivel
