#pragma once
// A set of names held as 64-bit digests, 8 bytes a name whatever its
// length: a run over a folder of 100,000 files remembers every name it
// handled without keeping the names themselves. A name may carry a small
// value (a byte more a slot, kept only once a value is set), so that the
// set serves as a map of names to a few choices too.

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
  /// Adds name (when absent) and gives it value; names added without one
  /// have value 0.
  void set(char kind, std::string_view name, uint8_t value);
  /// The value of name; false when name is not in the set.
  bool find(char kind, std::string_view name, uint8_t& value) const;
  size_t size() const { return used_; }
  bool empty() const { return used_ == 0; }

 private:
  // Open addressing with linear probing; a power of two of slots, at most
  // four in five of them used.
  std::vector<uint64_t> slots_;
  // The value of each slot; empty while no value but 0 was set.
  std::vector<uint8_t> values_;
  size_t used_ = 0;

  size_t slotOf(uint64_t digest) const;
  // The slot of name, added when absent (its value 0 then).
  size_t slotAdding(char kind, std::string_view name, bool& added);
  void grow();
};

}  // namespace scrivel
