#include "scrivel/platform/input_read_ahead.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "scrivel/platform/dos_file.h"
#include "scrivel/platform/dos_fs.h"
#include "scrivel/platform/dos_view_testing.h"
#include "scrivel/platform/file_work.h"

namespace scrivel::platform {
namespace {

using testing_support::DosViewFixture;

size_t openDescriptors() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++count;
  return count;
}

// Every byte the descriptor reads from where it stands.
std::string readAll(int fd) {
  std::string bytes;
  char block[4096];
  for (;;) {
    const ssize_t got = ::read(fd, block, sizeof block);
    if (got <= 0) return bytes;
    bytes.append(block, static_cast<size_t>(got));
  }
}

// Changes the first byte of a file through a shared writable map: the
// length stays, and the page made dirty before keeps the times as they were.
class MappedFile {
 public:
  explicit MappedFile(const std::string& hostPath) {
    const int fd = ::open(hostPath.c_str(), O_RDWR | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) return;
    size_ = static_cast<size_t>(info.st_size);
    void* mapped = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);  // the map stays
    if (mapped == MAP_FAILED) return;
    bytes_ = static_cast<char*>(mapped);
    static_cast<volatile char*>(bytes_)[0] = bytes_[0];  // dirty and writable from now on
  }
  ~MappedFile() {
    if (bytes_ != nullptr) ::munmap(bytes_, size_);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  bool mapped() const { return bytes_ != nullptr; }
  void setFirst(char c) { bytes_[0] = c; }

 private:
  size_t size_ = 0;
  char* bytes_ = nullptr;
};

// What happens to a file between its read ahead and its turn.
enum class Change { kNone, kLonger, kSameLength, kMapped, kReplaced, kRemoved, kLarge };

// Each file is opened ahead, then changed, then its turn comes: the
// descriptor opened ahead serves only the very file the turn's check finds,
// and reads what the file holds at the turn, however it was changed
// (through a map, its length and times stay); a file that comes to nothing
// (removed, too large) is dropped with its descriptor.
TEST(InputReadAhead, ServesOnlyTheFileTheTurnFinds) {
  DosViewFixture drive;
  drive.write("work/A.TXT", "");
  if (!readAheadServesFolder(drive.host("work").string()))
    GTEST_SKIP() << "the temporary folder's file system is not read ahead from";
  const struct {
    const char* name;
    Change change;
    bool served;
  } cases[] = {
      {"A.TXT", Change::kNone, true},       {"B.TXT", Change::kLonger, true},
      {"C.TXT", Change::kSameLength, true}, {"D.TXT", Change::kReplaced, false},
      {"E.TXT", Change::kRemoved, false},   {"F.TXT", Change::kLarge, false},
      {"G.TXT", Change::kNone, true},       {"H.TXT", Change::kMapped, true},
  };
  for (const auto& c : cases) {
    const std::string content = c.change == Change::kLarge
                                    ? std::string(kReadAheadLargest + 1, 'L')
                                    : std::string("first line\r\n") + c.name + "\r\n";
    drive.write(std::string("work/") + c.name, content);
  }
  const size_t descriptorsBefore = openDescriptors();
  std::string directory;
  std::vector<std::string> names;
  ASSERT_EQ(0, dosSearch("C:\\WORK\\*.TXT", 0, directory, names));
  ASSERT_EQ(std::size(cases), names.size());
  std::vector<std::string> paths;
  for (const auto& c : cases) paths.push_back(drive.host(std::string("work/") + c.name).string());
  MappedFile map(drive.host("work/H.TXT").string());
  ASSERT_TRUE(map.mapped());
  readInputsAhead(paths);
  waitForInputsReadAhead();

  for (const auto& c : cases) {
    const std::string relative = std::string("work/") + c.name;
    switch (c.change) {
      case Change::kLonger:
        drive.write(relative, "a longer text than it was when it was read ahead\r\n");
        break;
      case Change::kSameLength: {
        std::string now = drive.read(relative);
        now[0] = 'F';
        drive.write(relative, now);
        break;
      }
      case Change::kReplaced: {
        const std::string now = drive.read(relative);
        drive.write("work/new.tmp", now);  // the same bytes, another file
        std::filesystem::rename(drive.host("work/new.tmp"), drive.host(relative));
        break;
      }
      case Change::kMapped:
        map.setFirst('M');
        break;
      case Change::kRemoved:
        std::filesystem::remove(drive.host(relative));
        break;
      default:
        break;
    }
  }

  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.name);
    const std::string dosName = directory + names[i];
    if (c.change == Change::kRemoved) {
      EXPECT_LT(dosSearchEntryAttributes(directory, names[i], 0), 0);
      continue;
    }
    ASSERT_GE(dosSearchEntryAttributes(directory, names[i], 0), 0);
    const CreationTarget target = creationTargetOf(dosName);
    InputReadAhead taken;
    const bool served = takeInputOpenedAhead(target.hostPath, target.id, taken.fd, taken.opened);
    EXPECT_EQ(c.served, served);
    if (served) {
      EXPECT_EQ(drive.read(std::string("work/") + c.name), readAll(taken.fd));
      ::close(taken.fd);
    }
  }
  endInputReadAhead();
  EXPECT_EQ(descriptorsBefore, openDescriptors());
}

