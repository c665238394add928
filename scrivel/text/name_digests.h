#pragma once
// A set of names held as 64-bit digests, 8 bytes a name whatever its
// length: a run over a folder of 100,000 files remembers every name it
// handled without keeping the names themselves.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace scrivel {

class NameDigestSet {
 public:
  /// The digest of name under a kind (names of different kinds never mix):
  /// a chain of a bijective 64-bit mix over the name's 8-byte words, so
  /// that two names of one length that differ within a single word never
  /// share a digest, and any other two do with a chance of about 2^-64.
  /// The chain starts from a key drawn for the run. Never 0, which marks a
  /// free slot (a chain that ends in 0 gives 1).
  static uint64_t digestOf(char kind, std::string_view name);

  /// The mix of each step of the chain: the finalizer of SplitMix64, a
  /// bijection of 64-bit words in which every input bit reaches every
  /// output bit.
  static uint64_t mix(uint64_t x);

  /// Adds name; true when it was not in the set.
  bool add(char kind, std::string_view name);
  bool contains(char kind, std::string_view name) const;
  size_t size() const { return used_; }
  bool empty() const { return used_ == 0; }

 private:
  // Open addressing with linear probing; a power of two of slots, at most
  // four in five of them used.
  std::vector<uint64_t> slots_;
  size_t used_ = 0;

  size_t slotOf(uint64_t digest) const;
  void grow();
};

}  // namespace scrivel
