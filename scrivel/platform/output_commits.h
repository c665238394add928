#pragma once
// Small outputs finished behind the conversion: the temporary file of a
// staged output is created, written, closed and renamed into place on a
// thread of the file layer while the main thread goes on with the next
// input. The program must look as if each had been done at its moment on
// the main thread: every step keeps the moment (a point of the console
// output held meanwhile) at which the main thread would have taken it, and
// the first step that fails is reported with the text the main thread
// would have given, the console cut back to that moment. A part of the
// file work (file_work.h).

#include "scrivel/platform/file_work.h"

namespace scrivel::platform {

/// One output on its way: what file_work.h takes, with the descriptor of
/// the first stage's unnamed file.
using OutputCommit = OutputBehind;

/// Ends the threads (program end) after the commits queued so far.
void endOutputCommits();

}  // namespace scrivel::platform
