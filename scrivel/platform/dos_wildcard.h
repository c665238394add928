#pragma once
// DOS wildcards: a pattern with * and ? matched against an 8.3 name.

#include <string_view>

namespace scrivel::platform {

/// True when a DOS name (8.3) matches a DOS pattern with * and ?.
bool dosWildcardMatch(std::string_view pattern, std::string_view name);

}  // namespace scrivel::platform
