#include "scrivel/platform/dos_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <random>
#include <set>
#include <shared_mutex>
#include <vector>

#include "scrivel/platform/dos_fs.h"
#include "scrivel/platform/file_work.h"
#include "scrivel/platform/host_files.h"
#include "scrivel/platform/output_files.h"
#include "scrivel/platform/program_end.h"
#include "scrivel/platform/shared_folders.h"
#include "scrivel/platform/standard_streams.h"
#include "scrivel/platform/write_failures.h"
#include "scrivel/text/cp850.h"

namespace scrivel::platform {

namespace {

void settleFileWork();

// Large blocks: the conversion reads 6000-byte pieces and writes many short
// records, and neither should cost a system call each.
constexpr size_t kBufferSize = size_t{256} * 1024;

constexpr char kEndOfFileMark = '\x1a';

// Standard input through a pipe is read this far on opening: one that ends
// within it is an input of that length, as a file is; a longer one is read
// as it comes and has no length.
constexpr size_t kStreamLookAhead = size_t{64} * 1024;
static_assert(kStreamLookAhead < kBufferSize);

// The input descriptor handed out for reads at offsets on other threads:
// it is not closed while such a read is under way, and no read starts on
// it once it is closed, when the number may already name another file. A
// run ended by an error closes its files while those threads still read.
// Made once and never destroyed: the threads may outlive the program's end.
struct PositionalReads {
  std::shared_mutex lock;
  int descriptor = -1;  // set and cleared by the main thread, under lock
};

PositionalReads& positionalReads() {
  static auto* reads = new PositionalReads;
  return *reads;
}

// Closes a descriptor of the run, after any read of it at an offset.
int closeDescriptor(int fd) {
  PositionalReads& reads = positionalReads();
  if (fd == reads.descriptor) {
    const std::unique_lock<std::shared_mutex> held(reads.lock);
    reads.descriptor = -1;
  }
  return ::close(fd);
}

struct OpenFile {
  int number = 0;
  int fd = -1;
  bool writing = false;
  std::string dosName;
  std::string hostPath;
  std::vector<char> buffer;
  size_t start = 0;        // reading: first unread byte in buffer
  size_t end = 0;          // reading: end of the bytes read; writing: bytes pending
  bool atEnd = false;      // the host file has no more bytes
  bool textEnded = false;  // line reading met the end-of-file mark (code 26)
  // reading: bytes that come as they are sent (a pipe), read once, in order
  bool stream = false;
  // writing: the standard output of the data
  bool toStandardOutput = false;
  // reading: the length the check at opening saw (-1 unknown). The run asks
  // for the length of an input right after opening it, so that stat serves.
  int64_t openedLength = -1;
  // reading: the identity the check at opening saw (device, inode).
  uint64_t openedDevice = 0;
  uint64_t openedInode = 0;
  // reading: its count of hard links and its owner, from the same check.
  uint64_t openedLinks = 0;
  unsigned openedOwner = 0;
  // A staged output whose file the file work holds, not made yet (fd -1):
  // its bytes wait in the buffer. hostPath is the temporary name it was
  // given.
  bool held = false;
  // A staged output renamed over an existing file once complete.
  bool replacesOld = false;
  // The file of a staged output: its descriptor is kept past its close,
  // until the file is named or dropped. unnamed: made without a name.
  bool staged = false;
  bool unnamed = false;
  // An unnamed file made for a replacement in place: named only where the
  // name is free, so that it can be given up again, it keeps its own
  // descriptor open past its close, and is closed once named.
  bool closeAtNaming = false;
  // writing: the modification time it gets when it is closed (keepTime).
  bool keepTime = false;
  struct timespec keptTime {};
  // What a failed write or close of an output, or a failed read of an
  // input, does (see write_failures.h), and whether one failed and the run
  // went on: an output takes no more bytes then, an input gives no more.
  WriteFailurePolicy failures;
  bool failed = false;
  // writing a large output: its full buffers are written behind (the file
  // work's one output written so).
  bool behind = false;
};

// Open files by number. The numbers the program uses are small, and every
// write of a record looks its file up, so they sit in slots indexed by the
// number; any other number goes to the map.
constexpr int kSlots = 16;

struct FileTable {
  std::array<std::unique_ptr<OpenFile>, kSlots> slots;
  std::map<int, std::unique_ptr<OpenFile>> others;
};

FileTable& openFiles() {
  static FileTable table;
  return table;
}

std::unique_ptr<OpenFile>* slotOf(int fileNumber, bool create) {
  FileTable& table = openFiles();
  if (fileNumber >= 0 && fileNumber < kSlots) return &table.slots[static_cast<size_t>(fileNumber)];
  if (create) return &table.others[fileNumber];
  auto found = table.others.find(fileNumber);
  return found == table.others.end() ? nullptr : &found->second;
}

inline OpenFile* fileOf(int fileNumber) {
  if (fileNumber >= 0 && fileNumber < kSlots) {
    return openFiles().slots[static_cast<size_t>(fileNumber)].get();
  }
  std::unique_ptr<OpenFile>* slot = slotOf(fileNumber, false);
  return slot == nullptr ? nullptr : slot->get();
}

// Forgets an open file (its descriptor is closed or given up).
// Buffers of closed files, kept for the next ones: a run over many small
// files would otherwise allocate and clear two large buffers per file.
std::vector<std::vector<char>>& spareBuffers() {
  static std::vector<std::vector<char>> spares;
  return spares;
}

std::vector<char> takeBuffer() {
  std::vector<std::vector<char>>& spares = spareBuffers();
  if (spares.empty()) return std::vector<char>(kBufferSize);
  std::vector<char> buffer = std::move(spares.back());
  spares.pop_back();
  return buffer;
}

void keepBuffer(std::unique_ptr<OpenFile>& file) {
  constexpr size_t kSpares = 4;
  if (file && file->buffer.size() == kBufferSize && spareBuffers().size() < kSpares)
    spareBuffers().push_back(std::move(file->buffer));
}

void forget(int fileNumber) {
  if (const OpenFile* file = fileOf(fileNumber); file != nullptr && file->behind) {
    stopWritingBehind();
  }
  FileTable& table = openFiles();
  if (fileNumber >= 0 && fileNumber < kSlots) {
    keepBuffer(table.slots[static_cast<size_t>(fileNumber)]);
    table.slots[static_cast<size_t>(fileNumber)].reset();
  } else {
    auto found = table.others.find(fileNumber);
    if (found != table.others.end()) {
      keepBuffer(found->second);
      table.others.erase(found);
    }
  }
}

// The comparison of an output with an input while both pass through
// (compareWhileWriting). Each side's bytes are matched against the other's
// as they come; what one side has that the other has not reached yet waits
// in its queue (the input is read ahead in large blocks, so mostly the
// input waits). The first difference ends the watch's work: the files
// differ, and nothing more is kept.
struct Comparison {
  bool active = false;
  int inputNumber = 0;
  int outputNumber = 0;
  bool differs = false;
  int64_t inputLength = 0;   // bytes read from the input so far
  int64_t outputLength = 0;  // bytes written to the output so far
  char lastInput = 0;
  char lastOutput = 0;
  bool inputEnded = false;  // the input was read to its end
  std::string waiting;      // bytes of the side that is ahead, not matched yet
  size_t waitingStart = 0;
  bool inputAhead = true;  // which side the waiting bytes are from
  // The input ends at its next read once the sides differ: the answer is
  // known, the rest need not be read.
  bool endInputAtDifference = false;
};

Comparison& comparison() {
  static Comparison state;
  return state;
}

// Bytes of one side: matched against the other side's waiting bytes, the
// rest waits in turn.
void compareBytes(Comparison& state, bool fromInput, const char* data, size_t size) {
  if (size == 0) return;
  if (fromInput) {
    state.inputLength += static_cast<int64_t>(size);
    state.lastInput = data[size - 1];
  } else {
    state.outputLength += static_cast<int64_t>(size);
    state.lastOutput = data[size - 1];
  }
  if (state.differs) return;
  const size_t queued = state.waiting.size() - state.waitingStart;
  if (queued > 0 && state.inputAhead != fromInput) {
    const size_t both = std::min(queued, size);
    if (std::memcmp(state.waiting.data() + state.waitingStart, data, both) != 0) {
      state.differs = true;
      std::string().swap(state.waiting);
      state.waitingStart = 0;
      return;
    }
    state.waitingStart += both;
    data += both;
    size -= both;
    if (state.waitingStart == state.waiting.size()) {
      state.waiting.clear();
      state.waitingStart = 0;
    }
    if (size == 0) return;
  }
  if (state.waiting.empty()) state.inputAhead = fromInput;
  if (state.waitingStart > 0 && state.waitingStart >= state.waiting.size() / 2) {
    state.waiting.erase(0, state.waitingStart);
    state.waitingStart = 0;
  }
  state.waiting.append(data, size);
}

inline void watchRead(const OpenFile& file, const char* data, size_t size) {
  Comparison& state = comparison();
  if (state.active && file.number == state.inputNumber) compareBytes(state, true, data, size);
}

inline void watchWrite(const OpenFile& file, const char* data, size_t size) {
  Comparison& state = comparison();
  if (state.active && file.number == state.outputNumber) compareBytes(state, false, data, size);
}

[[noreturn]] void fail(const OpenFile& file, std::string_view what, int error) {
  const std::string name = file.dosName;
  forget(file.number);
  fatalFileError(name, what, error);
}

// A read of an input failed: reported as its policy says. When the run
// goes on, the input ends here, as if its bytes had run out; its caller
// asks inputFailed and drops what was made of it.
void failRead(OpenFile& file, std::string_view what, int error) {
  if (file.failures.endsRun) fail(file, what, error);
  if (file.failed) return;
  file.failed = true;
  file.atEnd = true;
  file.start = 0;
  file.end = 0;
  reportWriteFailure(file.failures, file.dosName, what, error);
}

// A write or close of an output failed: reported as its policy says. When
// the run goes on, the file takes no more bytes, and its close removes
// what was written of it.
void failWrite(OpenFile& file, std::string_view what, int error) {
  if (file.failed) return;
  // Where a failed file lets the run go on, a closed pipe on standard
  // output ends it as it ends any filter: the reader wants no more.
  if (file.toStandardOutput && error == EPIPE && !file.failures.endsRun) endOnClosedPipe();
  const std::string name = file.dosName;
  const WriteFailurePolicy policy = file.failures;
  if (policy.endsRun) {
    forget(file.number);
  } else {
    file.failed = true;
    file.end = 0;
  }
  reportWriteFailure(policy, name, what, error);
}

[[noreturn]] void notRegular(std::string_view dosName) {
  fatalFileError(std::string(dosName) + ": not a regular file", "opening", 0);
}

// ---- staged outputs: their closed files, their failures, and those the
// file work holds or finishes behind (see file_work.h)

// The files of staged outputs that are closed and not yet named or dropped,
// by the temporary name handed out: each keeps a descriptor of its own, by
// which it is named, given its permissions and compared. closeAtNaming: the
// file's own descriptor, whose close is still to come (see OpenFile).
struct ClosedStaged {
  int fd = -1;
  bool unnamed = false;
  bool closeAtNaming = false;
};
std::map<std::string, ClosedStaged>& closedStaged() {
  static std::map<std::string, ClosedStaged> files;
  return files;
}

// The descriptor of a closed staged output; -1 when there is none.
ClosedStaged closedStagedOf(const std::string& temporaryPath) {
  auto found = closedStaged().find(temporaryPath);
  return found == closedStaged().end() ? ClosedStaged{} : found->second;
}

void forgetClosedStaged(const std::string& temporaryPath) {
  auto found = closedStaged().find(temporaryPath);
  if (found == closedStaged().end()) return;
  if (found->second.fd >= 0) ::close(found->second.fd);
  closedStaged().erase(found);
}

// Keeps a closed staged output's descriptor under the name handed out.
void keepClosedStaged(const std::string& temporaryPath, ClosedStaged file) {
  forgetClosedStaged(temporaryPath);
  closedStaged()[temporaryPath] = file;
}

// Closes a staged output's descriptor as any close does (a failure is the
// close's), keeping a copy of it for the naming; closeAtNaming: keeps the
// descriptor itself, to be closed once the file is named.
int closeKeepingStaged(int fd, const std::string& temporaryPath, bool unnamed,
                       bool closeAtNaming = false) {
  if (closeAtNaming) {
    keepClosedStaged(temporaryPath, {fd, unnamed, true});
    return 0;
  }
  const int kept = closeKeepingCopy(fd);
  if (kept < 0) return -1;
  keepClosedStaged(temporaryPath, {kept, unnamed});
  return 0;
}

// Staged outputs, by the temporary name handed out, whose write failed
// under a policy that lets the run go on: their files are gone, and they
// are only to be dropped.
std::set<std::string>& failedStaged() {
  static std::set<std::string> names;
  return names;
}

// Closes an output whose write failed and whose failure was kept (the
// close's own failure is of no account now; closed: a failed close took
// the descriptor already): a staged one's partial file goes, an unnamed
// one with its descriptor.
void discardFailedOutput(OpenFile& file, bool closed = false) {
  if (file.behind) {
    int error = 0;
    uint64_t handedOver = 0;
    settleWritingBehind(error, handedOver);
    stopWritingBehind();
    file.behind = false;
  }
  if (file.fd >= 0 && !closed) closeDescriptor(file.fd);
  if (!file.staged) return;
  const std::string path = heldOutputPath(file.hostPath);
  if (file.fd >= 0 && !file.unnamed) ::unlink(path.c_str());
  keepOnFailure(path);
  failedStaged().insert(file.hostPath);
}

// An output whose write failed and whose failure was kept is closed by
// discardFailedOutput and forgotten: true then.
bool closedAsFailed(OpenFile& file) {
  if (!file.failed) return false;
  discardFailedOutput(file);
  forget(file.number);
  return true;
}

// The first open file that passes the test, or null.
template <typename Test>
OpenFile* firstOpenFile(Test test) {
  FileTable& table = openFiles();
  for (const auto& slot : table.slots)
    if (slot && test(*slot)) return slot.get();
  for (const auto& [number, file] : table.others)
    if (test(*file)) return file.get();
  return nullptr;
}

bool writingFileOpen() {
  return firstOpenFile([](const OpenFile& file) { return file.writing; }) != nullptr;
}

OpenFile* heldOutput() {
  return firstOpenFile([](const OpenFile& file) { return file.held; });
}

// An open output whose blocks are written behind, or null.
OpenFile* writtenBehindOutput() {
  return firstOpenFile([](const OpenFile& file) { return file.behind; });
}

bool fileWorkPending() {
  return closedOutputHeld() || heldOutput() != nullptr || writtenBehindOutput() != nullptr ||
         outputsBehindPending();
}

// Waits until every block of the file handed over is written; a failure is
// reported as the write at its hand-over would have reported it.
void settleWrittenBehind(OpenFile& file) {
  int error = 0;
  uint64_t handedOver = 0;
  if (settleWritingBehind(error, handedOver)) return;
  if (file.failures.endsRun) {
    const std::string name = file.dosName;
    forget(file.number);
    failAtMoment(handedOver, name, "writing", error);
  }
  stopWritingBehind();
  file.behind = false;
  failWrite(file, "writing", error);
}

// Ends the writing behind of the file after its last block.
void endWritingBehind(OpenFile& file) {
  if (!file.behind) return;
  settleWrittenBehind(file);
  stopWritingBehind();
  file.behind = false;
}

bool onlyFileWritten(const OpenFile& written) {
  return firstOpenFile([&written](const OpenFile& file) {
           return file.writing && &file != &written;
         }) == nullptr;
}

// Has the file work make the file of a held output now, as openOutput
// would have made it; a failure is reported at that moment.
void makeHeldFile(OpenFile& file) {
  file.held = false;  // made now, or never when that fails
  const MadeOutput made = makeOpenHeldOutput();
  if (made.fd < 0) {
    // Never made: nothing of it to remove; the failure is kept.
    file.staged = false;
    failedStaged().insert(file.hostPath);
    file.failed = true;
    file.end = 0;
    return;
  }
  file.fd = made.fd;
  file.unnamed = made.unnamed;
}

// The file of the held output, made at last (makeHeldOutput): from now on
// a closed staged output as any, or one whose failure is kept.
void keepMadeOutput(const MadeOutput& made) {
  if (made.fd < 0) {
    failedStaged().insert(made.handedOut);
    return;
  }
  keepClosedStaged(made.handedOut, {made.fd, made.unnamed});
}

bool settling = false;
// How many times the main thread has waited for the file work: a check of
// an entry made before a wait is not taken as made just now.
uint64_t settleCount = 0;

// Writes the pending bytes of an output. Only where printed text can be
// held (not on a terminal) are the blocks of a large output written behind
// the conversion.
void flushWrites(OpenFile& file) {
  if (file.failed) {
    file.end = 0;  // a failed output takes no more bytes
    return;
  }
  if (file.held) {
    // Too large to be held: the file is made now and written as it goes,
    // after the work of the earlier files (settling makes this one too).
    settleFileWork();
    if (file.held) makeHeldFile(file);
    if (file.failed) {
      file.end = 0;
      return;
    }
    // Its later blocks are written behind the conversion, as long as what
    // is printed can be held and no other file is written.
    if (workMayGoBehind() && onlyFileWritten(file)) {
      file.behind = startWritingBehind(file.fd, file.replacesOld);
    }
  }
  if (file.behind) {
    // A failure reported: the run ended, or the file takes no more bytes.
    if (writingBehindFailed()) settleWrittenBehind(file);
    if (workHeldTooLong()) settleFileWork();
    if (file.behind && file.end > 0) writeBehind(file.buffer, file.end);
    file.end = 0;
    return;
  }
  if (const int error = writeEveryByte(file.fd, file.buffer.data(), file.end); error != 0) {
    failWrite(file, "writing", error);
  }
  file.end = 0;
}

// An input read as it comes may keep the run waiting for its next bytes:
// what waits for standard output goes out first, so that the output of a
// filter keeps pace with its input.
void flushBeforeWaiting(const OpenFile& input) {
  OpenFile* output =
      firstOpenFile([](const OpenFile& file) { return file.toStandardOutput && file.end > 0; });
  if (output == nullptr) return;
  pollfd ready{input.fd, POLLIN, 0};
  if (::poll(&ready, 1, 0) == 1) return;  // bytes (or the end) are there already
  flushWrites(*output);
}

// Waits until a stream handed over in non-blocking mode has bytes again.
void waitForBytes(const OpenFile& input) {
  pollfd ready{input.fd, POLLIN, 0};
  while (::poll(&ready, 1, -1) < 0 && errno == EINTR) {
  }
}

// Refills the read buffer; false at the end of the file.
bool refill(OpenFile& file) {
  if (file.atEnd) return false;
  if (const Comparison& state = comparison();
      state.differs && state.endInputAtDifference && file.number == state.inputNumber) {
    file.atEnd = true;
    return false;
  }
  file.start = 0;
  file.end = 0;
  if (file.stream) flushBeforeWaiting(file);
  for (;;) {
    const ssize_t got = ::read(file.fd, file.buffer.data(), file.buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      if (file.stream && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        waitForBytes(file);
        continue;
      }
      failRead(file, "reading", errno);
      return false;
    }
    if (got == 0) {
      file.atEnd = true;
      return false;
    }
    file.end = static_cast<size_t>(got);
    watchRead(file, file.buffer.data(), file.end);
    return true;
  }
}

// Makes sure an open descriptor is a regular file. It was opened
// non-blocking so that a FIFO cannot hang us; for a regular file that mode
// changes nothing, so it is left as it is.
/// The file's length, when it is a regular file.
int64_t checkRegular(int fd, std::string_view dosName, struct stat* seen = nullptr) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    notRegular(dosName);
  }
  if (seen != nullptr) *seen = info;
  return static_cast<int64_t>(info.st_size);
}

