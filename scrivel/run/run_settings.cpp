/*
 * Resets the settings before the parameter line is read, and later derives the lookup table's
 * source and options from them.
 */
#include "scrivel/run/run_settings.h"

#include "scrivel/files/path_search.h"

namespace scrivel {

void RunSettings::applyDefaults() {
  // The whole-record assignment below wipes these three, so they are moved out first.
  std::string keepIn = std::move(inputSpec);
  std::string keepOut = std::move(convert.output.outputSpec);
  std::vector<InitFileSearch> keepSearches = std::move(initFileSearches);
  *this = RunSettings{};
  initFileSearches = std::move(keepSearches);
  // NO_COLOR, set and not empty, asks every program for no colours.
  convert.useColor = environmentValue("NO_COLOR").empty();
  inputSpec = std::move(keepIn);
  convert.output.outputSpec = std::move(keepOut);
}

LookupOptions lookupOptionsOf(const RunSettings& s) {
  return LookupOptions{s.convert.fixBackspaces, s.convert.fixTabs, s.ejectReplacement,
                       !s.convert.unixMode};
}

std::string lookupSourceOf(const RunSettings& s) {
  // One NUL is not empty: without this test it would pass for a file name.
  if (s.lookupFile == std::string(1, '\0')) return {};
  return s.lookupFile.empty() ? s.initFilePath : s.lookupFile;
}

}  // namespace scrivel
