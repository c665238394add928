#include "scrivel/files/file_statistics.h"

#include <string>
#include <string_view>
#include <vector>

#include "scrivel/files/binary_sniff.h"
#include "scrivel/files/resolved_file.h"
#include "scrivel/platform/dos_file.h"

namespace scrivel {

std::optional<FileStatistics> scanInputFile(const ResolvedFile& input) {
  using platform::kInputFile;
  if (!platform::openForInputIfThere(kInputFile, input.name, input.target)) return std::nullopt;
  constexpr size_t kBlock = size_t{256} * 1024;
  static_assert(kBlock >= kSniffLength);
  std::vector<char> block(kBlock);
  TextScanner scanner;
  std::string head;
  for (;;) {
    const size_t count = platform::readInto(kInputFile, block.data(), block.size());
    if (count == 0) break;
    const std::string_view bytes(block.data(), count);
    if (head.size() < kSniffLength) head.append(bytes.substr(0, kSniffLength - head.size()));
    scanner.add(bytes);
  }
  platform::closeFile(kInputFile);
  FileStatistics result;
  result.text = scanner.finish();
  result.binary = looksBinary(head);
  return result;
}

}  // namespace scrivel
