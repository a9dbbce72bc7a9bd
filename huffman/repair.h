// Re-Pair: replaces the most frequent pair of adjacent symbols by a new symbol, again and again,
// in time close to linear (a queue of pair counts, lists of each pair's occurrences).
#ifndef QUORVEL_HUFFMAN_REPAIR_H_
#define QUORVEL_HUFFMAN_REPAIR_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace huffman {

/// A rule: the symbol that stands for `left` followed by `right`.
struct Pair {
  std::uint32_t left = 0;
  std::uint32_t right = 0;
  friend bool operator==(const Pair&, const Pair&) = default;
};

/// A symbol that never pairs with its neighbours: it separates texts that are paired together.
inline constexpr std::uint32_t kBarrier = 0xFFFFFFFF;

struct RePairOptions {
  /// The number of the first new rule; the input's symbols are all below it (or kBarrier).
  std::uint32_t first_id = 256;
  /// Stack depth of each input symbol (see StackDepth), by number; missing ones count 0.
  std::span<const std::uint8_t> depth;
  /// No rule deeper than this is made.
  int max_depth = 255;
  std::size_t max_rules = 1 << 20;
  /// Pairs seen fewer times than this are left as they are.
  std::uint32_t min_count = 2;
  /// Descending counts: the sequence is also kept as it was just before the first pair seen
  /// fewer times than each of them was replaced.
  std::span<const std::uint32_t> cuts;
};

/// The sequence after `rules` rules were made (the first ones of the result's).
struct RePairCut {
  std::size_t rules = 0;
  std::vector<std::uint32_t> sequence;
};

struct RePairResult {
  /// Rule k has the number first_id + k; it refers to input symbols and to earlier rules.
  std::vector<Pair> rules;
  /// One a cut that was reached, in order, then the final sequence.
  std::vector<RePairCut> cuts;
};

/// The stack depth of a rule of `left` and `right`: what the viewer's expansion stack needs.
constexpr int StackDepth(int left, int right) { return left + 1 > right ? left + 1 : right; }

/// Runs Re-Pair on `sequence`.
RePairResult RePair(std::span<const std::uint32_t> sequence, const RePairOptions& options);

}  // namespace huffman

#endif  // QUORVEL_HUFFMAN_REPAIR_H_
