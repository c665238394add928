#include "scrivel/files/binary_sniff.h"

#include <optional>

#include "scrivel/platform/host_checks.h"
#include "scrivel/platform/standard_streams.h"
#include "scrivel/text/unicode_forms.h"

namespace scrivel {
namespace {

std::string nulReason(std::string_view bytes, const char* what) {
  const size_t nul = bytes.find('\0');
  if (nul == std::string_view::npos) return {};
  return std::string(what) + " at offset " + std::to_string(nul);
}

const char* markName(WideForm form) {
  const bool utf32 = form == WideForm::kUtf32Le || form == WideForm::kUtf32Be;
  return utf32 ? "a UTF-32 byte-order mark" : "a UTF-16 byte-order mark";
}

/// A marked head that is decoded: binary only for a U+0000 in the text up
/// to a character cut at the end, or up to a fault (the conversion tells
/// of a fault itself). The offset is that of the decoded text.
std::string decodedReason(WideForm form, std::string_view head) {
  const std::string_view text = head.substr(wideMark(form).size());
  std::string decoded(decodedRoom(text.size()), '\0');
  const TranscodeStep step = decodeWide(form, text, false, decoded.data());
  return nulReason(std::string_view(decoded.data(), step.written), "a NUL character");
}

SniffResult sniffed(const std::string& head, int error, bool decodesWide) {
  SniffResult result;
  result.error = error;
  if (error == 0) result.reason = binaryReason(head, decodesWide);
  result.binary = !result.reason.empty();
  return result;
}

}  // namespace

std::string binaryReason(std::string_view head, bool decodesWide) {
  head = head.substr(0, kSniffLength);
  const std::optional<WideForm> form = wideFormOfMark(head);
  if (!form) return nulReason(head, "a NUL byte");
  if (!decodesWide) return markName(*form);
  return decodedReason(*form, head);
}

bool looksBinary(std::string_view head, bool decodesWide) {
  return !binaryReason(head, decodesWide).empty();
}

SniffResult sniffFile(const std::string& hostPath, bool decodesWide) {
  int error = 0;
  const std::string head = platform::readFileHead(hostPath, kSniffLength, error);
  return sniffed(head, error, decodesWide);
}

SniffResult sniffStandardInput(bool decodesWide) {
  int error = 0;
  const std::string head = platform::peekStandardInput(kSniffLength, error);
  return sniffed(head, error, decodesWide);
}

}  // namespace scrivel
