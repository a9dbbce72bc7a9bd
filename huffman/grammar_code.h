// The canonical codes of the grammar methods: a decoding table over symbol numbers, and the
// built-in code, made once.
#ifndef QUORVEL_HUFFMAN_GRAMMAR_CODE_H_
#define QUORVEL_HUFFMAN_GRAMMAR_CODE_H_

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "huffman/bit_io.h"
#include "huffman/code_lengths.h"

namespace huffman {

// Canonical decoding of a code over symbol numbers in canonical order: one look-up of the next
// fast_bits bits for the short codes, the search of CanonicalDecoder for the others.
class SymbolTable {
 public:
  /// `fast_bits`: the width of the look-up table, 2^fast_bits entries of 4 bytes; longer codes
  /// take the search.
  void Build(std::span<const std::uint16_t> canonical,
             const std::array<std::uint32_t, kMaxCodeLength + 1>& count, int fast_bits) {
    canonical_ = canonical;
    fast_bits_ = fast_bits;
    std::uint32_t code = 0;
    std::uint32_t index = 0;
    for (int length = 1; length <= kMaxCodeLength; ++length) {
      base_[length] = code;
      offset_[length] = index;
      code += count[length] << (kMaxCodeLength - length);
      index += count[length];
      limit_[length] = code;
    }
    limit_[kMaxCodeLength] = ~std::uint32_t{0};
    fast_.assign(std::size_t{1} << fast_bits, 0);
    std::uint32_t i = 0;
    std::uint32_t first = 0;
    for (int length = 1; length <= fast_bits; ++length) {
      int shift = fast_bits - length;
      for (std::uint32_t k = 0; k < count[length]; ++k, ++i) {
        std::uint32_t entry = canonical[i] | static_cast<std::uint32_t>(length) << 16;
        std::fill_n(fast_.begin() + ((first + k) << shift), 1u << shift, entry);
      }
      first = (first + count[length]) << 1;
    }
  }

  /// @pre reader.Refill() since the last 15 bits were consumed.
  std::uint32_t Decode(BitReader& reader) const {
    std::uint32_t entry = fast_[reader.Peek(fast_bits_)];
    if (entry != 0) {
      reader.Skip(static_cast<int>(entry >> 16));
      return entry & 0xFFFF;
    }
    return DecodeLong(reader);
  }

  /// A code longer than the look-up table. @pre as Decode.
  std::uint32_t DecodeLong(BitReader& reader) const {
    std::uint32_t bits = reader.Peek(kMaxCodeLength);
    int length = fast_bits_ + 1;
    while (bits >= limit_[length]) ++length;
    reader.Skip(length);
    return canonical_[offset_[length] + ((bits - base_[length]) >> (kMaxCodeLength - length))];
  }

  const std::uint32_t* fast() const { return fast_.data(); }
  int fast_bits() const { return fast_bits_; }

 private:
  std::span<const std::uint16_t> canonical_;
  int fast_bits_ = 11;
  std::vector<std::uint32_t> fast_;  // number | length << 16; 0 for a longer code
  std::array<std::uint32_t, kMaxCodeLength + 1> limit_{}, base_{}, offset_{};
};

// The indices of the lengths that are not 0, sorted by (length, index): the canonical order;
// and how many have each length.
inline void SortCanonical(std::span<const std::uint8_t> lengths, std::vector<std::uint16_t>* out,
                          std::array<std::uint32_t, kMaxCodeLength + 1>* count) {
  count->fill(0);
  for (std::uint8_t l : lengths) ++(*count)[l];
  std::array<std::uint32_t, kMaxCodeLength + 1> next{};
  std::uint32_t total = 0;
  for (int l = 1; l <= kMaxCodeLength; ++l) {
    next[l] = total;
    total += (*count)[l];
  }
  (*count)[0] = 0;
  out->resize(total);
  for (std::size_t s = 0; s < lengths.size(); ++s) {
    if (lengths[s] != 0) (*out)[next[lengths[s]]++] = static_cast<std::uint16_t>(s);
  }
}

// The built-in code, ready to decode and to write.
struct BuiltInCode {
  std::vector<std::uint16_t> canonical;
  std::array<std::uint32_t, kMaxCodeLength + 1> count{};
  std::vector<std::uint16_t> codes;  // by number, the escape last
  SymbolTable table;
};

/// The built-in grammar's code.
const BuiltInCode& TheBuiltInCode();

}  // namespace huffman

#endif  // QUORVEL_HUFFMAN_GRAMMAR_CODE_H_
