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

#include <utility>

namespace scrivel {

namespace {

constexpr size_t kFlatLimit = 4096;

}  // namespace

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
  const size_t tooLong = lineLimit_ + 1;

  for (size_t k = count; k-- > 0;) {
    const auto key = static_cast<unsigned char>(keys[k]);
    Node node;
    for (const char v : values[k]) {
      const uint32_t part = root_[static_cast<unsigned char>(v)];
      const size_t length = nodes_[part].length;
      if (length == 0) continue;
      node.length = node.length + length > tooLong ? tooLong : node.length + length;
      node.parts.push_back(part);
    }
    if (node.parts.empty()) {
      root_[key] = nothing;
      continue;
    }
    if (node.parts.size() == 1) {
      root_[key] = node.parts.front();
      continue;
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

  for (int c = 0; c < 256; ++c) {
    const uint32_t node = root_[static_cast<size_t>(c)];
    changes_[static_cast<size_t>(c)] = node != static_cast<uint32_t>(c);
    changesAny_ = changesAny_ || changes_[static_cast<size_t>(c)];
  }
}

void MultiLookup::append(const Node& node, std::string& out) const {
  if (node.parts.empty()) {
    out += node.text;
    return;
  }
  for (const uint32_t part : node.parts) append(nodes_[part], out);
}

bool MultiLookup::apply(const std::string& line, std::string& out) const {
  out.clear();
  const size_t n = line.size();
  size_t cleanFrom = 0;  // start of the run of bytes that stay as they are
  for (size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(line[i]);
    if (!changes_[c]) continue;
    out.append(line, cleanFrom, i - cleanFrom);
    cleanFrom = i + 1;
    const Node& node = nodes_[root_[c]];
    if (out.size() + node.length > lineLimit_) return false;
    append(node, out);
  }
  if (out.size() + (n - cleanFrom) > lineLimit_) return false;
  out.append(line, cleanFrom, n - cleanFrom);
  return true;
}

}  // namespace scrivel
