#include "scrivel/files/binary_sniff.h"

#include <optional>

#include "scrivel/platform/host_checks.h"
#include "scrivel/text/unicode_forms.h"

namespace scrivel {

namespace {

bool holdsNul(std::string_view bytes) {
  return bytes.find('\0') != std::string_view::npos;
}

}  // namespace

bool looksBinary(std::string_view head, bool decodesWide) {
  head = head.substr(0, kSniffLength);
  const std::optional<WideForm> form = wideFormOfMark(head);
  if (!form) return holdsNul(head);
  if (!decodesWide) return true;
  // The text up to a character cut at the end, or up to a fault: the
  // conversion tells of a fault itself.
  const std::string_view text = head.substr(wideMark(*form).size());
  std::string decoded(decodedRoom(text.size()), '\0');
  const TranscodeStep step = decodeWide(*form, text, false, decoded.data());
  return holdsNul(std::string_view(decoded.data(), step.written));
}

SniffResult sniffFile(const std::string& hostPath, bool decodesWide) {
  SniffResult result;
  const std::string head = platform::readFileHead(hostPath, kSniffLength, result.error);
  result.binary = result.error == 0 && looksBinary(head, decodesWide);
  return result;
}

}  // namespace scrivel
