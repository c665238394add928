#include "scrivel/run/run_settings.h"

#include "scrivel/files/path_search.h"

namespace scrivel {

void RunSettings::applyDefaults() {
  std::string keepIn = std::move(inputSpec);
  std::string keepOut = std::move(outputSpec);
  *this = RunSettings{};
  // NO_COLOR, set and not empty, asks every program for no colours.
  useColor = environmentValue("NO_COLOR").empty();
  inputSpec = std::move(keepIn);
  outputSpec = std::move(keepOut);
}

ConvertOptions convertOptionsOf(const RunSettings& s) {
  ConvertOptions options;
  options.output.outputSpec = s.outputSpec;
  options.output.multipleInputs = s.multipleInputs;
  options.output.overwriteMode = s.overwriteMode;
  options.replaceInput = s.replaceInput;
  options.reportFile = s.reportFile;
  options.appendEof = s.appendEof;
  options.outputEol = s.outputEol;
  options.outputEolKind = s.outputEolKind;
  options.inRecordLength = s.inRecordLength;
  options.outRecordLength = s.outRecordLength;
  options.outPadding = s.outPadding;
  options.fixBackspaces = s.fixBackspaces;
  options.fixTabs = s.fixTabs;
  options.trimRight = s.trimRight;
  options.trimLeft = s.trimLeft;
  options.zapBlankLines = s.zapBlankLines;
  options.statusQuiet = s.statusQuiet;
  options.statusInterval = s.statusInterval;
  options.useColor = s.useColor;
  return options;
}

LookupOptions lookupOptionsOf(const RunSettings& s) {
  return LookupOptions{s.fixBackspaces, s.fixTabs, s.ejectReplacement};
}

std::string lookupSourceOf(const RunSettings& s) {
  if (s.lookupFile == std::string(1, '\0')) return {};
  return s.lookupFile.empty() ? s.initFilePath : s.lookupFile;
}

}  // namespace scrivel
