#include "scrivel/files/binary_sniff.h"

#include <array>

#include "scrivel/platform/host_checks.h"
#include "scrivel/platform/standard_streams.h"

namespace scrivel {
namespace {

SniffResult sniffed(const std::string& head, int error) {
  SniffResult result;
  result.error = error;
  if (error == 0) result.reason = binaryReason(head);
  result.binary = !result.reason.empty();
  return result;
}

}  // namespace

std::string binaryReason(std::string_view head) {
  struct Mark {
    std::string_view bytes;
    const char* name;
  };
  // UTF-32 marks first: the little-endian one begins as UTF-16's does.
  static constexpr std::array<Mark, 4> kMarks = {{
      {std::string_view("\x00\x00\xFE\xFF", 4), "a UTF-32 byte-order mark"},
      {std::string_view("\xFF\xFE\x00\x00", 4), "a UTF-32 byte-order mark"},
      {std::string_view("\xFE\xFF", 2), "a UTF-16 byte-order mark"},
      {std::string_view("\xFF\xFE", 2), "a UTF-16 byte-order mark"},
  }};
  for (const Mark& mark : kMarks) {
    if (head.starts_with(mark.bytes)) return mark.name;
  }
  const size_t nul = head.substr(0, kSniffLength).find('\0');
  if (nul == std::string_view::npos) return {};
  return "a NUL byte at offset " + std::to_string(nul);
}

bool looksBinary(std::string_view head) {
  return !binaryReason(head).empty();
}

SniffResult sniffFile(const std::string& hostPath) {
  int error = 0;
  const std::string head = platform::readFileHead(hostPath, kSniffLength, error);
  return sniffed(head, error);
}

SniffResult sniffStandardInput() {
  int error = 0;
  const std::string head = platform::peekStandardInput(kSniffLength, error);
  return sniffed(head, error);
}

}  // namespace scrivel
