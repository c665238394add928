#pragma once
// The work on files done ahead of its turn or behind it, for the numbered
// files (dos_file) and the search for inputs: the next inputs of a search
// opened ahead, small outputs finished behind the conversion of the next
// files, the blocks of a large output written behind, all within a budget
// of descriptors and on threads that take no signal. Nothing else of the
// program knows of it.
//
// Whatever is done here looks as if the main thread had done it at its
// moment. Work goes behind only while the console's output can be held (a
// file or pipe, never a terminal): from the first moment given out the
// console holds what it prints, and lets it go once the work before it is
// done. A failure of the work is shown right after the text printed before
// its moment; what was printed after that moment is dropped, never sent.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scrivel/platform/host_files.h"
#include "scrivel/platform/write_failures.h"

namespace scrivel::platform {

// ---- moments

/// Whether work may go behind now: the console's output can be held.
bool workMayGoBehind();
/// The moment now, for a step done later that the main thread would have
/// taken now; the console holds its output from here on.
uint64_t workMoment();
/// Reports the failure of a step at its moment: what the console printed
/// after it is dropped unsent, and the program ends as fatalFileError
/// ends it.
[[noreturn]] void failAtMoment(uint64_t moment, std::string_view fileName, std::string_view what,
                               int errorNumber);
/// True when the console's output has been held as long as it may wait:
/// the work behind is to be settled and the output let go.
bool workHeldTooLong();
/// Lets go of the console's output once all work behind is done.
void releaseHeldOutput();

// ---- inputs opened ahead

/// For the search for inputs: names (a search's result in dosDirectory)
/// from current on are the inputs to come, current the one whose turn it
/// is (first: the search begins with it). The next few are opened ahead.
void inputsFound(std::string_view dosDirectory, const std::vector<std::string>& names,
                 size_t current, bool first);
/// An input was locked before it was read: every input of the run is, so
/// what was opened ahead is dropped and nothing is any more.
void inputsLockedBeforeReading();
/// Takes hostPath opened ahead, when the check at its turn (checked)
/// found the very file that was opened: its descriptor (at the file's
/// start, nothing read) and the stat made at that open. false when there
/// is none; the caller opens the file itself.
bool takeInputOpenedAhead(const std::string& hostPath, const HostFileId& checked, int& fd,
                          struct stat& opened);

// ---- small outputs finished behind

/// One output complete in memory, and where it goes: behind the run, the
/// steps the main thread takes for a staged output (create the temporary
/// file, write, close, rename) are taken in its order and with its texts.
struct OutputBehind {
  std::string dosName;        ///< names the file when creating, writing or closing fails
  std::string finishedName;   ///< names it when the rename fails
  std::string temporaryPath;  ///< the hidden name to create (another one when taken)
  std::string targetPath;     ///< the finished file's host path
  bool replacesOld = false;   ///< a file stands at targetPath: its permission bits pass on
  std::string data;           ///< every byte of the file
  uint64_t created = 0;       ///< the moment the main thread would have created the file
  uint64_t closed = 0;        ///< ... written and closed it
  uint64_t finished = 0;      ///< ... moved it into place
  /// The work behind's own: the file already made unnamed and written, to
  /// be given its name; -1 when not (yet) made so.
  int preparedFd = -1;
  /// What a failure of the output does: where the run goes on, it leaves
  /// no file, its failure is kept, and the later outputs are done.
  WriteFailurePolicy failures;
};

/// Takes the output, to be finished behind. false when an earlier one
/// failed (nothing taken: the caller settles, which reports that failure).
bool finishOutputBehind(OutputBehind commit);
/// True while an output taken is not finished, or one failed and that is
/// not reported yet.
bool outputsBehindPending();
/// True while an output for hostPath is not finished.
bool outputBehindPendingOn(std::string_view hostPath);
/// Waits until every output taken is finished. When one failed, it is
/// reported at its moment (failAtMoment) and the later ones are never
/// finished. true while that failure is being reported (the program end
/// calls back while it ends the program).
bool settleOutputsBehind();

// ---- small outputs held in memory

/// Holds an output opened before its file is made (output.created: the
/// moment the main thread would have made it; its bytes wait with the
/// caller): made later, as the next steps ask. One is held open at most.
void holdOutput(OutputBehind output);
/// The file of a held output, made at last.
struct MadeOutput {
  std::string handedOut;  ///< the temporary name the output was handed out under
  bool unnamed = false;   ///< made without a name
  /// Its descriptor: open for writing (an open output), or a copy kept
  /// past its close (a closed one). -1 when a step failed: the failure was
  /// reported as its policy says, and no file of it is left.
  int fd = -1;
};
/// Makes the file of the output held open now, as its open would have made
/// it (it is held no more); a failure is reported at its moment
/// (failAtMoment where the run ends).
MadeOutput makeOpenHeldOutput();
/// The output held open is closed, complete: data is all of it. It is held
/// on until it is put in place, then finished behind, or made at the next
/// settle (makeClosedHeldOutput). One closed output is held at most. Throws
/// std::bad_alloc without room for data (the output is held open still).
void closeHeldOutput(std::string_view data);
/// True while a closed output is held; with a temporary path, while the
/// one handed out under that name is.
bool closedOutputHeld(std::string_view temporaryPath = {});
/// The closed output held is put in place, named finishedName when its
/// rename fails: it is finished behind (finishOutputBehind, whose answer
/// this is).
bool finishHeldOutput(std::string_view finishedName);
/// The closed output held is not wanted: it is never made.
void dropHeldOutput();
/// Makes, writes and closes the file of the closed output held now, as its
/// close would have; a failure is reported at its moment. Nothing when no
/// closed output is held.
std::optional<MadeOutput> makeClosedHeldOutput();
/// The host path a held output's file was made under: the temporary name
/// handedOut, or another one where that was taken by then.
std::string heldOutputPath(const std::string& handedOut);

// ---- a large output written behind

/// From now on the blocks of the output open on fd (one at a time) are
/// written behind the conversion; overExisting: it will be renamed over an
/// existing file, so that its blocks are put on their way to the disk as
/// they go. false when that cannot be had (the caller writes them itself).
bool startWritingBehind(int fd, bool overExisting);
/// Hands over the first count bytes of buffer, which gets free storage of
/// the same size back.
void writeBehind(std::vector<char>& buffer, size_t count);
/// True once a block failed (no waiting).
bool writingBehindFailed();
/// Waits until every block handed over is written. false on a failure:
/// its error number and the moment of its hand-over.
bool settleWritingBehind(int& error, uint64_t& moment);
/// Ends the writing behind; blocks not written yet are dropped.
void stopWritingBehind();

// ---- the end

/// Ends the threads of the file work, after the work taken so far.
void endFileWork();

}  // namespace scrivel::platform
