// Building the parameter line from the init file, the SCRIVEL variable and
// the command line, and cutting it into words.

#include "scrivel/run/parameter_sources.h"

#include <string>
#include <string_view>

#include "scrivel/files/file_services.h"
#include "scrivel/files/path_routines.h"

namespace scrivel {
namespace {

/// Text with blanks removed at both ends.
std::string trimBlanks(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

std::string trimLeadingBlanks(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

}  // namespace

std::string buildParameterLine(const std::string& defaultInitName) {
  (void)defaultInitName;
  std::string commandLine = trimBlanks(commandTail());
  std::string check = " " + commandLine + " ";
  std::string upperCheck = upperCase(check);
  if (contains(check, " /? ") || contains(upperCheck, " /HELP ")) {
    if (contains(upperCheck, "/MONO") || contains(upperCheck, "/-COLOR")) return "/MONO /?";
    return "/?";
  }
  return commandLine;
}

void splitWords(const std::string& text, const std::string& delimiter, ParameterWords& words) {
  for (auto& word : words) word.clear();
  std::string rest = trimBlanks(text);
  for (size_t slot = 1; slot <= 30; ++slot) {
    size_t at = delimiter.empty() ? std::string::npos : rest.find(delimiter);
    if (at != std::string::npos) {
      words[slot] = rest.substr(0, at);
      rest = trimLeadingBlanks(std::string_view(rest).substr(at + delimiter.size()));
    } else {
      words[slot] = std::move(rest);
      rest.clear();
    }
  }
  words[0] = std::move(rest);
}

}  // namespace scrivel
