#include "scrivel/convert/input_window.h"

#include <algorithm>
#include <cstring>

#include "scrivel/convert/wide_text.h"
#include "scrivel/platform/dos_file.h"

namespace scrivel {

namespace {

/// Bytes a file is read in at once, at least.
constexpr size_t kFileRead = size_t{256} * 1024;

}  // namespace

void InputWindow::start(int fileNumber, int64_t fileSize) {
  startFrom(fileNumber, fileSize, 0);
}

void InputWindow::startFrom(int fileNumber, int64_t fileSize, int64_t from) {
  reset(fileSize, from, kFileRead);
  fileNumber_ = fileNumber;
  if (from > 0) platform::repositionInput(fileNumber, from);
}

void InputWindow::startWithHead(int fileNumber, int64_t fileSize, std::string_view head,
                                bool ended) {
  startFrom(fileNumber, fileSize, 0);
  std::memcpy(buffer_.data(), head.data(), head.size());
  end_ = static_cast<int64_t>(head.size());
  ended_ = ended || (fileSize >= 0 && end_ >= fileSize);
}

void InputWindow::startDecoded(int fileNumber, WideInput& wide) {
  startFrom(fileNumber, platform::kLengthUnknown, 0);
  wide_ = &wide;
}

bool InputWindow::hasMore() {
  if (wide_ != nullptr) return wide_->hasMore();
  return platform::inputHasMore(fileNumber_);
}

void InputWindow::startPart(int descriptor, int64_t base, int64_t length) {
  // A part is read whole: room for it, not for a large read.
  reset(length, 0, static_cast<size_t>(std::max<int64_t>(length, 0)));
  descriptor_ = descriptor;
  base_ = base;
}

void InputWindow::reset(int64_t fileSize, int64_t from, size_t room) {
  fileNumber_ = -1;
  fileSize_ = fileSize;
  descriptor_ = -1;
  base_ = 0;
  failed_ = false;
  wide_ = nullptr;
  start_ = from;
  end_ = from;
  ended_ = false;
  if (buffer_.size() < room) buffer_.resize(room);
}

int64_t InputWindow::fill(int64_t to, int64_t keepFrom) {
  if (to <= end_ || ended_) return end_;
  keepFrom = std::clamp(keepFrom, start_, end_);
  // The bytes still needed move to the front.
  const auto kept = static_cast<size_t>(end_ - keepFrom);
  if (keepFrom > start_ && kept > 0)
    std::memmove(buffer_.data(), buffer_.data() + (keepFrom - start_), kept);
  start_ = keepFrom;
  const auto needed = static_cast<size_t>(to - end_);
  if (buffer_.size() < kept + needed) buffer_.resize(std::max(kept + needed, 2 * buffer_.size()));
  // A file is read as far as the room goes, never past the length it had
  // when opened; an input read as it comes only as far as asked.
  size_t count = needed;
  if (fileSize_ >= 0)
    count = static_cast<size_t>(std::min(static_cast<int64_t>(buffer_.size() - kept),
                                         std::max<int64_t>(fileSize_ - end_, 0)));
  size_t got = 0;
  if (count > 0 && wide_ != nullptr) {
    got = wide_->read(buffer_.data() + kept, count);
  } else if (count > 0 && descriptor_ >= 0) {
    got = platform::readInputAt(descriptor_, base_ + end_, buffer_.data() + kept, count, failed_);
  } else if (count > 0) {
    got = platform::readInto(fileNumber_, buffer_.data() + kept, count);
  }
  end_ += static_cast<int64_t>(got);
  if (got < count || (fileSize_ >= 0 && end_ >= fileSize_)) ended_ = true;
  return end_;
}

}  // namespace scrivel
