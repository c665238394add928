// Speed and memory of the conversion path: the conversion loop and the line
// transforms with the default settings and the default table, writing LF
// line ends, over a generated CR LF text file of 100 MB and of 1 GB (in a
// temporary directory, removed afterwards). Reports bytes per second and
// the peak resident memory after each size, which stays flat when memory
// does not grow with the file.
//
// Usage: convert_bench [megabytes...]   (default: 100 1000)

#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "scrivel/convert/conversion_loop.h"
#include "scrivel/convert/conversion_run.h"
#include "scrivel/platform/dos_file.h"
#include "scrivel/platform/dos_fs.h"

namespace {

namespace fs = std::filesystem;
using namespace scrivel;

/// Writes about megabytes MB of text that looks like real prose and code:
/// lines of varied length, CR LF line ends, blank lines, indents by tabs,
/// some trailing blanks and an accented letter now and then.
int64_t writeTextFile(const fs::path& path, int64_t megabytes, int64_t& lines) {
  static const char* const words[] = {"the",
                                      "of",
                                      "and",
                                      "to",
                                      "in",
                                      "file",
                                      "line",
                                      "text",
                                      "convert",
                                      "record",
                                      "DOS",
                                      "page",
                                      "printer",
                                      "report",
                                      "value",
                                      "return",
                                      "int",
                                      "for",
                                      "while",
                                      "(i = 0;",
                                      "i++)",
                                      "{",
                                      "}",
                                      "//",
                                      "caf\x82",
                                      "na\x8bve",
                                      "\xe1"
                                      "ber",
                                      "12,345",
                                      "0x1F",
                                      "end.",
                                      "Hello,",
                                      "world"};
  const int wordCount = static_cast<int>(sizeof words / sizeof words[0]);
  const int64_t target = megabytes * 1000 * 1000;
  uint64_t seed = 0x9E3779B97F4A7C15ULL;
  auto next = [&seed]() {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed;
  };
  std::ofstream out(path, std::ios::binary);
  std::string chunk;
  int64_t written = 0;
  lines = 0;
  while (written < target) {
    chunk.clear();
    while (chunk.size() < (1 << 20)) {
      const uint64_t r = next();
      if (r % 17 == 0) {
        chunk += "\r\n";  // blank line
        ++lines;
        continue;
      }
      if (r % 5 == 0) chunk += '\t';
      const int length = static_cast<int>(r % 90);
      const size_t start = chunk.size();
      while (chunk.size() - start < static_cast<size_t>(length)) {
        chunk += words[next() % static_cast<uint64_t>(wordCount)];
        chunk += ' ';
      }
      if (r % 3 != 0) chunk.pop_back();  // most lines have no trailing blank
      chunk += "\r\n";
      ++lines;
    }
    out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    written += static_cast<int64_t>(chunk.size());
  }
  return written;
}

long peakRssKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

struct Result {
  int64_t bytes = 0;
  int64_t lines = 0;
  int64_t changed = 0;
  int64_t outputBytes = 0;
  double seconds = 0;
};

Result convert(ConversionRun& conversion, const std::string& input, const std::string& output) {
  Result result;
  platform::openForInput(1, input);
  platform::openForOutput(2, output);
  conversion.file = FileRunState{};
  conversion.file.statusFormat =
      "\\      \\: Lines processed      ###,###,###  Changed lines  ###,###";
  const auto start = std::chrono::steady_clock::now();
  result.bytes = platform::fileLength(1);
  bool grewTooLong = false;
  convertEveryPiece(conversion, grewTooLong);
  platform::closeFile(2);
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  platform::closeFile(1);
  result.lines = conversion.file.linesProcessed;
  result.changed = conversion.file.changedLines;
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int64_t> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoll(argv[i]));
  if (sizes.empty()) sizes = {100, 1000};

  std::string pattern = (fs::temp_directory_path() / "cvbXXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path dir = pattern;
  ::setenv("SCRIVEL_DRIVES", ("C=/;T=" + dir.string()).c_str(), 1);
  platform::resetDosView();

  // Default settings, output LF, the default table (as /-L gives it).
  ConversionRun conversion;
  conversion.options.outputEol.assign(1, '\n');
  conversion.options.outputEolKind = kEolLf;
  if (!loadLookupTable(conversion.lookup, "", "[SCRIVEL]", LookupOptions{})) return 1;

  std::printf(
      "convert_bench: conversion loop and line transforms, default settings and table, CR LF -> "
      "LF\n");
  int status = 0;
  for (const int64_t megabytes : sizes) {
    const fs::path in = dir / "in.txt";
    // The file is made by a child process, so that the peak memory of this
    // one is the conversion's alone.
    int64_t lines = 0;
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return 1;
    const pid_t child = ::fork();
    if (child == 0) {
      int64_t counted[2] = {0, 0};
      counted[0] = writeTextFile(in, megabytes, counted[1]);
      const ssize_t sent = ::write(pipeEnds[1], counted, sizeof counted);
      ::_exit(sent == static_cast<ssize_t>(sizeof counted) ? 0 : 1);
    }
    int64_t counted[2] = {0, 0};
    const ssize_t received = ::read(pipeEnds[0], counted, sizeof counted);
    ::waitpid(child, nullptr, 0);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    if (received != static_cast<ssize_t>(sizeof counted)) return 1;
    const int64_t generated = counted[0];
    lines = counted[1];
    platform::resetDosView();
    const Result r = convert(conversion, "T:\\IN.TXT", "T:\\OUT.TXT");
    std::error_code ignored;
    const auto outSize = static_cast<int64_t>(fs::file_size(dir / "out.txt", ignored));
    // Every line arrives, and the output has one LF per line.
    const bool sound = r.lines == lines && r.bytes == generated && outSize >= lines;
    std::printf(
        "%6lld MB: %lld bytes, %lld lines (%lld changed) in %.3f s = %.1f MB/s; "
        "peak RSS %ld KB; output %lld bytes%s\n",
        static_cast<long long>(megabytes), static_cast<long long>(r.bytes),
        static_cast<long long>(r.lines), static_cast<long long>(r.changed), r.seconds,
        static_cast<double>(r.bytes) / r.seconds / 1e6, peakRssKilobytes(),
        static_cast<long long>(outSize), sound ? "" : " -- LINES WERE LOST");
    if (!sound) status = 1;
    fs::remove(in, ignored);
    fs::remove(dir / "out.txt", ignored);
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return status;
}
