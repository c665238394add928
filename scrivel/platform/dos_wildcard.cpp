#include "scrivel/platform/dos_wildcard.h"

#include <string>

namespace scrivel::platform {

bool dosWildcardMatch(std::string_view pattern, std::string_view name) {
  // Both sides in the 11-character form of a directory entry: name and
  // extension padded with blanks; "*" fills the rest of its part with "?".
  auto expand = [](std::string_view text, bool isPattern) {
    std::string form(11, ' ');
    const size_t dot = text.find('.');
    auto fill = [&](std::string_view part, size_t offset, size_t width) {
      for (size_t i = 0; i < part.size() && i < width; ++i) {
        if (isPattern && part[i] == '*') {
          for (size_t k = i; k < width; ++k) form[offset + k] = '?';
          return;
        }
        form[offset + i] = part[i];
      }
    };
    fill(text.substr(0, dot), 0, 8);
    if (dot != std::string_view::npos) fill(text.substr(dot + 1), 8, 3);
    return form;
  };
  const std::string wanted = expand(pattern, true);
  const std::string have = expand(name, false);
  for (size_t i = 0; i < 11; ++i) {
    if (wanted[i] != '?' && wanted[i] != have[i]) return false;
  }
  return true;
}

}  // namespace scrivel::platform
