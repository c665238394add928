#include "scrivel/platform/input_read_ahead.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "scrivel/platform/dos_file.h"
#include "scrivel/platform/dos_fs.h"
#include "scrivel/platform/dos_view_testing.h"

namespace scrivel::platform {
namespace {

using testing_support::DosViewFixture;

size_t openDescriptors() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++count;
  return count;
}

// Waits until the clock has left the tick of the last change of every file
// (a file changed in the tick its read begins is never read ahead).
void waitPastChanges(const std::vector<std::string>& hostPaths) {
  for (int attempt = 0; attempt < 3000; ++attempt) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    bool past = true;
    for (const std::string& path : hostPaths) {
      struct stat info {};
      if (::stat(path.c_str(), &info) != 0) continue;
      const struct timespec changed = info.st_ctim;
      // Times in whole seconds leave the whole second.
      if (changed.tv_nsec == 0) {
        past = past && changed.tv_sec < now.tv_sec;
      } else {
        past = past && (changed.tv_sec < now.tv_sec ||
                        (changed.tv_sec == now.tv_sec && changed.tv_nsec < now.tv_nsec));
      }
    }
    if (past) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// What happens to a file between its read ahead and its turn.
enum class Change { kNone, kLonger, kSameLength, kReplaced, kRemoved, kLarge };

// Each file is read ahead, then changed, then its turn comes: what was read
// ahead serves only the very file the turn's check finds, and a file that
// comes to nothing (removed, too large) is dropped with its descriptor.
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
      {"A.TXT", Change::kNone, true},        {"B.TXT", Change::kLonger, false},
      {"C.TXT", Change::kSameLength, false}, {"D.TXT", Change::kReplaced, false},
      {"E.TXT", Change::kRemoved, false},    {"F.TXT", Change::kLarge, false},
      {"G.TXT", Change::kNone, true},        {"H.TXT", Change::kNone, true},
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
  waitPastChanges(paths);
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
    const bool served = takeInputReadAhead(target.hostPath, target.id, taken);
    EXPECT_EQ(c.served, served);
    if (served) {
      EXPECT_EQ(drive.read(std::string("work/") + c.name), taken.data);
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
  std::vector<std::string> paths;
  for (const std::string& name : names) paths.push_back(drive.host("work/" + name).string());
  waitPastChanges(paths);
  for (int i = 0; i < kFiles - 5; ++i) {
    SCOPED_TRACE(names[static_cast<size_t>(i)]);
    const std::string relative = "work/" + names[static_cast<size_t>(i)];
    ASSERT_GE(dosSearchEntryAttributes(directory, names[static_cast<size_t>(i)], 0), 0);
    const CreationTarget target = creationTargetOf(directory + names[static_cast<size_t>(i)]);
    readAheadFound(directory, names, static_cast<size_t>(i), i == 0);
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

// Files are read ahead only where the file system's times tell every
// change: not from a folder of the kernel's own file systems, nor from one
// that is not there (the tests above read ahead from a local one).
TEST(InputReadAhead, OnlyLocalFileSystemsAreReadAheadFrom) {
  DosViewFixture drive;
  EXPECT_FALSE(readAheadServesFolder("/proc/self"));
  EXPECT_FALSE(readAheadServesFolder(drive.host("missing").string()));
}

}  // namespace
}  // namespace scrivel::platform