// Through the file layer: at each turn the input is opened as the run does
// and gives the bytes the file holds then, whether or not it was read ahead
// or changed meanwhile; the files asked for last and never reached (the end
// of a run that stops early) leave no descriptor behind.
TEST(InputReadAhead, TheFileLayerGivesTheBytesOfEachTurn) {
  DosViewFixture drive;
  constexpr int kFiles = 40;
  for (int i = 0; i < kFiles; ++i) {
    drive.write("work/F" + std::to_string(100 + i) + ".TXT",
                std::string(static_cast<size_t>(i) * 37 + 1, static_cast<char>('a' + i % 26)));
  }
  const size_t descriptorsBefore = openDescriptors();
  std::string directory;
  std::vector<std::string> names;
  ASSERT_EQ(0, dosSearch("C:\\WORK\\*.TXT", 0, directory, names));
  for (int i = 0; i < kFiles - 5; ++i) {
    SCOPED_TRACE(names[static_cast<size_t>(i)]);
    const std::string relative = "work/" + names[static_cast<size_t>(i)];
    ASSERT_GE(dosSearchEntryAttributes(directory, names[static_cast<size_t>(i)], 0), 0);
    const CreationTarget target = creationTargetOf(directory + names[static_cast<size_t>(i)]);
    inputsFound(directory, names, static_cast<size_t>(i), i == 0);
    if (i % 3 == 0) waitForInputsReadAhead();
    // Every fourth file ahead changes after it may have been read.
    const std::string next = "work/" + names[static_cast<size_t>(i + 1)];
    if (i % 4 == 0) drive.write(next, "changed " + std::to_string(i));
    ASSERT_TRUE(openForInputIfThere(1, directory + names[static_cast<size_t>(i)], target));
    EXPECT_EQ(drive.read(relative), readBytes(1, 1 << 20));
    closeFile(1);
  }
  endInputReadAhead();
  EXPECT_EQ(descriptorsBefore, openDescriptors());
}

// Files are opened ahead only on local file systems: not from a folder of
// the kernel's own file systems, nor from one that is not there (the tests
// above open ahead from a local one).
TEST(InputReadAhead, OnlyLocalFileSystemsAreReadAheadFrom) {
  DosViewFixture drive;
  EXPECT_FALSE(readAheadServesFolder("/proc/self"));
  EXPECT_FALSE(readAheadServesFolder(drive.host("missing").string()));
}

}  // namespace
}  // namespace scrivel::platform