void install(int fileNumber, int fd, bool writing, std::string_view dosName,
             const std::string& hostPath, int64_t openedLength = -1,
             const struct stat* opened = nullptr) {
  auto file = std::make_unique<OpenFile>();
  file->number = fileNumber;
  file->fd = fd;
  file->writing = writing;
  file->dosName = std::string(dosName);
  file->hostPath = hostPath;
  file->buffer = takeBuffer();
  file->openedLength = openedLength;
  if (opened != nullptr) {
    file->openedDevice = static_cast<uint64_t>(opened->st_dev);
    file->openedInode = static_cast<uint64_t>(opened->st_ino);
    file->openedLinks = static_cast<uint64_t>(opened->st_nlink);
    file->openedOwner = static_cast<unsigned>(opened->st_uid);
  }
  *slotOf(fileNumber, true) = std::move(file);
}

enum class OutputMode { kTruncate, kAppend, kStaged, kStagedInPlace };

/// Whether a stat of a file gives the identity, length and times of change
/// that an earlier stat of the same entry gave (stamped in seen).
bool sameStamp(const struct stat& info, const HostFileId& seen) {
  return seen.known && seen.stamped && seen.device == static_cast<uint64_t>(info.st_dev) &&
         seen.inode == static_cast<uint64_t>(info.st_ino) &&
         seen.size == static_cast<int64_t>(info.st_size) &&
         seen.modifiedSeconds == static_cast<int64_t>(info.st_mtim.tv_sec) &&
         seen.modifiedNanoseconds == static_cast<int64_t>(info.st_mtim.tv_nsec) &&
         seen.changedSeconds == static_cast<int64_t>(info.st_ctim.tv_sec) &&
         seen.changedNanoseconds == static_cast<int64_t>(info.st_ctim.tv_nsec);
}

