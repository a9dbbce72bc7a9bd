// Canonical codes: the codes follow from the lengths alone, so only lengths are stored.
#ifndef QUORVEL_HUFFMAN_CANONICAL_H_
#define QUORVEL_HUFFMAN_CANONICAL_H_

#include <array>
#include <cstdint>
#include <span>

#include "huffman/bit_io.h"
#include "huffman/code_lengths.h"

namespace huffman {

/// Codes of each byte value, as a number whose `lengths[s]` low bits are written most
/// significant first. Codes are given in order of (length, value): the first value of the
/// shortest length gets all zeros, and each next code is the previous one plus one, shifted
/// left when the length grows.
using Codes = std::array<std::uint16_t, 256>;

/// Assigns canonical codes to any alphabet (`codes` as long as `lengths`).
/// @pre every length is 0..kMaxCodeLength and KraftSum(lengths) <= 2^kMaxCodeLength.
void AssignCanonical(std::span<const std::uint8_t> lengths, std::span<std::uint16_t> codes);

/// AssignCanonical for byte values.
Codes AssignCanonicalCodes(const Lengths& lengths);

/// Decodes a canonical code one length at a time, comparing the next kMaxCodeLength bits,
/// left-justified, with the first code past each length. Tables: 2 x 16 words and the values
/// in canonical order; no allocation. This is the decoder of the format document, and ours for
/// codes too long for the fast table.
class CanonicalDecoder {
 public:
  /// Builds the tables. @pre `lengths` (at most 256) form a complete code:
  /// KraftSum(lengths) == 2^kMaxCodeLength.
  void Build(std::span<const std::uint8_t> lengths);

  /// Decodes one value. @pre reader.Refill() since the last 15 bits were consumed.
  int Decode(BitReader& reader) const {
    std::uint32_t bits = reader.Peek(kMaxCodeLength);
    int length = min_length_;
    while (bits >= limit_[length]) ++length;
    reader.Skip(length);
    return symbols_[offset_[length] + ((bits - base_[length]) >> (kMaxCodeLength - length))];
  }

  /// Decodes one value with an explicit refill (header tokens, slow paths).
  int Read(BitReader& reader) const {
    reader.Refill();
    return Decode(reader);
  }

  int min_length() const { return min_length_; }

  /// Calls visit(value, length, code) for every code, in canonical order (increasing codes).
  template <typename Visit>
  void ForEachCode(Visit visit) const {
    for (int length = 1; length <= kMaxCodeLength; ++length) {
      std::uint32_t code = base_[length] >> (kMaxCodeLength - length);
      for (int i = offset_[length]; i < offset_[length + 1]; ++i)
        visit(symbols_[i], length, code++);
    }
  }

 private:
  // limit_[l]: first left-justified code past the codes of length l (2^15 and above once the
  // code is complete, which stops the search). base_[l]: first code of length l,
  // left-justified. offset_[l]: index in symbols_ of the first value of length l.
  std::array<std::uint32_t, kMaxCodeLength + 2> limit_{};
  std::array<std::uint32_t, kMaxCodeLength + 2> base_{};
  std::array<std::uint16_t, kMaxCodeLength + 2> offset_{};
  std::array<std::uint8_t, 256> symbols_{};
  int min_length_ = 1;
};

}  // namespace huffman

#endif  // QUORVEL_HUFFMAN_CANONICAL_H_
