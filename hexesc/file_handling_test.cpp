/*
 * Drives open_input() and Replacement on real files and then compares the folder's whole listing,
 * where a temporary file left behind would show as an extra name. The fixture gives each test a
 * fresh folder of its own, so that listing can be compared exactly. A replacement runs in a fixed
 * order: open the input, begin() or begin_output(), write through an OutStream on fd(), then
 * commit(). Two tests break this path on purpose, one at the rename and one at the write, to show
 * that the two failures are told apart.
 */
#include "hexesc/file_handling.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace hexesc {
namespace {

namespace fs = std::filesystem;

class FileHandling : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "hexesc-files-XXXXXX").string();
    // mkdtemp() writes the name it chose over the six X, so it needs a writable buffer, and dir
    // can be set only after it.
    ASSERT_NE(nullptr, ::mkdtemp(pattern.data()));
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string path(const std::string& name) const { return (dir / name).string(); }
  void write(const std::string& name, const std::string& bytes) const {
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before a test opens it.
    std::ofstream(dir / name, std::ios::binary) << bytes;
  }
  // A set, because directory iteration has no fixed order; "." and ".." are not among the names.
  std::set<std::string> entries() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
  }
  /// Writes bytes to the file name and begins its replacement.
  void begin_replacing(const std::string& name, const std::string& bytes,
                       Replacement& replacement) {
    write(name, bytes);
    int fd = open_input(path(name).c_str(), true);
    ASSERT_GE(fd, 0);
    // A failed ASSERT returns from this helper alone, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_EQ(Replacement::Status::OK, replacement.begin(path(name).c_str(), fd));
    ::close(fd);
  }
  fs::path dir;
};

TEST_F(FileHandling, InPlaceOpenOfAFifoDoesNotWaitAndIsRefused) {
  ASSERT_EQ(0, ::mkfifo(path("pipe").c_str(), 0600));
  int fd = open_input(path("pipe").c_str(), true);  // would wait for a writer otherwise
  ASSERT_GE(fd, 0);
  Replacement replacement;
  EXPECT_EQ(Replacement::Status::NOT_REGULAR, replacement.begin(path("pipe").c_str(), fd));
  ::close(fd);
  EXPECT_EQ(std::set<std::string>{"pipe"}, entries());
}

TEST_F(FileHandling, InPlaceOpenOfAFileReadsAsUsual) {
  write("in.txt", "abc");
  int fd = open_input(path("in.txt").c_str(), true);
  ASSERT_GE(fd, 0);
  InStream in(fd, StreamMode::TEXT);
  const unsigned char* data = nullptr;
  std::size_t size = 0;
  ASSERT_TRUE(in.next_block(data, size));
  EXPECT_EQ("abc", std::string(reinterpret_cast<const char*>(data), size));
}

TEST_F(FileHandling, TheResultHasNoNameUntilItIsCommitted) {
  // Where the file system makes unnamed files, nothing of the run is in
  // the folder while it writes, for a new output and an old one alike.
  write("in.txt", "old");
  // The first round takes begin_output() and leaves new.txt behind, so the second, through
  // begin(), starts from a listing of two names.
  for (const std::string output : {"new.txt", "in.txt"}) {
    const std::set<std::string> before = entries();
    Replacement replacement;
    int input = open_input(path("in.txt").c_str(), false);
    ASSERT_GE(input, 0);
    const bool in_place = output == "in.txt";
    ASSERT_EQ(Replacement::Status::OK, in_place
                                           ? replacement.begin(path("in.txt").c_str(), input)
                                           : replacement.begin_output(path(output).c_str(), input));
    ::close(input);
    if (!replacement.unnamed()) GTEST_SKIP() << "the file system makes no unnamed files";
    OutStream fout(replacement.fd(), StreamMode::BINARY);
    fout.write(reinterpret_cast<const unsigned char*>("new"), 3);
    // Flushed first, so that the listing is taken when the new file already holds its bytes.
    ASSERT_TRUE(fout.flush());
    EXPECT_EQ(before, entries()) << output;
    ASSERT_TRUE(replacement.commit(fout)) << std::strerror(replacement.error());
    std::ifstream in(dir / output, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ("new", ss.str());
  }
  EXPECT_EQ((std::set<std::string>{"in.txt", "new.txt"}), entries());
}

TEST_F(FileHandling, FailedRenameIsReportedAsSuchAndLeavesNoTemporaryFile) {
  Replacement replacement;
  ASSERT_NO_FATAL_FAILURE(begin_replacing("in.txt", "old", replacement));
  OutStream fout(replacement.fd(), StreamMode::BINARY);
  fout.write(reinterpret_cast<const unsigned char*>("new"), 3);
  // The input's place is taken by a directory with something in it, which
  // no rename may replace.
  fs::remove(dir / "in.txt");
  fs::create_directories(dir / "in.txt" / "inside");
  EXPECT_FALSE(replacement.commit(fout));
  // Writing and closing went well here; just the step that gives the result its name fails.
  EXPECT_TRUE(replacement.failed_at_rename());
  EXPECT_NE(0, replacement.error());
  EXPECT_EQ(std::set<std::string>{"in.txt"}, entries());
  EXPECT_TRUE(fs::is_directory(dir / "in.txt" / "inside"));
}

TEST_F(FileHandling, FailedWriteIsNoRenameFailure) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  Replacement replacement;
  ASSERT_NO_FATAL_FAILURE(begin_replacing("in.txt", "old", replacement));
  // The temporary file's descriptor now writes to a full device.
  int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  // dup2() keeps the descriptor's number, so the OutStream made on fd() below writes to the full
  // device unawares.
  ASSERT_GE(::dup2(full, replacement.fd()), 0);
  ::close(full);
  OutStream fout(replacement.fd(), StreamMode::BINARY);
  fout.write(reinterpret_cast<const unsigned char*>("new"), 3);
  EXPECT_FALSE(replacement.commit(fout));
  EXPECT_FALSE(replacement.failed_at_rename());
  // Writes to /dev/full fail with ENOSPC, so this error must come from the write, carried through
  // commit().
  EXPECT_EQ(ENOSPC, replacement.error());
  std::ifstream in(dir / "in.txt", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ("old", ss.str());
  EXPECT_EQ(std::set<std::string>{"in.txt"}, entries());
}

}  // namespace
}  // namespace hexesc