/// The directory part of a host path ("." for a bare name).
std::string hostDirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The file this run holds its replacement lock on, as the stat after the
// lock saw it (see lockReplacedFile), and how many times the file work had
// been waited for when that stat was made.
struct LockedFile {
  std::string hostPath;
  struct stat info {};
  uint64_t settledBefore = 0;
};
LockedFile& lockedFile() {
  static LockedFile locked;
  return locked;
}

/// The process's file-creation mask, asked once.
mode_t creationMask() {
  static const mode_t mask = [] {
    const mode_t current = ::umask(0);
    ::umask(current);
    return current;
  }();
  return mask;
}

/// The group a new file in directory gets: the directory's own when it
/// has the set-group-ID bit, else the caller's. Each directory is asked
/// once per run; false when it cannot be.
bool newFileGroupIn(const std::string& directory, gid_t& group) {
  static std::map<std::string, struct stat> seen;
  auto found = seen.find(directory);
  if (found == seen.end()) {
    struct stat info {};
    if (::stat(directory.c_str(), &info) != 0) return false;
    found = seen.emplace(directory, info).first;
  }
  static const gid_t ownGroup = ::getegid();
  group = (found->second.st_mode & S_ISGID) != 0 ? found->second.st_gid : ownGroup;
  return true;
}

