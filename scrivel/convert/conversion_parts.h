#pragma once
// A large file converted in parts on other threads. Each part starts and
// ends right after a line end and runs through the one conversion loop
// on a thread of its own, into memory; this thread writes the parts out
// in their order, adds up their counts and passes the reader over them,
// which shows the percentages of the refills it would have made. A part
// with a line the reader would not simply cut at its line end (a long
// one, one the lookups grow too far) is given back: this thread converts
// the file from there on itself.

#include "scrivel/convert/reader_steps.h"

namespace scrivel {

struct ConversionRun;

enum class PartsEnd {
  kGoOn,    ///< steps stand where this thread's loop goes on
  kEscape,  ///< Escape was pressed; the message is shown
};

/// Converts what it can of the file in parts, when the file is large
/// enough, more than one processor is there and nothing shown while the
/// file runs depends on more than offsets and line counts.
PartsEnd convertInParts(ConversionRun& conversion, ReaderSteps& steps);

}  // namespace scrivel
