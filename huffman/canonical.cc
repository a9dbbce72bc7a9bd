/*
 * Turns code lengths into canonical codes for writing and into search tables for decoding; both
 * order symbols by length, then index, so they agree from the lengths alone.
 */
#include "huffman/canonical.h"

#include <cassert>

namespace huffman {

void AssignCanonical(std::span<const std::uint8_t> lengths, std::span<std::uint16_t> codes) {
  assert(codes.size() == lengths.size());
  std::array<std::uint32_t, kMaxCodeLength + 1> count{};
  for (std::uint8_t length : lengths) {
    if (length != 0) ++count[length];
  }
  std::array<std::uint32_t, kMaxCodeLength + 1> next{};
  std::uint32_t code = 0;
  for (int length = 1; length <= kMaxCodeLength; ++length) {
    // Lengths 1, 2, 2 start at 0 and (0 + 1) << 1 = 2, giving codes 0, 10, 11; count[0] must stay
    // 0.
    code = (code + count[length - 1]) << 1;
    next[length] = code;
  }
  for (std::size_t s = 0; s < lengths.size(); ++s) {
    codes[s] = lengths[s] == 0 ? 0 : static_cast<std::uint16_t>(next[lengths[s]]++);
  }
}

Codes AssignCanonicalCodes(const Lengths& lengths) {
  Codes codes{};
  AssignCanonical(lengths, codes);
  return codes;
}

void CanonicalDecoder::Build(std::span<const std::uint8_t> lengths) {
  LengthCounts count;
  SortCanonical(lengths, symbols_.data(), &count);
  search_.Build(count);
  min_length_ = kMaxCodeLength;
  // Going downward leaves the shortest length in use, where Decode starts its search.
  for (int length = kMaxCodeLength; length >= 1; --length) {
    if (count[length] != 0) min_length_ = length;
  }
}

}  // namespace huffman
