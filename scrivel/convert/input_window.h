#pragma once
// The input of the file being converted, held in one large buffer: a view
// of the bytes from some offset of the file on. The loop asks for bytes up
// to an offset and says which bytes it still needs; a file is read in
// large pieces, an input that comes as it is written in the pieces asked
// for, so that nothing waits for bytes not yet needed.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace scrivel {

class WideInput;

class InputWindow {
 public:
  /// The open input fileNumber from its start; fileSize as fileLength gave
  /// it (platform::kLengthUnknown for one read as it comes).
  void start(int fileNumber, int64_t fileSize);
  /// The open input fileNumber of fileSize bytes from offset from on, as
  /// the window holds it after the bytes before from were handed out.
  void startFrom(int fileNumber, int64_t fileSize, int64_t from);
  /// The bytes before offset are not needed: when it lies past the bytes
  /// held, the file is read on from there.
  void skipTo(int64_t offset) {
    if (offset > end_) startFrom(fileNumber_, fileSize_, offset);
  }
  /// A part of a file seen as a file of its own: the length bytes from
  /// offset base of a descriptor platform::positionalInput gave, read at
  /// their offsets (on any thread). Offsets of the window count from base.
  void startPart(int descriptor, int64_t base, int64_t length);
  /// As start, with the first bytes of the file read already (head);
  /// ended: the input ended within them.
  void startWithHead(int fileNumber, int64_t fileSize, std::string_view head, bool ended);
  /// The open input fileNumber through wide, which decodes it: the window
  /// holds the decoded bytes, whose length is not known before their end.
  void startDecoded(int fileNumber, WideInput& wide);
  /// True while the input has bytes left past those held (for one whose
  /// length is not known; waits for them).
  bool hasMore();
  /// True when a read of the part failed.
  bool failed() const { return failed_; }

  /// Holds the bytes up to offset to, or all there are; the bytes before
  /// keepFrom may go. Gives the end of the bytes held.
  int64_t fill(int64_t to, int64_t keepFrom);

  /// The byte at offset (held).
  const char* at(int64_t offset) const {
    return buffer_.data() + static_cast<size_t>(offset - start_);
  }
  int64_t end() const { return end_; }
  int fileNumber() const { return fileNumber_; }
  /// Bytes the buffer holds room for.
  size_t capacity() const { return buffer_.size(); }

 private:
  /// Holds nothing, from offset from of a file of fileSize bytes on, with
  /// room for at least room bytes.
  void reset(int64_t fileSize, int64_t from, size_t room);

  std::vector<char> buffer_;
  int64_t start_ = 0;  ///< offset of buffer_[0]
  int64_t end_ = 0;    ///< offset after the last byte held
  bool ended_ = false;
  int fileNumber_ = 0;
  int64_t fileSize_ = 0;
  int descriptor_ = -1;  ///< a part: read at offsets base_ + offset
  int64_t base_ = 0;
  bool failed_ = false;
  WideInput* wide_ = nullptr;  ///< the decoder the bytes come through, or none
};

}  // namespace scrivel
