#include "scrivel/platform/dos_file.h"

#include <fcntl.h>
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
#include <random>
#include <vector>

#include "scrivel/platform/dos_fs.h"
#include "scrivel/platform/host_files.h"
#include "scrivel/platform/program_end.h"
#include "scrivel/platform/standard_streams.h"
#include "scrivel/text/cp850.h"

namespace scrivel::platform {
namespace {

// Large blocks: the conversion reads 6000-byte pieces and writes many short
// records, and neither should cost a system call each.
constexpr size_t kBufferSize = size_t{256} * 1024;

constexpr char kEndOfFileMark = '\x1a';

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
  // reading: the length the check at opening saw (-1 unknown). The run asks
  // for the length of an input right after opening it, so that stat serves.
  int64_t openedLength = -1;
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

[[noreturn]] void fail(const OpenFile& file, std::string_view what, int error) {
  const std::string name = file.dosName;
  forget(file.number);
  fatalFileError(name, what, error);
}

[[noreturn]] void notRegular(std::string_view dosName) {
  fatalFileError(std::string(dosName) + ": not a regular file", "opening", 0);
}

void flushWrites(OpenFile& file) {
  size_t done = 0;
  while (done < file.end) {
    const ssize_t written = ::write(file.fd, file.buffer.data() + done, file.end - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      fail(file, "writing", errno);
    }
    if (written == 0) fail(file, "writing", ENOSPC);
    done += static_cast<size_t>(written);
  }
  file.end = 0;
}

// Refills the read buffer; false at the end of the file.
bool refill(OpenFile& file) {
  if (file.atEnd) return false;
  file.start = 0;
  file.end = 0;
  for (;;) {
    const ssize_t got = ::read(file.fd, file.buffer.data(), file.buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      fail(file, "reading", errno);
    }
    if (got == 0) {
      file.atEnd = true;
      return false;
    }
    file.end = static_cast<size_t>(got);
    return true;
  }
}

// Makes sure an open descriptor is a regular file. It was opened
// non-blocking so that a FIFO cannot hang us; for a regular file that mode
// changes nothing, so it is left as it is.
/// The file's length, when it is a regular file.
int64_t checkRegular(int fd, std::string_view dosName) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    notRegular(dosName);
  }
  return static_cast<int64_t>(info.st_size);
}

void install(int fileNumber, int fd, bool writing, std::string_view dosName,
             const std::string& hostPath, int64_t openedLength = -1) {
  auto file = std::make_unique<OpenFile>();
  file->number = fileNumber;
  file->fd = fd;
  file->writing = writing;
  file->dosName = std::string(dosName);
  file->hostPath = hostPath;
  file->buffer = takeBuffer();
  file->openedLength = openedLength;
  *slotOf(fileNumber, true) = std::move(file);
}

enum class OutputMode { kTruncate, kAppend, kNew, kStaged, kStagedInPlace };

/// The directory part of a host path ("." for a bare name).
std::string hostDirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

/// A hidden name of this run's own beside targetPath: the target's name
/// (cut to leave room) and eight random hexadecimal digits. Only lower-case
/// letters are added, so two runs never make names that differ only in case.
std::string temporaryNameBeside(const std::string& targetPath) {
  static std::mt19937_64 generator = [] {
    std::random_device device;
    std::seed_seq seed{device(), device(), static_cast<unsigned>(::getpid())};
    return std::mt19937_64(seed);
  }();
  const size_t slash = targetPath.rfind('/');
  std::string leaf = slash == std::string::npos ? targetPath : targetPath.substr(slash + 1);
  if (leaf.size() > 200) leaf.resize(200);
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(generator() & 0xffffffffu));
  const std::string directory = hostDirectoryOf(targetPath);
  return (directory == "/" ? "" : directory) + "/." + leaf + "." + digits +
         std::string(kTemporaryNameEnd);
}

