#pragma once
// The usage help and the character-code table; both end the program with 255.

namespace scrivel {

[[noreturn]] void showUsageHelp();
[[noreturn]] void showCodeTable();

}  // namespace scrivel
