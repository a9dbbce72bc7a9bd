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
#include "huffman/canonical.h"
#include "huffman/code_lengths.h"

namespace huffman {

// Canonical decoding of a code over symbol numbers in canonical order: one look-up of the next
// fast_bits bits for the short codes, CanonicalSearch for the others.
class SymbolTable {
 public:
  /// `fast_bits`: the width of the look-up table, 2^fast_bits entries of 4 bytes; longer codes
  /// take the search.
  void Build(std::span<const std::uint16_t> canonical, const LengthCounts& count, int fast_bits) {
    canonical_ = canonical;
    fast_bits_ = fast_bits;
    search_.Build(count);
    fast_.resize(std::size_t{1} << fast_bits);
    search_.FillFastTable(fast_bits, fast_.data(), [&](std::uint32_t index, int length) {
      return canonical[index] | static_cast<std::uint32_t>(length) << 16;
    });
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
    return canonical_[search_.Find(reader, fast_bits_ + 1)];
  }

  const std::uint32_t* fast() const { return fast_.data(); }
  int fast_bits() const { return fast_bits_; }

 private:
  std::span<const std::uint16_t> canonical_;
  int fast_bits_ = 11;
  std::vector<std::uint32_t> fast_;  // number | length << 16; 0 for a longer code
  CanonicalSearch search_;
};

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
