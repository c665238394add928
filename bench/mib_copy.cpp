// The yardstick of bench/run: a plain copy of one file, 1 MiB read, 1 MiB
// written, nothing else. A program that converts a file while it copies it
// cannot be faster than this into the same place; `cat` is no steady
// measure for that, as it copies with copy_file_range on some file systems
// and in smaller pieces on others.
//
//   mib_copy IN OUT     OUT is created or truncated; - is standard output
//
// Exit code 0, or 1 with one line on standard error.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

constexpr size_t kPiece = size_t{1} << 20;

int fail(const char* what, const char* name) {
  std::fprintf(stderr, "mib_copy: %s %s: %s\n", what, name, std::strerror(errno));
  return 1;
}

/// Writes all of [data, data + size) to fd; false on an error.
bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t done = ::write(fd, data, size);
    if (done < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += done;
    size -= static_cast<size_t>(done);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: mib_copy IN OUT\n");
    return 2;
  }
  const int in = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  if (in < 0) return fail("cannot open", argv[1]);
  const bool toStdout = std::string_view(argv[2]) == "-";
  const int out =
      toStdout ? STDOUT_FILENO : ::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) return fail("cannot create", argv[2]);

  const std::unique_ptr<char[]> buffer(new char[kPiece]);
  for (;;) {
    const ssize_t got = ::read(in, buffer.get(), kPiece);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail("cannot read", argv[1]);
    }
    if (got == 0) break;
    if (!writeAll(out, buffer.get(), static_cast<size_t>(got)))
      return fail("cannot write", argv[2]);
  }
  if (!toStdout && ::close(out) != 0) return fail("cannot close", argv[2]);
  ::close(in);
  return 0;
}
