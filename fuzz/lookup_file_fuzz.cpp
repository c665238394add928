// The lookup-file loader on any file content: it loads or refuses with a
// message, never crashes or ends the program, and a loaded table has a map
// of 256 bytes and one replacement per multi-character key.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_support.h"
#include "scrivel/convert/lookup_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string screen;
  fuzz_support::startInput(&screen);
  fuzz_support::writeWorkFile("fuzz.lkp", std::string(reinterpret_cast<const char*>(data), size));
  scrivel::LookupTable table;
  // The first byte chooses what the table is adjusted for.
  scrivel::LookupOptions options;
  const uint8_t choice = size > 0 ? data[0] : 0;
  options.fixTabs = choice & 1;
  options.fixBackspaces = choice & 2;
  if (choice & 4) options.ejectReplacement = std::string(choice & 8 ? "" : "\r\n");
  try {
    const bool loaded = scrivel::loadLookupTable(table, "C:\\WORK\\FUZZ.LKP", "[SCRIVEL]", options);
    if (table.charMap.size() != 256) std::abort();
    if (loaded && table.multiKeys.size() != table.multiValues.size()) std::abort();
  } catch (const fuzz_support::ProgramEnded&) {
    // A refused table is a message and a false result, not a program end.
    std::abort();
  }
  return 0;
}
