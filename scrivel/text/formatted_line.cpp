// Formatted lines (status lines, the percentage), the time and date texts
// and number items.

#include "scrivel/text/formatted_line.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <ctime>
#include <string>

namespace scrivel {

namespace {

/// Decimal digits of a whole number with a comma between each group of three.
std::string groupedDigits(long long value, bool commas) {
  const bool negative = value < 0;
  // Work on the magnitude as unsigned so that the smallest value has one too.
  unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(value)
                                          : static_cast<unsigned long long>(value);
  std::string reversed;
  int inGroup = 0;
  do {
    if (commas && inGroup == 3) {
      reversed += ',';
      inGroup = 0;
    }
    reversed += static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
    ++inGroup;
  } while (magnitude != 0);
  if (negative) reversed += '-';
  return std::string(reversed.rbegin(), reversed.rend());
}

long long roundedWhole(double value) {
  if (!std::isfinite(value)) return 0;
  if (value >= 9.2e18) return 9'200'000'000'000'000'000LL;
  if (value <= -9.2e18) return -9'200'000'000'000'000'000LL;
  return std::llround(value);
}

/// The text form of an item for a text field.
std::string itemText(const FormatItem& item) {
  if (const auto* text = std::get_if<std::string>(&item)) return *text;
  return groupedDigits(roundedWhole(std::get<double>(item)), false);
}

/// Length of the text field starting at format[at] ("\", blanks, "\"), or 0.
size_t textFieldLength(const std::string& format, size_t at) {
  if (format[at] != '\\') return 0;
  size_t end = at + 1;
  while (end < format.size() && format[end] == ' ') ++end;
  if (end < format.size() && format[end] == '\\') return end - at + 1;
  return 0;
}

/// Length of the number field starting at format[at] ("#" then "#" and
/// commas; a comma belongs to it only when a "#" follows), or 0.
size_t numberFieldLength(const std::string& format, size_t at, bool& hasComma) {
  hasComma = false;
  if (format[at] != '#') return 0;
  size_t end = at + 1;
  while (end < format.size()) {
    if (format[end] == '#') {
      ++end;
    } else if (format[end] == ',' && end + 1 < format.size() && format[end + 1] == '#') {
      hasComma = true;
      ++end;
    } else {
      break;
    }
  }
  return end - at;
}

}  // namespace

std::string formatLine(const std::string& format, const std::vector<FormatItem>& items) {
  std::string out;
  out.reserve(format.size() + 8);
  size_t next = 0;
  size_t i = 0;
  while (i < format.size()) {
    bool hasComma = false;
    size_t width = textFieldLength(format, i);
    if (width > 0) {
      if (next >= items.size()) break;  // no item left for this field: the line ends here
      std::string text = itemText(items[next++]);
      text.resize(width, ' ');
      out += text;
      i += width;
      continue;
    }
    width = numberFieldLength(format, i, hasComma);
    if (width > 0) {
      if (next >= items.size()) break;
      const FormatItem& item = items[next++];
      std::string digits;
      if (const auto* number = std::get_if<double>(&item)) {
        digits = groupedDigits(roundedWhole(*number), hasComma);
      } else {
        digits = std::get<std::string>(item);
      }
      // A number wider than its field is shown whole rather than cut.
      if (digits.size() < width) out.append(width - digits.size(), ' ');
      out += digits;
      i += width;
      continue;
    }
    out += format[i++];
  }
  return out;
}

std::string timeOfDay() {
  // The text changes once a second; status lines ask for it far more often.
  static std::time_t cachedSecond = -1;
  static std::string cachedText;
  const std::time_t now = std::time(nullptr);
  if (now != cachedSecond) {
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    cachedText = text;
    cachedSecond = now;
  }
  return cachedText;
}

std::string dateText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", local.tm_mon + 1, local.tm_mday,
                local.tm_year + 1900);
  return text;
}

std::string numberItem(long long n) {
  std::string item = n < 0 ? "" : " ";
  item += groupedDigits(n, false);
  item += ' ';
  return item;
}

}  // namespace scrivel
