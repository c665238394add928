#include "scrivel/convert/wide_text.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "scrivel/platform/dos_file.h"

namespace scrivel {
namespace {

/// Bytes of a wide file read and decoded at once.
constexpr size_t kRawBlock = size_t{256} * 1024;
/// Bytes of output encoded at once.
constexpr size_t kEncodeBlock = size_t{64} * 1024;
/// Bytes of the longest UTF-8 character.
constexpr size_t kLongestUtf8 = 4;

/// UTF-8 of the byte-order mark's character.

}  // namespace

void WideInput::start(int fileNumber, WideForm form, std::string_view afterMark, bool ended,
                      bool fromFile, bool markAsUtf8) {
  fileNumber_ = fileNumber;
  form_ = form;
  fromFile_ = fromFile;
  raw_.resize(kRawBlock);
  std::memcpy(raw_.data(), afterMark.data(), afterMark.size());
  rawHeld_ = afterMark.size();
  rawOffset_ = static_cast<int64_t>(wideMark(form).size());
  rawEnded_ = ended;
  decoded_.resize(decodedRoom(kRawBlock));
  decodedFrom_ = 0;
  decodedEnd_ = 0;
  if (markAsUtf8) {
    std::memcpy(decoded_.data(), kUtf8Mark.data(), kUtf8Mark.size());
    decodedEnd_ = kUtf8Mark.size();
  }
  fault_ = TextFault::kNone;
  faultOffset_ = 0;
}

bool WideInput::decodeMore(size_t wanted) {
  if (fault_ != TextFault::kNone || (rawEnded_ && rawHeld_ == 0)) return false;
  if (!rawEnded_) {
    // A file is read in large blocks; an input that comes as it is
    // written only as far as the bytes asked for need at most.
    size_t room = raw_.size() - rawHeld_;
    if (!fromFile_) room = std::min(room, std::max(wanted * wideUnitSize(form_), kLongestWideMark));
    const size_t got = platform::readInto(fileNumber_, raw_.data() + rawHeld_, room);
    rawHeld_ += got;
    if (got < room) rawEnded_ = true;
  }
  const TranscodeStep step =
      decodeWide(form_, std::string_view(raw_.data(), rawHeld_), rawEnded_, decoded_.data());
  decodedFrom_ = 0;
  decodedEnd_ = step.written;
  if (step.fault != TextFault::kNone) {
    fault_ = step.fault;
    faultOffset_ = rawOffset_ + static_cast<int64_t>(step.read);
    rawHeld_ = 0;
    return step.written > 0;
  }
  // What is left is a character cut at the end of the block.
  rawHeld_ -= step.read;
  std::memmove(raw_.data(), raw_.data() + step.read, rawHeld_);
  rawOffset_ += static_cast<int64_t>(step.read);
  return true;
}

size_t WideInput::read(char* destination, size_t count) {
  size_t done = 0;
  while (done < count) {
    if (decodedFrom_ == decodedEnd_) {
      if (!decodeMore(count - done)) break;
      continue;
    }
    const size_t take = std::min(count - done, decodedEnd_ - decodedFrom_);
    std::memcpy(destination + done, decoded_.data() + decodedFrom_, take);
    decodedFrom_ += take;
    done += take;
  }
  return done;
}

bool WideInput::hasMore() {
  while (decodedFrom_ == decodedEnd_) {
    if (!decodeMore(1)) return false;
  }
  return true;
}

void WideOutput::start(WideForm form) {
  form_ = form;
  pending_.clear();
  failed_ = false;
  encoded_.resize(encodedRoom(kEncodeBlock + kLongestUtf8, form));
  platform::writeBytes(platform::kOutputFile, wideMark(form));
}

void WideOutput::encode(std::string_view utf8, bool last) {
  // A character cut at the end of the last bytes is completed first.
  if (!pending_.empty()) {
    const size_t added = std::min(utf8.size(), kLongestUtf8 - pending_.size());
    std::array<char, 2 * kLongestUtf8> joined{};
    std::memcpy(joined.data(), pending_.data(), pending_.size());
    std::memcpy(joined.data() + pending_.size(), utf8.data(), added);
    const size_t held = pending_.size();
    const std::string_view start(joined.data(), held + added);
    const TranscodeStep step =
        encodeWide(form_, start, last && added == utf8.size(), encoded_.data());
    failed_ = step.fault != TextFault::kNone;
    if (failed_) return;
    if (step.read < held) {
      pending_.assign(start);  // still cut: all of it is due later
      return;
    }
    platform::writeBytes(platform::kOutputFile, std::string_view(encoded_.data(), step.written));
    utf8.remove_prefix(step.read - held);
    pending_.clear();
  }
  while (!utf8.empty()) {
    const std::string_view block = utf8.substr(0, kEncodeBlock);
    const TranscodeStep step =
        encodeWide(form_, block, last && block.size() == utf8.size(), encoded_.data());
    failed_ = step.fault != TextFault::kNone;
    if (failed_) return;
    if (step.written > 0)
      platform::writeBytes(platform::kOutputFile, std::string_view(encoded_.data(), step.written));
    if (step.read == 0) {
      pending_.assign(utf8);  // the start of a character, nothing else
      return;
    }
    utf8.remove_prefix(step.read);
  }
}

void WideOutput::write(std::string_view utf8) {
  if (!failed_) encode(utf8, false);
}

bool WideOutput::finish() {
  if (!failed_ && !pending_.empty()) {
    const std::string rest = pending_;
    pending_.clear();
    encode(rest, true);
    failed_ = failed_ || !pending_.empty();
  }
  return !failed_;
}

}  // namespace scrivel
