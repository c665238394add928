// Speed of the multi-character lookups: the conversion loop and the line transforms
// over a generated code page 850 text (CR LF lines, about one byte in eight
// above 127), once with the identity table and once with each table below,
// in a temporary directory removed afterwards. Each row shows the time,
// the input and output rates and the time against the identity table.
//
//   identity       no entries: the reference row
//   utf8.lkp       the code page 850 to UTF-8 sample (128 entries), when found
//   256 doubling   256 entries, every byte value becomes two of itself
//   chained        "a = <100 x b>", "b = cc", lines of 5000 "a": each line
//                  becomes 1,000,000 bytes (kept under the line limit)
//
// With --entry-by-entry one more row applies the 256 entries one at a
// time, as they were applied before they were folded (over a tenth of the
// text: it is slow).
//
// Usage: lookup_bench [--entry-by-entry] [megabytes] [utf8.lkp]
//   default 100 MB; the table is looked for in the source tree's samples.

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "scrivel/convert/conversion_loop.h"
#include "scrivel/convert/conversion_run.h"
#include "scrivel/convert/line_transforms.h"
#include "scrivel/convert/multi_lookup_testing.h"
#include "scrivel/platform/console.h"
#include "scrivel/platform/console_testing.h"
#include "scrivel/platform/dos_file.h"
#include "scrivel/platform/dos_fs.h"