/// Creates the temporary file of an in-place replacement with the
/// permission bits, owner and group the replaced file has (owner and group
/// for root only), as the lock saw them: the finished file needs no change
/// of them before it takes the old one's place. permissionsCopied false
/// when the lock saw no file there (they are copied at the swap then).
int createReplacementTemporary(const std::string& targetPath, std::string& temporaryPath,
                               bool& permissionsCopied, bool& unnamed) {
  permissionsCopied = false;
  const LockedFile& locked = lockedFile();
  if (locked.hostPath.empty() || locked.hostPath != targetPath) {
    return createTemporaryBeside(targetPath, temporaryPath, false, unnamed);
  }
  const mode_t wanted = locked.info.st_mode & 07777;
  const int fd = createTemporaryBeside(targetPath, temporaryPath, false, unnamed, wanted & 0777);
  if (fd < 0) return fd;
  bool owned = true;
  if (effectiveUser() == 0) {
    gid_t group = 0;
    if (locked.info.st_uid != effectiveUser() ||
        !newFileGroupIn(hostDirectoryOf(temporaryPath), group) || group != locked.info.st_gid) {
      owned = false;
      // After chown, which may clear set-id bits, the mode below.
      permissionsCopied = ::fchown(fd, locked.info.st_uid, locked.info.st_gid) == 0;
      if (!permissionsCopied) return fd;
    }
  }
  // The creation mask or set-id bits: the mode is set as the old file has it.
  if ((wanted & 0777 & ~creationMask()) != wanted || !owned) {
    permissionsCopied = ::fchmod(fd, wanted) == 0;
    return fd;
  }
  permissionsCopied = true;
  return fd;
}

/// Opens fileNumber on a staged output whose file the file work holds, to
/// be made later: behind the run once complete, or when it grows too large
/// or the console output goes out before.
void installHeld(int fileNumber, std::string_view dosName, StagedOutput& staged) {
  staged.temporaryPath = temporaryNameBeside(staged.targetPath);
  OutputBehind output;
  output.dosName = std::string(dosName);
  output.failures = staged.failures;
  output.temporaryPath = staged.temporaryPath;
  output.targetPath = staged.targetPath;
  output.replacesOld = staged.replacesOld;
  output.created = workMoment();
  holdOutput(std::move(output));
  install(fileNumber, -1, true, dosName, staged.temporaryPath);
  OpenFile* file = fileOf(fileNumber);
  file->held = true;
  file->replacesOld = staged.replacesOld;
  file->staged = true;
  file->failures = staged.failures;
}

/// A staged output can wait in memory while the console output can be
/// held, and no other file is written meanwhile; every other
/// output is made after the work of the earlier files is done (settled
/// here).
bool mayDeferOutput(OutputMode mode, std::string_view dosName) {
  const bool mayDefer = mode == OutputMode::kStaged && !isStandardStreamName(dosName) &&
                        workMayGoBehind() && !writingFileOpen();
  if (!mayDefer || workHeldTooLong()) settleFileWork();
  return mayDefer;
}

