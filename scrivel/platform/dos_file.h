#pragma once
// Numbered files, as the program uses them: 1 = input (or the init, lookup
// or list file while it is read), 2 = output or temporary file, 3 = change
// report; other numbers are free. Names are DOS names (code page 850), resolved
// through the DOS view of the host file system. Any error that the program
// does not anticipate ends it through fatalFileError.

#include <cstdint>
#include <string>
#include <string_view>

#include "scrivel/platform/dos_fs.h"
#include "scrivel/platform/write_failures.h"

namespace scrivel::platform {

/// The file numbers the program uses.
inline constexpr int kInputFile = 1;   ///< the input; the init or lookup file while it is read
inline constexpr int kOutputFile = 2;  ///< the output, or the temporary file of a replacement
inline constexpr int kReportFile = 3;  ///< the change report
inline constexpr int kListFile = 4;    ///< an @listfile, open while its entries are converted
inline constexpr int kLogoFile = 4;    ///< the program's own image while its logo block is read

/// Opens an existing file for reading in binary mode. failures: what a
/// read that fails once the file is open does (see write_failures.h);
/// where the run goes on, the input ends at the failure (see inputFailed).
void openForInput(int fileNumber, std::string_view dosName,
                  const WriteFailurePolicy& failures = {});
/// The same for a name resolved already: target is what creationTargetOf
/// said of dosName.
void openForInput(int fileNumber, std::string_view dosName, const CreationTarget& target,
                  const WriteFailurePolicy& failures = {});
/// As openForInput of a resolved target, but false (nothing opened) when
/// the file is gone by now: another run may be between the two renames of
/// its replacement.
bool openForInputIfThere(int fileNumber, std::string_view dosName, const CreationTarget& target,
                         const WriteFailurePolicy& failures = {});

/// True when a read of the open input failed under a policy that lets the
/// run go on: its failure is kept (see takeWriteFailures), the input gave
/// no bytes past it, and what was made of it is only to be dropped.
bool inputFailed(int fileNumber);

/// The open output is not to be finished (its input failed): it takes no
/// more bytes and is closed at once, its partial file gone, as an output
/// whose write failed (stagedOutputFailed is true of it). Nothing when it
/// failed already or is not open for writing.
void abandonOutput(int fileNumber);

/// Creates the file, or empties it when it exists.
void openForOutput(int fileNumber, std::string_view dosName);
/// Opens fileNumber as an output whose bytes go nowhere (the null device):
/// a run that only compares what it would write (compareWhileWriting).
void openDiscardingOutput(int fileNumber);
/// Opens the file for appending, creating it when missing.
void openForAppend(int fileNumber, std::string_view dosName);
/// A file written beside the file it will become: a temporary file in the
/// final file's own directory, moved over it only when it is complete.
struct StagedOutput {
  std::string temporaryPath;  ///< host path of the temporary file
  std::string targetPath;     ///< host path of the finished file (links resolved)
  bool replacesOld = false;   ///< a file stands at targetPath now
  /// In place: the temporary file was made with the permission bits (and,
  /// for root, the owner and group) of the file it replaces, as the lock
  /// saw them.
  bool permissionsCopied = false;
  /// Nothing was opened: the existing entry is a link of another user in a
  /// folder others may write (see foreignLinkInSharedFolder).
  bool refusedLink = false;
  /// What a failed write, close or naming of the file does (see
  /// write_failures.h), as the open was told.
  WriteFailurePolicy failures;
  /// Nothing was opened: the temporary file could not be made, and the
  /// failure was kept for the caller (a policy that does not end the run).
  bool writeFailed = false;
};

/// Opens fileNumber on a new temporary file in the directory of the file
/// dosName names (checked as openForOutput checks it: a usable name, a
/// regular file if it exists, not read-only), under a name of this run's
/// own, created exclusively and never through a link. The ending signals
/// wait until the file is registered for removal on failure. Messages name
/// it by dosName. Standard output ("-") is written directly: the result
/// then has no temporary path. inPlace: the file is an input to be replaced
/// in place, which may be read-only and is never reached through a link
/// (the link itself is what gets replaced). failures: what a failed write,
/// close or naming of the file does; where the run goes on, the file takes
/// no more bytes once one failed, and its partial file goes at its close
/// (see stagedOutputFailed).
StagedOutput openForOutputStaged(int fileNumber, std::string_view dosName, bool inPlace = false,
                                 const WriteFailurePolicy& failures = {});
/// The same for a name whose creation target the caller has just resolved
/// (creationTargetOf of dosName), so that it is not looked up again.
StagedOutput openForOutputStaged(int fileNumber, std::string_view dosName,
                                 const CreationTarget& target, bool inPlace = false,
                                 const WriteFailurePolicy& failures = {});

/// True when a step of the staged output failed, under a policy that lets
/// the run go on, before or at its close: the failure is kept (see
/// takeWriteFailures), the partial file is gone, and the output is only
/// to be dropped. A failure of a commit behind the conversion is not known
/// here: it is kept as it happens.
bool stagedOutputFailed(const StagedOutput& staged);

/// Moves the closed temporary file over its target (the old file goes),
/// with the old file's permission bits. Ends the program with an error
/// line naming dosName when that fails; the temporary file is removed then.
void putStagedOutputInPlace(const StagedOutput& staged, std::string_view dosName);

/// Moves the closed temporary file to the name of hostPath, which must be
/// free (never replacing a file). Returns 0 or the host error number; on an
/// error the temporary file stays, still registered for removal. An unnamed
/// file made in place is closed once named: should that close fail, the
/// name goes again, the file with it, and closeFailed (when given) is set.
int moveStagedOutputTo(const StagedOutput& staged, std::string_view hostPath,
                       bool* closeFailed = nullptr);

/// The close that an unnamed file made in place leaves to its naming,
/// taken now, as any staged output's close (its descriptor kept): for a
/// file that is dropped, or named after other steps that could not be
/// undone. A failure ends the program with an error line naming dosName.
void closeStagedOutput(const StagedOutput& staged, std::string_view dosName);

/// Deletes the temporary file of a staged output that is not wanted.
void dropStagedOutput(const StagedOutput& staged);

/// Gives the closed staged output the permission bits (and, when running
/// as root, the owner and group) of the regular file at hostPath, through
/// the output's own descriptor. false when that failed.
bool copyPermissionsToStaged(const StagedOutput& staged, std::string_view hostPath);

/// True when the closed staged output holds the same bytes as the file at
/// hostPath (see sameFileContent).
bool stagedOutputSameAs(const StagedOutput& staged, std::string_view hostPath,
                        bool ignoreFinalMark);

/// An exclusive lock on a file that a run replaces, so that a second run
/// meeting it leaves it alone.
enum class LockResult {
  kLocked,       ///< this run holds the lock
  kBusy,         ///< another process holds it
  kChanged,      ///< the name no longer reaches the file that fileNumber has open
  kForeignLink,  ///< the name is another user's link (foreignLinkInSharedFolder)
};

/// Takes an exclusive lock (flock) on the file that fileNumber has open,
/// through a descriptor of its own on hostPath that stays open until
/// unlockReplacedFile, so that closing the input does not end the lock.
/// A lock that fails for another reason than a holder elsewhere ends the
/// program with an error line naming the file, as other file errors do.
LockResult lockReplacedFile(int fileNumber, std::string_view hostPath);

/// Lets go of the lock that lockReplacedFile took (nothing when none).
void unlockReplacedFile();

/// Whether the entry at target, through which the input fileNumber was
/// opened, is another user's link in a folder others may write (see
/// foreignLinkInSharedFolder). When the stat that resolved target saw a
/// regular file, the one the open reached, the open's own stat of it
/// answers; else the entry is looked at again.
bool foreignLinkAtInput(int fileNumber, const CreationTarget& target);

/// How the bytes written to an output compare with those read from an
/// input, watched while both are open (see compareWhileWriting).
enum class ContentMatch {
  kSame,       ///< equal (an end-of-file mark at the very end aside, when asked)
  kDifferent,  ///< they differ
  kUnknown,    ///< the input was not read to its end: compare the files
};

/// From now on every byte read from the input inputNumber and written to
/// the output outputNumber (both open, neither read nor written yet) is
/// compared as it passes, so that the files need not be read again.
/// endInputAtDifference: once they differ, the input ends at its next
/// read (a run that only asks whether they differ).
void compareWhileWriting(int inputNumber, int outputNumber, bool endInputAtDifference = false);
/// The outcome of the comparison, once both files are closed; the watch
/// ends. ignoreFinalMark: one byte 26 at the very end of either file is not
/// part of its content, as for sameFileContent.
ContentMatch comparedContent(bool ignoreFinalMark);

/// The output outputNumber is to get the modification time of the input
/// inputNumber (both open): set on its descriptor when it is closed, before
/// it is put in place. Nothing when either is standard input or output.
void keepInputTimeOnOutput(int inputNumber, int outputNumber);

/// True while the file number is open.
bool fileIsOpen(int fileNumber);

/// What fileLength gives for an input read as its bytes come (standard
/// input through a pipe) that goes on past its first 64 KB: its length is
/// not known before its end. One that ends within them has its length.
inline constexpr int64_t kLengthUnknown = -1;

/// Length of an open file in bytes, or kLengthUnknown.
int64_t fileLength(int fileNumber);
/// True while an open input has bytes left to read; for one read as its
/// bytes come, waits for the next of them or for the end.
bool inputHasMore(int fileNumber);
/// Reads up to count bytes (fewer only at the end of the file).
std::string readBytes(int fileNumber, int64_t count);
/// Reads up to count bytes into destination, as readBytes does, and gives
/// how many were read.
size_t readInto(int fileNumber, char* destination, size_t count);
/// For a caller that reads an open input at offsets of its own, on other
/// threads too, while the file stays open: its descriptor, or -1 when its
/// bytes must pass through readInto (they are compared as they pass, or
/// they are read as they come).
int positionalInput(int fileNumber);
/// Reads up to count bytes at offset of a descriptor positionalInput gave;
/// fewer at the end of the file, or on an error (failed set then). Safe on
/// any thread; the file position readInto uses is not moved.
size_t readInputAt(int descriptor, int64_t offset, char* destination, size_t count, bool& failed);
/// The next readInto of the input reads from offset on (bytes read ahead
/// are dropped).
void repositionInput(int fileNumber, int64_t offset);
/// Reads the next text line (without its CR LF, CR or LF); false at the end.
/// As in DOS text files, the first byte 26 ends the text: the bytes before
/// it on its line are the last line, and nothing after it is read.
bool readLine(int fileNumber, std::string& line);
/// Writes bytes (buffered).
void writeBytes(int fileNumber, std::string_view data);
/// Writes first and then second exactly as one writeBytes of both joined
/// (a line and its line end), without joining them.
void writeBytes(int fileNumber, std::string_view first, std::string_view second);
/// Room at the end of an output file's pending bytes, for a caller that
/// writes many short records in place rather than through writeBytes: at
/// least wanted bytes, flushing first when fewer are free. nullptr when the
/// file is not open for writing or its buffer cannot hold that many;
/// available is set to the room there is. The room is good until the next
/// call on the file.
char* outputRoom(int fileNumber, size_t wanted, size_t& available);
/// The first count bytes of the room outputRoom gave are written, as one
/// writeBytes of them would write them.
void commitOutput(int fileNumber, size_t count);
/// Flushes and closes the file; nothing happens when it is not open.
void closeFile(int fileNumber);
/// Closes every open file (program end), after the work of the layer's
/// own thread is done, and ends that thread.
void closeAllFiles();

/// Host path of an open file (for messages and cleanup).
std::string hostPathOfFile(int fileNumber);

/// The DOS name an open file was opened by (empty when not open).
std::string dosNameOfFile(int fileNumber);

}  // namespace scrivel::platform