/// Creates the temporary file for targetPath, registered for removal on
/// failure before any signal can end the program; its descriptor, or -1
/// with errno set.
int createTemporaryBeside(const std::string& targetPath, std::string& temporaryPath) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporaryPath = temporaryNameBeside(targetPath);
    holdEndSignals();
    int fd = -1;
    do {
      fd =
          ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) removeOnFailure(temporaryPath);
    const int error = errno;
    releaseEndSignals();
    if (fd >= 0) return fd;
    if (error != EEXIST) {
      errno = error;
      return -1;
    }
  }
  errno = EEXIST;
  return -1;
}

StagedOutput openOutput(int fileNumber, std::string_view dosName, OutputMode mode,
                        const CreationTarget* resolvedTarget = nullptr) {
  closeFile(fileNumber);
  if (isStandardStreamName(dosName)) {
    const int fd = openStandardOutputData();
    if (fd < 0) fatalFileError("standard output", "opening", errno);
    install(fileNumber, fd, true, "standard output", "");
    return {};  // written directly: nothing to stage
  }
  const CreationTarget target =
      resolvedTarget != nullptr ? *resolvedTarget : creationTargetOf(dosName);
  if (target.error == kDosFileNotFound) {
    // An empty base, wildcards: no file can have that name.
    fatalFileError(std::string(dosName) + ": not a usable DOS name", "opening", 0);
  }
  if (target.error != 0) {
    fatalFileError(dosName, "opening", target.error == kDosAccessDenied ? EACCES : ENOENT);
  }
  if (target.exists && !target.belongsTo.empty()) {
    // The name is another file's cut form: writing would destroy that file.
    bool lossless = false;
    fatalFileError(
        std::string(dosName) + ": the name belongs to " + utf8ToCp850(target.belongsTo, lossless),
        "creating", 0);
  }
  if (target.exists && mode == OutputMode::kNew) fatalFileError(dosName, "creating", EEXIST);
  if (target.exists && target.kind != EntryKind::kFile) notRegular(dosName);

  int fd = -1;
  if (target.exists && mode != OutputMode::kStagedInPlace) {
    // A read-only file is not written, as DOS refuses it: also when the
    // host would allow it (a program run as root).
    struct stat info {};
    if (::stat(target.hostPath.c_str(), &info) == 0 && (info.st_mode & S_IWUSR) == 0) {
      fatalFileError(dosName, "opening", EACCES);
    }
  }
  if (mode == OutputMode::kStaged || mode == OutputMode::kStagedInPlace) {
    // The new file is the caller's: only root can give it back to the old
    // file's owner, anyone else would take another user's file over.
    if (mode == OutputMode::kStaged && target.exists && !ownedByCaller(target.hostPath)) {
      fatalFileError(dosName, "opening", EPERM);
    }
    StagedOutput staged;
    staged.targetPath = target.hostPath;
    staged.replacesOld = target.exists;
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
    fd = createTemporaryBeside(staged.targetPath, staged.temporaryPath);
    if (fd < 0) fatalFileError(dosName, "creating", errno);
    install(fileNumber, fd, true, dosName, staged.temporaryPath);
    return staged;
  }
  if (target.exists) {
    const int flags =
        O_WRONLY | O_NONBLOCK | O_CLOEXEC | (mode == OutputMode::kAppend ? O_APPEND : O_TRUNC);
    do {
      fd = ::open(target.hostPath.c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) fatalFileError(dosName, "opening", errno);
    checkRegular(fd, dosName);
  } else {
    // O_EXCL also refuses a symbolic link, dangling or not, in the way.
    int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
    if (mode == OutputMode::kAppend) flags |= O_APPEND;
    do {
      fd = ::open(target.hostPath.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) fatalFileError(dosName, "creating", errno);
    noteHostCreated(target.hostPath, EntryKind::kFile);
  }
  install(fileNumber, fd, true, dosName, target.hostPath);
  return {};
}

}  // namespace

namespace {

// Standard input ("-"): its data, copied once into a file of their own.
bool openStandardInput(int fileNumber, std::string_view dosName) {
  if (!isStandardStreamName(dosName)) return false;
  const int fd = openStandardInputData();
  if (fd < 0) fatalFileError("standard input", "reading", errno);
  install(fileNumber, fd, false, "standard input", "");
  return true;
}

void openHostForInput(int fileNumber, std::string_view dosName, const std::string& path) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) fatalFileError(dosName, "opening", errno);
  const int64_t length = checkRegular(fd, dosName);
  install(fileNumber, fd, false, dosName, path, length);
}

}  // namespace

