// The parameter parser on any command line (words cut at NUL bytes) with
// an init file and a lookup file of the first parts. It ends the program
// (usage help, a refused option) or returns settings that hold together:
// record lengths and intervals in range, a line-end kind the output knows.
// Its dictionary is the option table's words and a few file forms: run with
// FUZZ_WRITE_DICTIONARY=PATH, the target writes it there and ends (fuzz/run
// does so before each run).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "scrivel/files/file_services.h"
#include "scrivel/run/option_table.h"
#include "scrivel/run/parameters.h"
#include "scrivel/run/run_settings.h"

namespace {

bool lengthInRange(int length) {
  return length == 0 || length == -6000 || (length >= 1 && length <= 32767);
}

/// A dictionary entry: the bytes in double quotes, with backslashes,
/// quotes and other bytes outside printable ASCII escaped.
std::string dictionaryEntry(const std::string& word) {
  std::string entry = "\"";
  for (const char c : word) {
    const auto code = static_cast<unsigned char>(c);
    if (c == '\\' || c == '"') {
      entry += '\\';
      entry += c;
    } else if (code < 32 || code > 126) {
      const char* const digits = "0123456789ABCDEF";
      entry += "\\x";
      entry += digits[code >> 4];
      entry += digits[code & 15];
    } else {
      entry += c;
    }
  }
  return entry + "\"";
}

void writeDictionary(const char* path) {
  std::ofstream out(path);
  for (const std::string& word : scrivel::optionDictionaryWords())
    out << dictionaryEntry(word) << '\n';
  // Forms of the file words, references and codes.
  for (const char* form :
       {"%PATH%", "&H41", "\\065", "*.TXT", "(A.TXT,B.TXT)", "@LIST", "[SCRIVEL]"})
    out << dictionaryEntry(form) << '\n';
  out << dictionaryEntry(std::string(1, '\0')) << '\n';
  if (!out) std::exit(1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  if (const char* path = std::getenv("FUZZ_WRITE_DICTIONARY")) {
    writeDictionary(path);
    std::exit(0);
  }
  return 0;
}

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
  const scrivel::ConvertOptions& o = s.convert;
  if (!lengthInRange(o.inRecordLength) || !lengthInRange(o.outRecordLength)) std::abort();
  if (o.outputEolKind < 1 || o.outputEolKind > 4) std::abort();
  if (o.statusInterval < 1 || o.statusInterval > 32767) std::abort();
  if ((o.inRecordLength == -6000) != (o.outRecordLength == -6000)) std::abort();
  return 0;
}
