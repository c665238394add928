#pragma once
// Formatted lines: a format printed with its fields filled left to right.
// "\  \" (n blanks between backslashes) is a text field n + 2 wide; a run of
// "#" with commas is a number field as wide as the run, rounded, right-aligned
// with thousands commas; everything else is printed as it stands.

#include <string>
#include <variant>
#include <vector>

namespace scrivel {

using FormatItem = std::variant<std::string, double>;

/// The format with its fields filled by items, in order.
std::string formatLine(const std::string& format, const std::vector<FormatItem>& items);

/// The time of day as hh:mm:ss.
std::string timeOfDay();
/// The date as mm-dd-yyyy.
std::string dateText();

/// A number item: a blank (or "-"), the digits, a blank.
std::string numberItem(long long n);

}  // namespace scrivel
