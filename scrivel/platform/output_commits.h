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

#include <cstdint>
#include <string>
#include <string_view>

namespace scrivel::platform {

/// One output, complete in memory, and where it goes.
struct OutputCommit {
  std::string dosName;        ///< names the file when creating, writing or closing fails
  std::string finishedName;   ///< names it when the rename fails
  std::string temporaryPath;  ///< the hidden name to create (another one when taken)
  std::string targetPath;     ///< the finished file's host path
  bool replacesOld = false;   ///< a file stands at targetPath: its permission bits pass on
  std::string data;           ///< every byte of the file
  uint64_t created = 0;       ///< when the main thread would have created the file
  uint64_t closed = 0;        ///< ... written and closed it
  uint64_t finished = 0;      ///< ... moved it into place
  /// The file already made unnamed and written by the thread's first
  /// stage, to be given its name; -1 when not (yet) made so.
  int preparedFd = -1;
};

/// Hands the commit to the thread (started on the first one). Waits only
/// when many commits wait already. false when an earlier one failed (not
/// queued then: the caller settles, which reports that failure).
bool queueOutputCommit(OutputCommit commit);

/// True while queued commits are not all done, or one failed and that is
/// not reported yet.
bool outputCommitsQueued();

/// True while a commit for targetPath is not done.
bool outputCommitPending(std::string_view targetPath);

/// Waits until every queued commit is done. When one failed, the console
/// goes back to that step's moment and the failure ends the program as
/// fatalFileError does; the later commits are not done. true while that
/// failure is being reported (the program end calls back here).
bool settleOutputCommits();

/// Ends the thread (program end) after the commits queued so far.
void endOutputCommits();

}  // namespace scrivel::platform