namespace {

namespace fs = std::filesystem;
using namespace scrivel;

/// About megabytes MB of prose-like text in code page 850: lines of varied
/// length with CR LF ends, accented letters and box drawing now and then.
int64_t writeTextFile(const fs::path& path, int64_t megabytes) {
  static const char* const words[] = {"the",
                                      "of",
                                      "and",
                                      "to",
                                      "in",
                                      "file",
                                      "line",
                                      "text",
                                      "page",
                                      "value",
                                      "return",
                                      "for",
                                      "while",
                                      "{",
                                      "}",
                                      "12,345",
                                      "caf\x82",
                                      "na\x8bve",
                                      "\x81"
                                      "ber",
                                      "\x9a"
                                      "ber",
                                      "se\xa4or",
                                      "\xc9\xcd\xcd\xbb",
                                      "\xb0\xb1\xb2",
                                      "\x85"
                                      " la",
                                      "gar\x87on",
                                      "Stra\xe1"
                                      "e",
                                      "\xf8"
                                      "C"};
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
  while (written < target) {
    chunk.clear();
    while (chunk.size() < (1 << 20)) {
      const uint64_t r = next();
      const size_t length = r % 90;
      const size_t start = chunk.size();
      while (chunk.size() - start < length) {
        chunk += words[next() % static_cast<uint64_t>(wordCount)];
        chunk += ' ';
      }
      if (chunk.size() > start) chunk.pop_back();
      chunk += "\r\n";
    }
    out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    written += static_cast<int64_t>(chunk.size());
  }
  return written;
}

/// megabytes MB of lines of 5000 "a".
int64_t writeChainFile(const fs::path& path, int64_t megabytes) {
  const std::string line = std::string(5000, 'a') + "\r\n";
  std::ofstream out(path, std::ios::binary);
  int64_t written = 0;
  while (written < megabytes * 1000 * 1000) {
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
    written += static_cast<int64_t>(line.size());
  }
  return written;
}

struct Result {
  int64_t bytes = 0;
  int64_t outputBytes = 0;
  double seconds = 0;
  bool stopped = false;  ///< a line grew past the limit
};

/// Converts T:\IN.TXT into T:\OUT.TXT with the conversion's settings and
/// table. entryByEntry: the multi-character entries applied one at a time
/// to each piece before it goes through processLine with no entries.
Result convert(ConversionRun& conversion, const fs::path& dir, bool entryByEntry = false) {
  Result result;
  platform::openForInput(1, "T:\\IN.TXT");
  platform::openForOutput(2, "T:\\OUT.TXT");
  conversion.file = FileRunState{};
  conversion.reader = ReaderState{};
  conversion.file.statusFormat =
      "\\      \\: Lines processed      ###,###,###  Changed lines  ###,###";
  const std::string keys = conversion.lookup.multiKeys;
  const std::vector<std::string> values = conversion.lookup.multiValues;
  if (entryByEntry) {
    conversion.lookup.multiKeys.clear();
    conversion.lookup.multiValues.clear();
  }
  const auto start = std::chrono::steady_clock::now();
  result.bytes = platform::fileLength(1);
  if (entryByEntry) {
    // The pieces cut here at each line end, each through the entries one
    // at a time before processLine.
    std::ifstream in(dir / "in.txt", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    buildLinePlan(conversion);
    for (size_t from = 0; from < text.size();) {
      size_t end = text.find('\n', from);
      if (end == std::string::npos) end = text.size();
      const size_t cut = end > from && text[end - 1] == '\r' ? end - 1 : end;
      const std::string expanded =
          testing_support::entryByEntry(text.substr(from, cut - from), keys, values);
      if (!processLine(conversion, expanded)) {
        result.stopped = true;
        break;
      }
      from = end + 1;
    }
  } else {
    bool grewTooLong = false;
    convertEveryPiece(conversion, grewTooLong);
    result.stopped = grewTooLong;
  }
  platform::closeFile(2);
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  platform::closeFile(1);
  conversion.lookup.multiKeys = keys;
  conversion.lookup.multiValues = values;
  std::error_code ignored;
  result.outputBytes = static_cast<int64_t>(fs::file_size(dir / "out.txt", ignored));
  return result;
}

void printRow(const char* name, const Result& r, double identitySeconds) {
  std::printf("  %-16s %8.3f s  in %7.1f MB/s  out %7.1f MB/s  x%.2f of identity%s\n", name,
              r.seconds, static_cast<double>(r.bytes) / r.seconds / 1e6,
              static_cast<double>(r.outputBytes) / r.seconds / 1e6,
              identitySeconds > 0 ? r.seconds / identitySeconds : 1.0,
              r.stopped ? "  -- A LINE WAS STOPPED" : "");
}

/// A table of one-byte entries none of which changes anything.
void identityTable(LookupTable& table) {
  table = LookupTable{};
  table.charMap.resize(256);
  for (int c = 0; c < 256; ++c) table.charMap[static_cast<size_t>(c)] = static_cast<char>(c);
  foldMultiLookups(table);
}

}  // namespace

int main(int argc, char** argv) {
  bool withEntryByEntry = false;
  int64_t megabytes = 100;
  std::string utf8Table;
#ifdef SCRIVEL_SOURCE_DIR
  utf8Table = std::string(SCRIVEL_SOURCE_DIR) + "/samples/utf8.lkp";
#endif
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--entry-by-entry") {
      withEntryByEntry = true;
    } else if (!arg.empty() && arg.find_first_not_of("0123456789") == std::string::npos) {
      megabytes = std::atoll(arg.c_str());
    } else {
      utf8Table = arg;
    }
  }

  std::string pattern = (fs::temp_directory_path() / "lkbXXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path dir = pattern;
  ::setenv("SCRIVEL_DRIVES", ("C=/;T=" + dir.string()).c_str(), 1);
  platform::resetDosView();
  std::string screen;
  platform::useTestConsole(false, 25, 80, &screen);

  ConversionRun conversion;
  conversion.options.statusQuiet = true;
  conversion.options.fixTabs = false;
  conversion.options.fixBackspaces = false;
  int status = 0;

  const int64_t generated = writeTextFile(dir / "in.txt", megabytes);
  std::printf(
      "lookup_bench: conversion loop and line transforms over %lld bytes of code page 850 text\n",
      static_cast<long long>(generated));

  identityTable(conversion.lookup);
  const Result identity = convert(conversion, dir);
  printRow("identity", identity, identity.seconds);

  std::error_code ignored;
  if (!utf8Table.empty() && fs::exists(utf8Table)) {
    fs::copy_file(utf8Table, dir / "utf8.lkp", fs::copy_options::overwrite_existing, ignored);
    platform::resetDosView();
    if (loadLookupTable(conversion.lookup, "T:\\UTF8.LKP", "[SCRIVEL]", LookupOptions{})) {
      char name[32];
      std::snprintf(name, sizeof name, "utf8.lkp (%zu)", conversion.lookup.multiKeys.size());
      const Result r = convert(conversion, dir);
      printRow(name, r, identity.seconds);
      if (r.stopped) status = 1;
    } else {
      platform::flushConsole();
      std::printf("  utf8.lkp: not loaded: %s\n", screen.c_str());
      status = 1;
    }
  } else {
    std::printf("  utf8.lkp: not found (give its path as an argument)\n");
  }

  identityTable(conversion.lookup);
  for (int c = 0; c < 256; ++c) {
    conversion.lookup.multiKeys += static_cast<char>(c);
    conversion.lookup.multiValues.push_back(std::string(2, static_cast<char>(c)));
  }
  foldMultiLookups(conversion.lookup);
  const Result doubling = convert(conversion, dir);
  printRow("256 doubling", doubling, identity.seconds);
  if (doubling.stopped || doubling.outputBytes < 2 * generated - 4 * (generated / 40)) status = 1;

  if (withEntryByEntry) {
    // A tenth of the text, scaled to the whole for the comparison.
    const int64_t part = megabytes / 10 > 0 ? megabytes / 10 : 1;
    writeTextFile(dir / "in.txt", part);
    Result r = convert(conversion, dir, true);
    const double scale = static_cast<double>(generated) / static_cast<double>(r.bytes);
    r.seconds *= scale;
    r.bytes = generated;
    r.outputBytes = static_cast<int64_t>(static_cast<double>(r.outputBytes) * scale);
    printRow("256 one by one", r, identity.seconds);
  }

  // Lines of 5000 bytes that each grow to a million: before the fold, each
  // such line took seconds.
  identityTable(conversion.lookup);
  conversion.lookup.multiKeys = "ab";
  conversion.lookup.multiValues = {std::string(100, 'b'), "cc"};
  foldMultiLookups(conversion.lookup);
  const int64_t chainBytes =
      writeChainFile(dir / "in.txt", megabytes / 10 > 0 ? megabytes / 10 : 1);
  const Result chained = convert(conversion, dir);
  char name[48];
  std::snprintf(name, sizeof name, "chained (%lld MB)",
                static_cast<long long>(chainBytes / 1000000));
  printRow(name, chained,
           identity.seconds * static_cast<double>(chainBytes) / static_cast<double>(generated));
  if (chained.stopped) status = 1;

  fs::remove_all(dir, ignored);
  return status;
}