/// The staged forms of openOutput, for a target checked as it checks one.
StagedOutput openStagedOutput(int fileNumber, std::string_view dosName, OutputMode mode,
                              const CreationTarget& target, bool mayDefer,
                              const WriteFailurePolicy& failures) {
  // The new file is the caller's: only root can give it back to the old
  // file's owner, anyone else would take another user's file over.
  if (mode == OutputMode::kStaged && target.exists && !ownedByCaller(target.hostPath)) {
    fatalFileError(dosName, "opening", EPERM);
  }
  StagedOutput staged;
  // In place, the lock has just looked at the entry, after taking the lock
  // and with no wait since: its check stands.
  const LockedFile& locked = lockedFile();
  const bool checkedByLock = mode == OutputMode::kStagedInPlace && !locked.hostPath.empty() &&
                             locked.hostPath == target.hostPath &&
                             locked.settledBefore == settleCount;
  if (target.exists && !checkedByLock && foreignLinkInSharedFolder(target.hostPath)) {
    // Put there by another user, maybe just now: not written through.
    staged.refusedLink = true;
    return staged;
  }
  staged.targetPath = target.hostPath;
  staged.replacesOld = target.exists;
  staged.failures = failures;
  struct stat link {};
  if (mode == OutputMode::kStaged && target.exists &&
      ::lstat(target.hostPath.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    // An output reached through a link is the file the link names: the
    // new file takes that file's place, and the link stays.
    char* resolved = ::realpath(target.hostPath.c_str(), nullptr);
    if (resolved == nullptr) fatalFileError(dosName, "opening", errno);
    staged.targetPath = resolved;
    std::free(resolved);
  }
  if (mayDefer) {
    installHeld(fileNumber, dosName, staged);
    return staged;
  }
  bool unnamed = false;
  const int fd =
      mode == OutputMode::kStagedInPlace
          ? createReplacementTemporary(staged.targetPath, staged.temporaryPath,
                                       staged.permissionsCopied, unnamed)
          : createTemporaryBeside(staged.targetPath, staged.temporaryPath, false, unnamed);
  if (fd < 0) {
    reportWriteFailure(failures, dosName, "creating", errno);
    staged.writeFailed = true;  // kept for the caller: nothing opened
    staged.temporaryPath.clear();
    return staged;
  }
  install(fileNumber, fd, true, dosName, staged.temporaryPath);
  OpenFile* file = fileOf(fileNumber);
  file->failures = failures;
  file->replacesOld = staged.replacesOld;
  file->staged = true;
  file->unnamed = unnamed;
  file->closeAtNaming = unnamed && mode == OutputMode::kStagedInPlace;
  return staged;
}

// Standard output ("-") as an output: written directly, nothing staged; a
// failed write does what failures says.
void openStandardOutputFile(int fileNumber, const WriteFailurePolicy& failures) {
  const int fd = openStandardOutputData();
  if (fd < 0) fatalFileError("standard output", "opening", errno);
  install(fileNumber, fd, true, "standard output", "");
  OpenFile& file = *fileOf(fileNumber);
  file.toStandardOutput = true;
  file.failures = failures;
}

// Ends the program with an error line when target cannot become the
// output dosName in this mode.
void checkOutputTarget(std::string_view dosName, OutputMode mode, const CreationTarget& target) {
  if (target.error == kDosFileNotFound) {
    // An empty base, wildcards: no file can have that name.
    fatalFileError(std::string(dosName) + ": not a usable DOS name", "opening", 0);
  }
  if (target.error != 0) {
    fatalFileError(dosName, "opening", target.error == kDosAccessDenied ? EACCES : ENOENT);
  }
  if (!target.exists) return;
  if (!target.belongsTo.empty()) {
    // The name is another file's cut form: writing would destroy that file.
    bool lossless = false;
    fatalFileError(
        std::string(dosName) + ": the name belongs to " + utf8ToCp850(target.belongsTo, lossless),
        "creating", 0);
  }
  if (target.kind != EntryKind::kFile) notRegular(dosName);
  if (mode != OutputMode::kStagedInPlace) {
    // A read-only file is not written, as DOS refuses it: also when the
    // host would allow it (a program run as root).
    struct stat info {};
    if (::stat(target.hostPath.c_str(), &info) == 0 && (info.st_mode & S_IWUSR) == 0) {
      fatalFileError(dosName, "opening", EACCES);
    }
  }
}

// An existing file written in place (a change report): never through
// another user's link where others may write.
int openExistingOutput(std::string_view dosName, OutputMode mode, const CreationTarget& target) {
  if (foreignLinkInSharedFolder(target.hostPath)) fatalFileError(dosName, "opening", EPERM);
  const int flags =
      O_WRONLY | O_NONBLOCK | O_CLOEXEC | (mode == OutputMode::kAppend ? O_APPEND : O_TRUNC);
  int fd = -1;
  do {
    fd = ::open(target.hostPath.c_str(), flags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) fatalFileError(dosName, "opening", errno);
  checkRegular(fd, dosName);
  return fd;
}

// A new file written under its name.
int createNewOutput(std::string_view dosName, OutputMode mode, const CreationTarget& target) {
  // O_EXCL also refuses a symbolic link, dangling or not, in the way.
  int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
  if (mode == OutputMode::kAppend) flags |= O_APPEND;
  int fd = -1;
  do {
    fd = ::open(target.hostPath.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) fatalFileError(dosName, "creating", errno);
  noteHostCreated(target.hostPath, EntryKind::kFile);
  return fd;
}

StagedOutput openOutput(int fileNumber, std::string_view dosName, OutputMode mode,
                        const CreationTarget* resolvedTarget = nullptr,
                        const WriteFailurePolicy& failures = {}) {
  closeFile(fileNumber);
  const bool mayDefer = mayDeferOutput(mode, dosName);
  if (isStandardStreamName(dosName)) {
    openStandardOutputFile(fileNumber, failures);
    return {};
  }
  const CreationTarget target =
      resolvedTarget != nullptr ? *resolvedTarget : creationTargetOf(dosName);
  // The same output again: what stands there must be the earlier one.
  if (outputBehindPendingOn(target.hostPath)) settleFileWork();
  checkOutputTarget(dosName, mode, target);
  if (mode == OutputMode::kStaged || mode == OutputMode::kStagedInPlace) {
    return openStagedOutput(fileNumber, dosName, mode, target, mayDefer, failures);
  }
  const int fd = target.exists ? openExistingOutput(dosName, mode, target)
                               : createNewOutput(dosName, mode, target);
  install(fileNumber, fd, true, dosName, target.hostPath);
  return {};
}

}  // namespace

namespace {

// The first bytes of a stream, past kStreamLookAhead: its length when it
// ends within that many.
void lookAhead(OpenFile& file) {
  while (file.end <= kStreamLookAhead) {
    const ssize_t got =
        ::read(file.fd, file.buffer.data() + file.end, file.buffer.size() - file.end);
    if (got < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        waitForBytes(file);
        continue;
      }
      failRead(file, "reading", errno);
      return;
    }
    if (got == 0) {
      file.atEnd = true;
      file.openedLength = static_cast<int64_t>(file.end);
      break;
    }
    file.end += static_cast<size_t>(got);
  }
  watchRead(file, file.buffer.data(), file.end);
}

// Standard input ("-"): a regular file is read as any input; a pipe or a
// device is read as its bytes come, through the file's own buffer only.
bool openStandardInput(int fileNumber, std::string_view dosName,
                       const WriteFailurePolicy& failures) {
  if (!isStandardStreamName(dosName)) return false;
  constexpr std::string_view kName = "standard input";
  const StandardInputData data = openStandardInputData();
  if (data.descriptor < 0) fatalFileError(kName, "reading", errno);
  if (data.seekable) {
    const int64_t length = checkRegular(data.descriptor, kName);
    install(fileNumber, data.descriptor, false, kName, "", length);
    fileOf(fileNumber)->failures = failures;
    return true;
  }
  install(fileNumber, data.descriptor, false, kName, "");
  OpenFile& file = *fileOf(fileNumber);
  file.failures = failures;
  file.stream = true;
  // What a look at the stream's start read comes first.
  const std::string held = takeHeldStandardInput();
  std::memcpy(file.buffer.data(), held.data(), std::min(held.size(), file.buffer.size()));
  file.end = std::min(held.size(), file.buffer.size());
  lookAhead(file);
  return true;
}

void openHostForInput(int fileNumber, std::string_view dosName, const std::string& path,
                      const WriteFailurePolicy& failures) {
  if (outputBehindPendingOn(path)) settleFileWork();
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) fatalFileError(dosName, "opening", errno);
  struct stat opened {};
  const int64_t length = checkRegular(fd, dosName, &opened);
  install(fileNumber, fd, false, dosName, path, length, &opened);
  fileOf(fileNumber)->failures = failures;
}

}  // namespace

void openForInput(int fileNumber, std::string_view dosName, const WriteFailurePolicy& failures) {
  closeFile(fileNumber);
  if (openStandardInput(fileNumber, dosName, failures)) return;
  const ResolvedName resolved = resolveDosName(dosName);
  if (resolved.error != 0) fatalFileError(dosName, "opening", ENOENT);
  if (resolved.kind != EntryKind::kFile) notRegular(dosName);
  openHostForInput(fileNumber, dosName, resolved.hostPath(), failures);
}

void openForInput(int fileNumber, std::string_view dosName, const CreationTarget& target,
                  const WriteFailurePolicy& failures) {
  closeFile(fileNumber);
  if (openStandardInput(fileNumber, dosName, failures)) return;
  if (!target.exists) fatalFileError(dosName, "opening", ENOENT);
  if (target.kind != EntryKind::kFile) notRegular(dosName);
  openHostForInput(fileNumber, dosName, target.hostPath, failures);
}

bool openForInputIfThere(int fileNumber, std::string_view dosName, const CreationTarget& target,
                         const WriteFailurePolicy& failures) {
  closeFile(fileNumber);
  if (openStandardInput(fileNumber, dosName, failures)) return true;
  if (!target.exists) return false;
  if (target.kind != EntryKind::kFile) notRegular(dosName);
  if (outputBehindPendingOn(target.hostPath)) settleFileWork();
  int fd = -1;
  struct stat opened {};
  bool openedSeen = false;
  // Opened ahead, and still the file the check at its turn found: its
  // bytes are read from now on, as if it had been opened just now. Where
  // that check found it just as the stat made at the early open did (the
  // same length and times of change), that stat serves as the open's.
  if (struct stat ahead{}; takeInputOpenedAhead(target.hostPath, target.id, fd, ahead)) {
    openedSeen = sameStamp(ahead, target.id);
    if (openedSeen) opened = ahead;
  }
  while (fd < 0) {
    fd = ::open(target.hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 || errno != EINTR) break;
  }
  if (fd < 0 && errno == ENOENT) return false;
  if (fd < 0) fatalFileError(dosName, "opening", errno);
  if (openedSeen && !S_ISREG(opened.st_mode)) {
    ::close(fd);
    notRegular(dosName);
  }
  const int64_t length =
      openedSeen ? static_cast<int64_t>(opened.st_size) : checkRegular(fd, dosName, &opened);
  install(fileNumber, fd, false, dosName, target.hostPath, length, &opened);
  fileOf(fileNumber)->failures = failures;
  return true;
}

void openForOutput(int fileNumber, std::string_view dosName) {
  openOutput(fileNumber, dosName, OutputMode::kTruncate);
}

void openDiscardingOutput(int fileNumber) {
  const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (fd < 0) fatalFileError("NUL", "opening", errno);
  install(fileNumber, fd, true, "NUL", "/dev/null");
}

void openForAppend(int fileNumber, std::string_view dosName) {
  openOutput(fileNumber, dosName, OutputMode::kAppend);
}

