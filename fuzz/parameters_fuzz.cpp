// The parameter parser on any command line (words cut at NUL bytes) with
// an init file and a lookup file of the first parts. It ends the program
// (usage help, a refused option) or returns settings that hold together:
// record lengths and intervals in range, a line-end kind the output knows.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "scrivel/files/file_services.h"
#include "scrivel/run/parameters.h"
#include "scrivel/run/run_settings.h"

namespace {

bool lengthInRange(int length) {
  return length == 0 || length == -6000 || (length >= 1 && length <= 32767);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string screen;
  fuzz_support::startInput(&screen);
  // Part one: the init file (SCRIVEL.INI and FUZZ.INI); part two: the
  // lookup file FUZZ.LKP; the rest: the words of the command line.
  auto parts = fuzz_support::splitInput(data, size, '\0', 42);
  while (parts.size() < 2) parts.emplace_back();
  fuzz_support::writeWorkFile("scrivel.ini", parts[0]);
  fuzz_support::writeWorkFile("fuzz.ini", parts[0]);
  fuzz_support::writeWorkFile("fuzz.lkp", parts[1]);
  std::vector<std::string> words{"scrivel"};
  words.insert(words.end(), parts.begin() + 2, parts.end());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  scrivel::RunSettings s;
  try {
    const std::string tail = scrivel::commandTailOf(static_cast<int>(words.size()), argv.data());
    scrivel::LookupTable table;
    scrivel::parseParameters(false, s, tail, table);
  } catch (const fuzz_support::ProgramEnded& ended) {
    if (ended.exitCode != 255 && ended.exitCode != 0) std::abort();
    return 0;
  }
  if (!lengthInRange(s.inRecordLength) || !lengthInRange(s.outRecordLength)) std::abort();
  if (s.outputEolKind < 1 || s.outputEolKind > 4) std::abort();
  if (s.statusInterval < 1 || s.statusInterval > 32767) std::abort();
  if ((s.inRecordLength == -6000) != (s.outRecordLength == -6000)) std::abort();
  return 0;
}