void openForInput(int fileNumber, std::string_view dosName) {
  closeFile(fileNumber);
  if (openStandardInput(fileNumber, dosName)) return;
  const ResolvedName resolved = resolveDosName(dosName);
  if (resolved.error != 0) fatalFileError(dosName, "opening", ENOENT);
  if (resolved.kind != EntryKind::kFile) notRegular(dosName);
  openHostForInput(fileNumber, dosName, resolved.hostPath());
}

void openForInput(int fileNumber, std::string_view dosName, const CreationTarget& target) {
  closeFile(fileNumber);
  if (openStandardInput(fileNumber, dosName)) return;
  if (!target.exists) fatalFileError(dosName, "opening", ENOENT);
  if (target.kind != EntryKind::kFile) notRegular(dosName);
  openHostForInput(fileNumber, dosName, target.hostPath);
}

bool openForInputIfThere(int fileNumber, std::string_view dosName, const CreationTarget& target) {
  closeFile(fileNumber);
  if (openStandardInput(fileNumber, dosName)) return true;
  if (!target.exists) return false;
  if (target.kind != EntryKind::kFile) notRegular(dosName);
  int fd = -1;
  do {
    fd = ::open(target.hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 && errno == ENOENT) return false;
  if (fd < 0) fatalFileError(dosName, "opening", errno);
  const int64_t length = checkRegular(fd, dosName);
  install(fileNumber, fd, false, dosName, target.hostPath, length);
  return true;
}

void openForOutput(int fileNumber, std::string_view dosName) {
  openOutput(fileNumber, dosName, OutputMode::kTruncate);
}

void openForAppend(int fileNumber, std::string_view dosName) {
  openOutput(fileNumber, dosName, OutputMode::kAppend);
}

void openForOutputNew(int fileNumber, std::string_view dosName) {
  openOutput(fileNumber, dosName, OutputMode::kNew);
}

StagedOutput openForOutputStaged(int fileNumber, std::string_view dosName, bool inPlace) {
  return openOutput(fileNumber, dosName,
                    inPlace ? OutputMode::kStagedInPlace : OutputMode::kStaged);
}

StagedOutput openForOutputStaged(int fileNumber, std::string_view dosName,
                                 const CreationTarget& target) {
  return openOutput(fileNumber, dosName, OutputMode::kStaged, &target);
}

void putStagedOutputInPlace(const StagedOutput& staged, std::string_view dosName) {
  if (staged.temporaryPath.empty()) return;  // standard output
  if (staged.replacesOld) copyPermissions(staged.targetPath, staged.temporaryPath);
  if (::rename(staged.temporaryPath.c_str(), staged.targetPath.c_str()) != 0) {
    fatalFileError(dosName, "renaming the finished file as", errno);
  }
  keepOnFailure(staged.temporaryPath);
  if (!staged.replacesOld) noteHostCreated(staged.targetPath, EntryKind::kFile);
}

int moveStagedOutputTo(const StagedOutput& staged, std::string_view hostPath) {
  const std::string target(hostPath);
  // Never replace: whatever took the name meanwhile stays.
  int result = ::renameat2(AT_FDCWD, staged.temporaryPath.c_str(), AT_FDCWD, target.c_str(),
                           RENAME_NOREPLACE);
  if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
    result = ::link(staged.temporaryPath.c_str(), target.c_str());
    if (result == 0) ::unlink(staged.temporaryPath.c_str());
  }
  if (result != 0) return errno;
  keepOnFailure(staged.temporaryPath);
  noteHostCreated(target, EntryKind::kFile);
  return 0;
}

void dropStagedOutput(const StagedOutput& staged) {
  if (staged.temporaryPath.empty()) return;
  ::unlink(staged.temporaryPath.c_str());
  keepOnFailure(staged.temporaryPath);
}

namespace {
int lockDescriptor = -1;
}  // namespace