StagedOutput openForOutputStaged(int fileNumber, std::string_view dosName, bool inPlace,
                                 const WriteFailurePolicy& failures) {
  return openOutput(fileNumber, dosName, inPlace ? OutputMode::kStagedInPlace : OutputMode::kStaged,
                    nullptr, failures);
}

StagedOutput openForOutputStaged(int fileNumber, std::string_view dosName,
                                 const CreationTarget& target, bool inPlace,
                                 const WriteFailurePolicy& failures) {
  return openOutput(fileNumber, dosName, inPlace ? OutputMode::kStagedInPlace : OutputMode::kStaged,
                    &target, failures);
}

bool stagedOutputFailed(const StagedOutput& staged) {
  return staged.writeFailed || failedStaged().count(staged.temporaryPath) != 0;
}

void putStagedOutputInPlace(const StagedOutput& staged, std::string_view dosName) {
  if (staged.temporaryPath.empty()) return;                     // standard output
  if (failedStaged().erase(staged.temporaryPath) != 0) return;  // gone, its failure kept
  if (closedOutputHeld(staged.temporaryPath)) {
    if (!finishHeldOutput(dosName)) settleFileWork();
    // Known from now on as the file it becomes, also where a look at its
    // name comes before it stands there.
    if (!staged.replacesOld) {
      noteHostComing(staged.targetPath);
      noteHostCreated(staged.targetPath, EntryKind::kFile);
    }
    return;
  }
  settleFileWork();
  const std::string temporaryPath = heldOutputPath(staged.temporaryPath);
  const ClosedStaged file = closedStagedOf(staged.temporaryPath);
  // The old file's permission bits (and owner, for root), as it has them
  // now, are given through this run's own descriptor.
  if (staged.replacesOld) applyPermissions(file.fd, permissionsOfEntry(staged.targetPath));
  const int error =
      file.fd < 0 ? EBADF
                  : nameOutputFile(file.fd, file.unnamed, temporaryPath, staged.targetPath,
                                   staged.replacesOld ? NameTaken::kYes : NameTaken::kMaybe, false);
  if (error != 0) {
    reportWriteFailure(staged.failures, dosName, "renaming the finished file as", error);
    // Kept for the caller: the finished file goes (an unnamed one with its
    // descriptor; ENOENT: the hidden name is no longer this run's file).
    if (!file.unnamed && error != ENOENT) ::unlink(temporaryPath.c_str());
    forgetClosedStaged(staged.temporaryPath);
    keepOnFailure(temporaryPath);
    return;
  }
  forgetClosedStaged(staged.temporaryPath);
  keepOnFailure(temporaryPath);
  if (!staged.replacesOld) noteHostCreated(staged.targetPath, EntryKind::kFile);
}

void closeStagedOutput(const StagedOutput& staged, std::string_view dosName) {
  const ClosedStaged file = closedStagedOf(staged.temporaryPath);
  if (!file.closeAtNaming || file.fd < 0) return;
  // From here the descriptor is the close's, not the entry's.
  closedStaged()[staged.temporaryPath] = {-1, file.unnamed, false};
  if (closeKeepingStaged(file.fd, staged.temporaryPath, file.unnamed) != 0) {
    reportWriteFailure(staged.failures, dosName, "closing", errno);
    // Kept for the caller: the file, unnamed, went with its descriptor.
    failedStaged().insert(staged.temporaryPath);
  }
}

bool copyPermissionsToStaged(const StagedOutput& staged, std::string_view hostPath) {
  const ClosedStaged file = closedStagedOf(staged.temporaryPath);
  return file.fd >= 0 && applyPermissions(file.fd, permissionsOfEntry(std::string(hostPath)));
}

bool stagedOutputSameAs(const StagedOutput& staged, std::string_view hostPath,
                        bool ignoreFinalMark) {
  const ClosedStaged file = closedStagedOf(staged.temporaryPath);
  return sameFileContent(hostPath, file.fd, ignoreFinalMark);
}

int moveStagedOutputTo(const StagedOutput& staged, std::string_view hostPath, bool* closeFailed) {
  const std::string target(hostPath);
  const ClosedStaged file = closedStagedOf(staged.temporaryPath);
  if (file.fd < 0) return EBADF;
  // Never replace: whatever took the name meanwhile stays.
  if (const int error = nameOutputFile(file.fd, file.unnamed, staged.temporaryPath, target,
                                       NameTaken::kMustBeFree, false);
      error != 0) {
    return error;
  }
  if (file.closeAtNaming) {
    // The close that the file's own close left to here. Should it fail,
    // the name goes again, as it was free: the entry can only be this
    // run's file, or one that another user could as well remove there.
    closedStaged()[staged.temporaryPath].fd = -1;
    if (::close(file.fd) != 0 && errno != EINTR) {
      const int error = errno;
      ::unlink(target.c_str());
      if (closeFailed != nullptr) *closeFailed = true;
      return error;
    }
  }
  forgetClosedStaged(staged.temporaryPath);
  keepOnFailure(staged.temporaryPath);
  noteHostCreated(target, EntryKind::kFile);
  return 0;
}

void dropStagedOutput(const StagedOutput& staged) {
  if (staged.temporaryPath.empty()) return;
  if (failedStaged().erase(staged.temporaryPath) != 0) return;  // gone already
  if (closedOutputHeld(staged.temporaryPath)) {
    dropHeldOutput();  // never made: nothing to delete
    return;
  }
  if (OpenFile* file = heldOutput(); file != nullptr && file->hostPath == staged.temporaryPath) {
    makeHeldFile(*file);  // deleted while open, as it would have been
  }
  const std::string temporaryPath = heldOutputPath(staged.temporaryPath);
  const ClosedStaged file = closedStagedOf(staged.temporaryPath);
  // An unnamed file goes with its descriptor.
  if (!file.unnamed) ::unlink(temporaryPath.c_str());
  forgetClosedStaged(staged.temporaryPath);
  keepOnFailure(temporaryPath);
}

namespace {
int lockDescriptor = -1;
}  // namespace

