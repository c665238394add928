#include "scrivel/platform/user_folders.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace scrivel::platform {
namespace {

/// The value of an environment variable when it is an absolute path, its
/// trailing slashes removed ("/" stays); empty otherwise.
std::string absoluteFolderOf(const char* variable) {
  const char* value = std::getenv(variable);
  if (value == nullptr || value[0] != '/') return {};
  std::string folder(value);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string joined(const std::string& folder, std::string_view name) {
  return (folder == "/" ? folder : folder + "/") + std::string(name);
}

}  // namespace

std::string userSettingsFolder(std::string_view program) {
  if (program.empty()) return {};
  const std::string configHome = absoluteFolderOf("XDG_CONFIG_HOME");
  if (!configHome.empty()) return joined(configHome, program);
  const std::string home = absoluteFolderOf("HOME");
  if (home.empty()) return {};
  return joined(joined(home, ".config"), program);
}

}  // namespace scrivel::platform
