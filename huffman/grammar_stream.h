// The layout of a grammar stream after its format byte, shared by the planner that weighs it,
// the writer and the reader: the widths of its fields and the walk of the code-length table of
// method 0x18.
#ifndef QUORVEL_HUFFMAN_GRAMMAR_STREAM_H_
#define QUORVEL_HUFFMAN_GRAMMAR_STREAM_H_

#include <array>
#include <bit>
#include <cstdint>
#include <span>

#include "huffman/grammar.h"

namespace huffman {

inline constexpr int kRuleCountWidthBits = 4;
inline constexpr int kPresentWidthBits = 4;
inline constexpr int kRuleLengthCountWidthBits = 4;
inline constexpr int kGapOrderBits = 2;
inline constexpr int kShiftBits = 4;
inline constexpr int kMaxGapOrder = 3;
// The code length of a reference, after the rules' counts of method 0x18.
inline constexpr int kReferenceLengthBits = 4;
inline constexpr int kMinShift = -8;
inline constexpr int kMaxShift = 7;
inline constexpr int kExpGolombMaxZeros = 16;
// A Number field's width, in any of these fields, is at most this many bits.
inline constexpr int kMaxNumberWidth = 16;

/// Signed values as unsigned ones: 0, -1, 1, -2, 2... as 0, 1, 2, 3, 4...
inline std::uint32_t ZigZag(int d) {
  return d >= 0 ? 2u * static_cast<std::uint32_t>(d) : 2u * static_cast<std::uint32_t>(-d) - 1;
}
inline int UnZigZag(std::uint32_t z) {
  return z % 2 == 0 ? static_cast<int>(z / 2) : -static_cast<int>((z + 1) / 2);
}
/// Bits of a file rule's index after the escape, with `rules` file rules.
inline int IndexBits(std::uint32_t rules) {
  return rules <= 1 ? 0 : static_cast<int>(std::bit_width(rules - 1));
}
/// Bits of a symbol number in the rule table, with `symbols` symbols.
inline int WidthOf(std::uint32_t symbols) { return static_cast<int>(std::bit_width(symbols - 1)); }

/// Walks the code-length table of method 0x18 for `lengths` (by symbol number: the base
/// symbols, then the `rules` file rules) as the reader reads it: present(n) with the number of
/// base symbols that have a code; for each of them in built-in order, base(gap, delta) with the
/// positions skipped since the last one and its length less the built-in one; then
/// rule_count(c) with the number of file rules of each length from 1 on, until all are counted.
template <typename Present, typename Base, typename RuleCount>
void WalkCodeTable(const Grammar& g, std::span<const std::uint8_t> lengths, std::uint32_t rules,
                   Present present, Base base, RuleCount rule_count) {
  const std::uint32_t symbols = g.base();
  std::uint32_t base_present = 0;
  for (std::uint32_t id = 0; id < symbols; ++id) base_present += lengths[id] != 0;
  present(base_present);
  std::uint32_t next = 0;
  for (std::uint32_t pos = 0; pos < symbols; ++pos) {
    std::uint32_t id = g.order()[pos];
    if (lengths[id] == 0) continue;
    base(pos - next, lengths[id] - g.lengths()[id]);
    next = pos + 1;
  }
  std::array<std::uint32_t, kMaxCodeLength + 1> count{};
  for (std::uint32_t j = 0; j < rules; ++j) ++count[lengths[symbols + j]];
  std::uint32_t counted = 0;
  for (int l = 1; l <= kMaxCodeLength && counted < rules; ++l) {
    rule_count(count[l]);
    counted += count[l];
  }
}

}  // namespace huffman

#endif  // QUORVEL_HUFFMAN_GRAMMAR_STREAM_H_
