// Folding the multi-character lookups into one map, and applying it.
//
// The fold runs from the last entry to the first: after entry k has been
// folded, the node of byte c is what c becomes through entries k to the
// last. Entry k changes only the node of its key, to the nodes of its
// replacement's bytes one after another. A text up to kFlatLimit bytes is
// kept flat; a longer one is kept as the list of its parts, so that no
// table, however its entries chain, makes the fold build more than a few
// kilobytes per entry. Empty parts are left out and a single part stands
// for itself, so every list has two or more parts that each produce text:
// walking a list costs no more than the text it produces.

#include "scrivel/convert/multi_lookup.h"

#include <cstring>
#include <utility>

namespace scrivel {

namespace {

constexpr size_t kFlatLimit = 4096;

}  // namespace

void MultiLookup::foldEntry(unsigned char key, const std::string& value, uint32_t nothing) {
  const size_t tooLong = lineLimit_ + 1;
  Node node;
  for (const char v : value) {
    const uint32_t part = root_[static_cast<unsigned char>(v)];
    const size_t length = nodes_[part].length;
    if (length == 0) continue;
    node.length = node.length + length > tooLong ? tooLong : node.length + length;
    node.parts.push_back(part);
  }
  if (node.parts.empty()) {
    root_[key] = nothing;
    return;
  }
  if (node.parts.size() == 1) {
    root_[key] = node.parts.front();
    return;
  }
  if (node.length >= tooLong) {
    node.parts.clear();  // marked, never built
  } else if (node.length <= kFlatLimit) {
    // Every part is no longer than the whole, so each is flat.
    node.text.reserve(node.length);
    for (const uint32_t part : node.parts) node.text += nodes_[part].text;
    node.parts.clear();
  }
  root_[key] = static_cast<uint32_t>(nodes_.size());
  nodes_.push_back(std::move(node));
}

MultiLookup::MultiLookup() : MultiLookup(std::string(), {}) {}

MultiLookup::MultiLookup(const std::string& keys, const std::vector<std::string>& values,
                         size_t lineLimit)
    : lineLimit_(lineLimit), keys_(keys), valueCount_(values.size()) {
  const size_t count = keys.size() < values.size() ? keys.size() : values.size();

  // Nodes 0 to 255: each byte itself; node 256: nothing.
  nodes_.reserve(257 + count);
  for (int c = 0; c < 256; ++c) {
    Node node;
    node.length = 1;
    node.text.assign(1, static_cast<char>(c));
    nodes_.push_back(std::move(node));
    root_[static_cast<size_t>(c)] = static_cast<uint32_t>(c);
  }
  const auto nothing = static_cast<uint32_t>(nodes_.size());
  nodes_.emplace_back();
  // Each entry over what the later ones make of its value.
  for (size_t k = count; k-- > 0;)
    foldEntry(static_cast<unsigned char>(keys[k]), values[k], nothing);

  for (size_t c = 0; c < 256; ++c) {
    const Node& node = nodes_[root_[c]];
    changes_[c] = root_[c] != c;
    changesAny_ = changesAny_ || changes_[c];
    length_[c] = node.length;
    if (node.parts.empty() && node.length <= lineLimit_) {
      flatAt_[c] = flatTexts_.size();
      flatTexts_ += node.text;
    } else {
      flatAt_[c] = kNotFlat;
    }
  }
}

char* MultiLookup::write(const Node& node, char* out) const {
  if (node.parts.empty()) {
    std::memcpy(out, node.text.data(), node.text.size());
    return out + node.text.size();
  }
  for (const uint32_t part : node.parts) out = write(nodes_[part], out);
  return out;
}

char* MultiLookup::writeTextOf(unsigned char c, char* out) const {
  if (flatAt_[c] != kNotFlat) {
    std::memcpy(out, flatTexts_.data() + flatAt_[c], length_[c]);
    return out + length_[c];
  }
  return write(nodes_[root_[c]], out);
}

bool MultiLookup::apply(const std::string& line, std::string& out) const {
  // The length first: nothing is written for a line that is too long, and
  // the text is written in place, without a check per byte.
  const auto* in = reinterpret_cast<const unsigned char*>(line.data());
  const size_t n = line.size();
  size_t total = 0;
  for (size_t i = 0; i < n; ++i) {
    total += length_[in[i]];
    if (total > lineLimit_) {
      out.clear();
      return false;
    }
  }
  out.resize(total);
  char* to = out.data();
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = in[i];
    if (!changes_[c]) {
      *to++ = static_cast<char>(c);
    } else {
      to = writeTextOf(c, to);
    }
  }
  return true;
}

}  // namespace scrivel
