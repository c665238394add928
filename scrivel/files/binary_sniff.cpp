#include "scrivel/files/binary_sniff.h"

#include <array>

#include "scrivel/platform/host_checks.h"

namespace scrivel {

bool looksBinary(std::string_view head) {
  // UTF-32 marks first: the little-endian one begins as UTF-16's does.
  static constexpr std::array<std::string_view, 4> kMarks = {
      std::string_view("\x00\x00\xFE\xFF", 4), std::string_view("\xFF\xFE\x00\x00", 4),
      std::string_view("\xFE\xFF", 2), std::string_view("\xFF\xFE", 2)};
  for (std::string_view mark : kMarks) {
    if (head.starts_with(mark)) return true;
  }
  return head.substr(0, kSniffLength).find('\0') != std::string_view::npos;
}

SniffResult sniffFile(const std::string& hostPath) {
  SniffResult result;
  const std::string head = platform::readFileHead(hostPath, kSniffLength, result.error);
  result.binary = result.error == 0 && looksBinary(head);
  return result;
}

}  // namespace scrivel