LockResult lockReplacedFile(int fileNumber, std::string_view hostPath) {
  unlockReplacedFile();
  OpenFile* file = fileOf(fileNumber);
  if (file == nullptr) return LockResult::kChanged;
  int fd = -1;
  do {
    fd = ::open(std::string(hostPath).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return LockResult::kChanged;
  struct stat opened {};
  struct stat named {};
  if (::fstat(file->fd, &opened) != 0 || ::fstat(fd, &named) != 0 ||
      opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
    ::close(fd);
    return LockResult::kChanged;
  }
  int result = 0;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    ::close(fd);
    return LockResult::kBusy;
  }
  // Locked: the name must still reach the file, or another run replaced
  // it between the open and the lock.
  struct stat now {};
  if (::stat(std::string(hostPath).c_str(), &now) != 0 || now.st_dev != opened.st_dev ||
      now.st_ino != opened.st_ino) {
    ::close(fd);
    return LockResult::kChanged;
  }
  lockDescriptor = fd;
  return LockResult::kLocked;
}

void unlockReplacedFile() {
  if (lockDescriptor < 0) return;
  ::close(lockDescriptor);  // ends the lock
  lockDescriptor = -1;
}

bool fileIsOpen(int fileNumber) {
  return fileOf(fileNumber) != nullptr;
}

int64_t fileLength(int fileNumber) {
  OpenFile* file = fileOf(fileNumber);
  if (file == nullptr) return 0;
  if (file->writing) flushWrites(*file);
  if (!file->writing && file->openedLength >= 0) return file->openedLength;
  struct stat info {};
  if (::fstat(file->fd, &info) != 0) fail(*file, "reading", errno);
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

bool readLine(int fileNumber, std::string& line) {
  line.clear();
  OpenFile* file = fileOf(fileNumber);
  if (file == nullptr || file->writing || file->textEnded) return false;
  if (file->start == file->end && !refill(*file)) return false;
  for (;;) {
    const char* begin = file->buffer.data() + file->start;
    const char* stop = file->buffer.data() + file->end;
    const char* lf =
        static_cast<const char*>(std::memchr(begin, '\n', static_cast<size_t>(stop - begin)));
    const char* limit = lf != nullptr ? lf : stop;
    const char* cr =
        static_cast<const char*>(std::memchr(begin, '\r', static_cast<size_t>(limit - begin)));
    const char* eol = cr != nullptr ? cr : lf;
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
    file->start = static_cast<size_t>(eol - file->buffer.data()) + 1;
    if (*eol == '\r') {
      // CR LF is one line end, even when the LF is in the next block.
      if (file->start == file->end) refill(*file);
      if (file->start < file->end && file->buffer[file->start] == '\n') ++file->start;
    }
    return true;
  }
}

void writeBytes(int fileNumber, std::string_view data) {
  OpenFile* file = fileOf(fileNumber);
  if (file == nullptr || !file->writing) return;
  if (file->end + data.size() > file->buffer.size()) flushWrites(*file);
  if (data.size() >= file->buffer.size()) {
    // Large blocks go straight out.
    size_t done = 0;
    while (done < data.size()) {
      const ssize_t written = ::write(file->fd, data.data() + done, data.size() - done);
      if (written < 0) {
        if (errno == EINTR) continue;
        fail(*file, "writing", errno);
      }
      if (written == 0) fail(*file, "writing", ENOSPC);
      done += static_cast<size_t>(written);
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
  file->end += std::min(count, file->buffer.size() - file->end);
}

void closeFile(int fileNumber) {
  OpenFile* file = fileOf(fileNumber);
  if (file == nullptr) return;
  if (file->writing) flushWrites(*file);
  if (::close(file->fd) != 0 && errno != EINTR) fail(*file, "closing", errno);
  forget(fileNumber);
}

void closeAllFiles() {
  FileTable& table = openFiles();
  for (int number = 0; number < kSlots; ++number) closeFile(number);
  while (!table.others.empty()) closeFile(table.others.begin()->first);
}

std::string hostPathOfFile(int fileNumber) {
  const OpenFile* file = fileOf(fileNumber);
  return file == nullptr ? std::string() : file->hostPath;
}

}  // namespace scrivel::platform
