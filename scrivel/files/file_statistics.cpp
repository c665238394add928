#include "scrivel/files/file_statistics.h"

#include <string>
#include <string_view>
#include <vector>

#include "scrivel/files/binary_sniff.h"
#include "scrivel/files/resolved_file.h"
#include "scrivel/platform/dos_file.h"

namespace scrivel {
namespace {

/// Wide text decoded for the scanner as its blocks come; a character cut
/// at a block's end waits for the next.
class WideCounts {
 public:
  explicit WideCounts(WideForm form) : form_(form), offset_(wideMark(form).size()) {}

  /// The next bytes (the first ones after the mark); false at a fault.
  bool add(std::string_view bytes, bool last, TextScanner& scanner, FileStatistics& result) {
    held_.append(bytes);
    decoded_.resize(decodedRoom(held_.size()));
    const TranscodeStep step = decodeWide(form_, held_, last, decoded_.data());
    scanner.add(std::string_view(decoded_.data(), step.written));
    if (step.fault != TextFault::kNone) {
      result.fault = step.fault;
      result.faultOffset = offset_ + static_cast<std::uint64_t>(step.read);
      return false;
    }
    offset_ += step.read;
    held_.erase(0, step.read);
    return true;
  }

 private:
  WideForm form_;
  std::string held_;
  std::vector<char> decoded_;
  std::uint64_t offset_;  ///< in the file, of held_'s first byte
};

}  // namespace

std::optional<FileStatistics> scanInputFile(const ResolvedFile& input, bool decodesWide) {
  using platform::kInputFile;
  if (!platform::openForInputIfThere(kInputFile, input.name, input.target, {false, input.name}))
    return std::nullopt;
  constexpr size_t kBlock = size_t{256} * 1024;
  static_assert(kBlock >= kSniffLength);
  std::vector<char> block(kBlock);
  TextScanner scanner;
  std::string head;
  FileStatistics result;
  std::optional<WideCounts> wide;
  std::uint64_t bytes = 0;
  bool sound = true;
  for (;;) {
    const size_t count = platform::readInto(kInputFile, block.data(), block.size());
    std::string_view text(block.data(), count);
    if (bytes == 0 && decodesWide) {
      result.wideForm = wideFormOfMark(text);
      if (result.wideForm) wide.emplace(*result.wideForm);
      if (wide) text.remove_prefix(wideMark(*result.wideForm).size());
    }
    bytes += count;
    if (head.size() < kSniffLength)
      head.append(block.data(), std::min(count, kSniffLength - head.size()));
    if (!wide) {
      scanner.add(text);
    } else if (sound) {
      sound = wide->add(text, count < block.size(), scanner, result);
    }
    if (count < block.size()) break;
  }
  const bool readFailed = platform::inputFailed(kInputFile);
  platform::closeFile(kInputFile);
  if (readFailed) return std::nullopt;
  result.text = scanner.finish();
  result.binary = looksBinary(head, decodesWide);
  if (result.wideForm) {
    // The counts are those of its text; the bytes and the mark the file's.
    result.text.bytes = bytes;
    result.text.byteOrderMark = byteOrderMarkOf(*result.wideForm);
    result.text.validUtf8 = false;
  }
  return result;
}

}  // namespace scrivel