LockResult lockReplacedFile(int fileNumber, std::string_view hostPath) {
  unlockReplacedFile();
  OpenFile* file = fileOf(fileNumber);
  if (file == nullptr || file->writing || file->openedInode == 0) return LockResult::kChanged;
  // The lock is taken on the file's own descriptor, which then outlives
  // the file's close and ends with the lock.
  int result = 0;
  do {
    result = ::flock(file->fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  // Not locked (or locked on the wrong file, below): the input's close
  // lets go of the descriptor, and of a lock taken, as ever. Only a lock
  // held elsewhere means another run; any other failure (no locks left, an
  // I/O error of a network file system) is an error of this file.
  if (result != 0 && errno != EWOULDBLOCK) fatalFileError(file->dosName, "locking", errno);
  if (result != 0) return LockResult::kBusy;
  const std::string path(hostPath);
  struct stat now {};
  if (::lstat(path.c_str(), &now) != 0) return LockResult::kChanged;
  // A link another user may have put in the file's place since it was
  // looked at: not written through.
  if (foreignLinkInSharedFolder(path, now)) return LockResult::kForeignLink;
  // Locked: the name must still reach the file, or another run replaced
  // it between the open and the lock. A symbolic link is followed; any
  // other entry is the file itself, as the lstat saw it.
  if ((S_ISLNK(now.st_mode) && ::stat(path.c_str(), &now) != 0) ||
      static_cast<uint64_t>(now.st_dev) != file->openedDevice ||
      static_cast<uint64_t>(now.st_ino) != file->openedInode) {
    return LockResult::kChanged;
  }
  lockDescriptor = file->fd;
  lockedFile() = {path, now, settleCount};
  inputsLockedBeforeReading();
  return LockResult::kLocked;
}

void unlockReplacedFile() {
  if (lockDescriptor < 0) return;
  lockedFile().hostPath.clear();
  const int fd = lockDescriptor;
  lockDescriptor = -1;
  // A file still open on the descriptor gives it up: it is closed here.
  for (auto& slot : openFiles().slots) {
    if (slot && slot->fd == fd) slot->fd = -1;
  }
  closeDescriptor(fd);  // ends the lock
}

bool foreignLinkAtInput(int fileNumber, const CreationTarget& target) {
  const OpenFile* file = fileOf(fileNumber);
  if (file == nullptr || file->writing || !target.id.plainEntry ||
      target.id.device != file->openedDevice || target.id.inode != file->openedInode) {
    return foreignLinkInSharedFolder(target.hostPath);
  }
  return foreignHardLinkInSharedFolder(target.hostPath, file->openedLinks, file->openedOwner);
}

bool fileIsOpen(int fileNumber) {
  return fileOf(fileNumber) != nullptr;
}

int64_t fileLength(int fileNumber) {
  OpenFile* file = fileOf(fileNumber);
  if (file == nullptr) return 0;
  if (file->writing) flushWrites(*file);
  if (file->behind) settleWrittenBehind(*file);
  if (!file->writing && file->openedLength >= 0) return file->openedLength;
  if (file->stream) return kLengthUnknown;
  struct stat info {};
  if (::fstat(file->fd, &info) != 0) {
    if (file->writing) fail(*file, "reading", errno);
    failRead(*file, "reading", errno);
    return 0;
  }
  return static_cast<int64_t>(info.st_size);
}

std::string readBytes(int fileNumber, int64_t count) {
  OpenFile* file = fileOf(fileNumber);
  std::string data;
  if (file == nullptr || file->writing || count <= 0) return data;
  const auto wanted = static_cast<size_t>(count);
  data.reserve(std::min(wanted, kBufferSize));
  while (data.size() < wanted) {
    if (file->start == file->end && !refill(*file)) break;
    const size_t take = std::min(wanted - data.size(), file->end - file->start);
    data.append(file->buffer.data() + file->start, take);
    file->start += take;
  }
  return data;
}

size_t readInto(int fileNumber, char* destination, size_t count) {
  OpenFile* file = fileOf(fileNumber);
  if (file == nullptr || file->writing) return 0;
  size_t done = 0;
  while (done < count) {
    if (file->start == file->end && !refill(*file)) break;
    const size_t take = std::min(count - done, file->end - file->start);
    std::memcpy(destination + done, file->buffer.data() + file->start, take);
    file->start += take;
    done += take;
  }
  return done;
}

int positionalInput(int fileNumber) {
  const OpenFile* file = fileOf(fileNumber);
  if (file == nullptr || file->writing || file->fd < 0 || file->stream) return -1;
  const Comparison& state = comparison();
  if (state.active && state.inputNumber == fileNumber) return -1;
  PositionalReads& reads = positionalReads();
  const std::unique_lock<std::shared_mutex> held(reads.lock);
  reads.descriptor = file->fd;
  return file->fd;
}

size_t readInputAt(int descriptor, int64_t offset, char* destination, size_t count, bool& failed) {
  failed = false;
  PositionalReads& reads = positionalReads();
  const std::shared_lock<std::shared_mutex> held(reads.lock);
  if (descriptor != reads.descriptor) {
    // Closed meanwhile (a run that ends on an error closes every file).
    failed = true;
    return 0;
  }
  size_t done = 0;
  while (done < count) {
    const ssize_t got = ::pread(descriptor, destination + done, count - done,
                                static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (got < 0) {
      if (errno == EINTR) continue;
      failed = true;
      break;
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

bool inputHasMore(int fileNumber) {
  OpenFile* file = fileOf(fileNumber);
  if (file == nullptr || file->writing) return false;
  return file->start < file->end || refill(*file);
}

void repositionInput(int fileNumber, int64_t offset) {
  OpenFile* file = fileOf(fileNumber);
  if (file == nullptr || file->writing || file->fd < 0) return;
  file->start = 0;
  file->end = 0;
  file->atEnd = false;
  if (::lseek(file->fd, static_cast<off_t>(offset), SEEK_SET) < 0)
    failRead(*file, "reading", errno);
}

bool inputFailed(int fileNumber) {
  const OpenFile* file = fileOf(fileNumber);
  return file != nullptr && !file->writing && file->failed;
}

void abandonOutput(int fileNumber) {
  OpenFile* file = fileOf(fileNumber);
  if (file == nullptr || !file->writing || file->failed) return;
  file->failed = true;
  file->end = 0;
  closedAsFailed(*file);
}

namespace {

// The first line end (CR or LF) in [begin, stop), nullptr when none.
const char* firstLineEnd(const char* begin, const char* stop) {
  const char* lf =
      static_cast<const char*>(std::memchr(begin, '\n', static_cast<size_t>(stop - begin)));
  const char* limit = lf != nullptr ? lf : stop;
  const char* cr =
      static_cast<const char*>(std::memchr(begin, '\r', static_cast<size_t>(limit - begin)));
  return cr != nullptr ? cr : lf;
}

// Past the line end at eol: CR LF is one line end, even when the LF is in
// the next block.
void passLineEnd(OpenFile& file, const char* eol) {
  file.start = static_cast<size_t>(eol - file.buffer.data()) + 1;
  if (*eol != '\r') return;
  if (file.start == file.end) refill(file);
  if (file.start < file.end && file.buffer[file.start] == '\n') ++file.start;
}

}  // namespace

bool readLine(int fileNumber, std::string& line) {
  line.clear();
  OpenFile* file = fileOf(fileNumber);
  if (file == nullptr || file->writing || file->textEnded) return false;
  if (file->start == file->end && !refill(*file)) return false;
  for (;;) {
    const char* begin = file->buffer.data() + file->start;
    const char* stop = file->buffer.data() + file->end;
    const char* eol = firstLineEnd(begin, stop);
    // A text file ends at its first end-of-file mark: what stands before it
    // on its line is the last line, and nothing after it is read.
    const char* mark = static_cast<const char*>(std::memchr(
        begin, kEndOfFileMark, static_cast<size_t>((eol != nullptr ? eol : stop) - begin)));
    if (mark != nullptr) {
      line.append(begin, static_cast<size_t>(mark - begin));
      file->start = static_cast<size_t>(mark - file->buffer.data());
      file->textEnded = true;
      return !line.empty();
    }
    if (eol == nullptr) {
      line.append(begin, static_cast<size_t>(stop - begin));
      file->start = file->end;
      if (!refill(*file)) return true;  // the last line has no line end
      continue;
    }
    line.append(begin, static_cast<size_t>(eol - begin));
    passLineEnd(*file, eol);
    return true;
  }
}

void writeBytes(int fileNumber, std::string_view data) {
  OpenFile* file = fileOf(fileNumber);
  if (file == nullptr || !file->writing) return;
  watchWrite(*file, data.data(), data.size());
  if (file->end + data.size() > file->buffer.size()) flushWrites(*file);
  if (data.size() >= file->buffer.size()) {
    // Large blocks go straight out, after those handed over.
    if (file->held) flushWrites(*file);
    if (file->behind) settleWrittenBehind(*file);
    if (file->failed) return;
    if (const int error = writeEveryByte(file->fd, data.data(), data.size()); error != 0) {
      failWrite(*file, "writing", error);
    }
    return;
  }
  std::memcpy(file->buffer.data() + file->end, data.data(), data.size());
  file->end += data.size();
}

void writeBytes(int fileNumber, std::string_view first, std::string_view second) {
  OpenFile* file = fileOf(fileNumber);
  if (file == nullptr || !file->writing) return;
  const size_t total = first.size() + second.size();
  // The common case: both fit in the buffer, as their join would.
  if (file->end + total <= file->buffer.size()) {
    watchWrite(*file, first.data(), first.size());
    watchWrite(*file, second.data(), second.size());
    std::memcpy(file->buffer.data() + file->end, first.data(), first.size());
    std::memcpy(file->buffer.data() + file->end + first.size(), second.data(), second.size());
    file->end += total;
    return;
  }
  std::string joined;
  joined.reserve(total);
  joined.append(first);
  joined.append(second);
  writeBytes(fileNumber, joined);
}

char* outputRoom(int fileNumber, size_t wanted, size_t& available) {
  available = 0;
  OpenFile* file = fileOf(fileNumber);
  if (file == nullptr || !file->writing || wanted > file->buffer.size()) return nullptr;
  if (file->buffer.size() - file->end < wanted) flushWrites(*file);
  available = file->buffer.size() - file->end;
  return file->buffer.data() + file->end;
}

void commitOutput(int fileNumber, size_t count) {
  OpenFile* file = fileOf(fileNumber);
  if (file == nullptr || !file->writing) return;
  const size_t taken = std::min(count, file->buffer.size() - file->end);
  watchWrite(*file, file->buffer.data() + file->end, taken);
  file->end += taken;
}

void keepInputTimeOnOutput(int inputNumber, int outputNumber) {
  const OpenFile* input = fileOf(inputNumber);
  OpenFile* output = fileOf(outputNumber);
  if (input == nullptr || output == nullptr || !output->writing || output->toStandardOutput) return;
  struct stat info {};
  if (input->stream || input->fd < 0 || ::fstat(input->fd, &info) != 0 || !S_ISREG(info.st_mode))
    return;
  // A file held in memory to be made behind the run gets no time there:
  // it is made now, as a larger one is.
  if (output->held) makeHeldFile(*output);
  output->keepTime = true;
  output->keptTime = info.st_mtim;
}

void compareWhileWriting(int inputNumber, int outputNumber, bool endInputAtDifference) {
  Comparison& state = comparison();
  state = Comparison{};
  state.active = true;
  state.inputNumber = inputNumber;
  state.outputNumber = outputNumber;
  state.endInputAtDifference = endInputAtDifference;
}

ContentMatch comparedContent(bool ignoreFinalMark) {
  Comparison& state = comparison();
  const Comparison done = std::move(state);
  state = Comparison{};
  if (!done.active) return ContentMatch::kUnknown;
  if (done.differs) return ContentMatch::kDifferent;
  if (!done.inputEnded) return ContentMatch::kUnknown;
  // Every byte both sides have was matched: the contents are the same when
  // their lengths are, each without its final mark when that does not count.
  const int64_t inputLength =
      done.inputLength - (ignoreFinalMark && done.inputLength > 0 && done.lastInput == '\x1a');
  const int64_t outputLength =
      done.outputLength - (ignoreFinalMark && done.outputLength > 0 && done.lastOutput == '\x1a');
  return inputLength == outputLength ? ContentMatch::kSame : ContentMatch::kDifferent;
}

namespace {

// The close of a held output, complete and small: held on by the file
// work until it is put in place; true then (the file forgotten). Without
// room to hold it, it is made, written and closed now, after the work of
// the earlier files, as a large output is.
bool heldForCommit(OpenFile& file) {
  try {
    closeHeldOutput(std::string_view(file.buffer.data(), file.end));
    forget(file.number);
    return true;
  } catch (const std::bad_alloc&) {
    settleFileWork();
    if (file.held) makeHeldFile(file);
    return false;
  }
}

}  // namespace

void closeFile(int fileNumber) {
  OpenFile* file = fileOf(fileNumber);
  if (file == nullptr) return;
  // One closed output waits at most: with another one (never met in a run)
  // both are written out as their closes would have written them.
  if (file->held && closedOutputHeld()) settleFileWork();
  if (file->held && heldForCommit(*file)) return;
  if (closedAsFailed(*file)) return;
  if (file->fd < 0 || file->fd == lockDescriptor) {
    // The descriptor holds this run's lock on the file, until it is let go
    // (or was given up with the lock already).
    forget(fileNumber);
    return;
  }
  if (Comparison& state = comparison(); state.active && fileNumber == state.inputNumber) {
    // Read to its end: every byte of the file went by (the length the
    // open saw, or the host said there is no more).
    state.inputEnded =
        file->atEnd || (file->openedLength >= 0 && state.inputLength == file->openedLength);
    state.inputNumber = -1;
  }
  if (Comparison& state = comparison(); state.active && fileNumber == state.outputNumber) {
    state.outputNumber = -1;
  }
  if (file->writing) flushWrites(*file);
  endWritingBehind(*file);
  if (closedAsFailed(*file)) return;
  if (file->keepTime) {
    // After the last byte: a write would set the time again.
    const std::array<struct timespec, 2> times{{{0, UTIME_OMIT}, file->keptTime}};
    ::futimens(file->fd, times.data());
  }
  if (file->staged) {
    // Named, given its permissions or compared once closed: through a
    // descriptor of its own, never by a name another user may change.
    if (closeKeepingStaged(file->fd, file->hostPath, file->unnamed, file->closeAtNaming) != 0) {
      failWrite(*file, "closing", errno);
    }
  } else if (closeDescriptor(file->fd) != 0 && errno != EINTR) {
    failWrite(*file, "closing", errno);
  }
  if (file->failed) discardFailedOutput(*file, true);
  forget(fileNumber);
}

void closeAllFiles() {
  settleFileWork();
  FileTable& table = openFiles();
  for (int number = 0; number < kSlots; ++number) closeFile(number);
  while (!table.others.empty()) closeFile(table.others.begin()->first);
  // An output closed here stays as its temporary file, as it would have.
  settleFileWork();
  endFileWork();
}

namespace {

// Small outputs of a run over many files are finished behind while the
// next files are converted (see file_work.h). Waits for that work, then
// lets the console's output held meanwhile go; a failure in it is
// reported as it would have been at its moment (the console going back
// there) and ends the program. The program end calls it before it reports
// a failure of its own.
void settleFileWork() {
  if (settling) return;
  if (!fileWorkPending()) {
    hostEntriesArrived();
    releaseHeldOutput();
    return;
  }
  settling = true;
  ++settleCount;
  if (settleOutputsBehind()) {
    settling = false;
    return;  // a commit's failure is being reported: nothing after it happens
  }
  if (OpenFile* file = heldOutput()) makeHeldFile(*file);
  if (OpenFile* file = writtenBehindOutput()) settleWrittenBehind(*file);
  if (const std::optional<MadeOutput> made = makeClosedHeldOutput()) keepMadeOutput(*made);
  settling = false;
  hostEntriesArrived();
  releaseHeldOutput();
}

// The program end closes the files and ends their work through these; a
// look at a host path whose output is still being committed waits here.
[[maybe_unused]] const bool endStepsGiven = [] {
  setFileEndSteps({settleFileWork, closeAllFiles, endFileWork});
  return true;
}();

}  // namespace

std::string hostPathOfFile(int fileNumber) {
  const OpenFile* file = fileOf(fileNumber);
  return file == nullptr ? std::string() : file->hostPath;
}

std::string dosNameOfFile(int fileNumber) {
  const OpenFile* file = fileOf(fileNumber);
  return file == nullptr ? std::string() : file->dosName;
}

}  // namespace scrivel::platform
