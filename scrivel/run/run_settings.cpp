#include "scrivel/run/run_settings.h"

namespace scrivel {

void RunSettings::applyDefaults() {
  std::string keepIn = std::move(inputSpec);
  std::string keepOut = std::move(outputSpec);
  *this = RunSettings{};
  inputSpec = std::move(keepIn);
  outputSpec = std::move(keepOut);
}

RunSettings& settings() {
  static RunSettings record;
  return record;
}

std::string& logoText() {
  static std::string text;
  return text;
}

std::string& processedNames() {
  static std::string names;
  return names;
}

}  // namespace scrivel
