#include "huffman/code_lengths.h"

#include <algorithm>
#include <cassert>
#include <vector>

namespace huffman {
namespace {

struct Leaf {
  std::uint64_t weight;
  int symbol;
};
using Leaves = std::vector<Leaf>;

// Present values in ascending order of count (ties by value, so the result is deterministic).
Leaves SortLeaves(std::span<const std::uint64_t> counts) {
  Leaves leaves;
  for (std::size_t s = 0; s < counts.size(); ++s) {
    if (counts[s] != 0) leaves.push_back({counts[s], static_cast<int>(s)});
  }
  std::sort(leaves.begin(), leaves.end(), [](const Leaf& a, const Leaf& b) {
    return a.weight != b.weight ? a.weight < b.weight : a.symbol < b.symbol;
  });
  return leaves;
}

// Plain Huffman by the two-queue method on sorted leaves: the depth of each leaf, by leaf.
std::vector<std::uint8_t> Unlimited(const Leaves& leaves) {
  const std::size_t n = leaves.size();
  struct Node {
    std::uint64_t weight;
    int parent;
  };
  std::vector<Node> nodes(2 * n - 1);
  for (std::size_t i = 0; i < n; ++i) nodes[i] = {leaves[i].weight, -1};
  std::size_t next_leaf = 0;
  std::size_t next_inner = n;
  for (std::size_t inner = n; inner < 2 * n - 1; ++inner) {
    int picked[2];
    for (int& p : picked) {
      bool take_leaf = next_leaf < n &&
                       (next_inner >= inner || nodes[next_leaf].weight <= nodes[next_inner].weight);
      p = static_cast<int>(take_leaf ? next_leaf++ : next_inner++);
    }
    nodes[inner] = {nodes[picked[0]].weight + nodes[picked[1]].weight, -1};
    nodes[picked[0]].parent = nodes[picked[1]].parent = static_cast<int>(inner);
  }
  // Parents come after their children, so depths fill in from the root down.
  std::vector<std::uint8_t> depth(2 * n - 1);
  depth[2 * n - 2] = 0;
  for (std::size_t i = 2 * n - 2; i-- > 0;) {
    int d = depth[static_cast<std::size_t>(nodes[i].parent)] + 1;
    depth[i] = static_cast<std::uint8_t>(std::min(d, 255));
  }
  depth.resize(n);
  return depth;
}

// Package-merge (the coin collector's problem). Level 1 holds the leaves; each higher level
// merges the leaves with packages that pair adjacent items of the level below. The 2n-2
// cheapest items of the top level are the optimal choice. Within every level the chosen items
// are a prefix, and the chosen leaves are the lightest ones, so a leaf's code length is the
// number of levels whose chosen prefix contains it.
std::vector<std::uint8_t> Limited(const Leaves& leaves, int max_bits) {
  const std::size_t n = leaves.size();
  struct Item {
    std::uint64_t weight;
    bool package;
  };
  std::vector<std::vector<Item>> levels(static_cast<std::size_t>(max_bits));
  levels[0].reserve(n);
  for (std::size_t i = 0; i < n; ++i) levels[0].push_back({leaves[i].weight, false});
  for (int j = 1; j < max_bits; ++j) {
    const std::vector<Item>& below = levels[j - 1];
    std::vector<Item>& level = levels[j];
    level.reserve(n + below.size() / 2);
    std::size_t a = 0;
    std::size_t b = 0;
    while (a < n || b + 1 < below.size()) {
      bool take_leaf = a < n && (b + 1 >= below.size() ||
                                 leaves[a].weight <= below[b].weight + below[b + 1].weight);
      if (take_leaf) {
        level.push_back({leaves[a++].weight, false});
      } else {
        level.push_back({below[b].weight + below[b + 1].weight, true});
        b += 2;
      }
    }
  }
  std::vector<std::uint8_t> lengths(n);
  std::size_t take = 2 * n - 2;
  for (int j = max_bits - 1; j >= 0; --j) {
    const std::vector<Item>& level = levels[j];
    assert(take <= level.size());
    std::size_t leaf_count = 0;
    for (std::size_t i = 0; i < take; ++i) leaf_count += level[i].package ? 0 : 1;
    for (std::size_t i = 0; i < leaf_count; ++i) ++lengths[i];
    take = 2 * (take - leaf_count);
  }
  assert(take == 0);
  return lengths;
}

}  // namespace

Counts CountSymbols(std::span<const std::uint8_t> data) {
  // Four tables break the dependency between neighbouring equal bytes.
  std::array<std::array<std::uint64_t, 256>, 4> partial{};
  std::size_t i = 0;
  for (; i + 4 <= data.size(); i += 4) {
    ++partial[0][data[i]];
    ++partial[1][data[i + 1]];
    ++partial[2][data[i + 2]];
    ++partial[3][data[i + 3]];
  }
  for (; i < data.size(); ++i) ++partial[0][data[i]];
  Counts counts{};
  for (int s = 0; s < 256; ++s) {
    counts[s] = partial[0][s] + partial[1][s] + partial[2][s] + partial[3][s];
  }
  return counts;
}

std::vector<std::uint8_t> BuildCodeLengthsOf(std::span<const std::uint64_t> counts, int max_bits) {
  Leaves leaves = SortLeaves(counts);
  std::vector<std::uint8_t> lengths(counts.size());
  if (leaves.empty()) return lengths;
  if (leaves.size() == 1) {
    lengths[static_cast<std::size_t>(leaves[0].symbol)] = 1;
    return lengths;
  }
  std::vector<std::uint8_t> by_leaf = Unlimited(leaves);
  if (max_bits != 0) {
    while ((std::size_t{1} << max_bits) < leaves.size()) ++max_bits;  // the @pre, kept in release
    assert(max_bits <= 63);
    // A limit the plain code already meets changes nothing; skip the longer method then.
    if (*std::max_element(by_leaf.begin(), by_leaf.end()) > max_bits) {
      by_leaf = Limited(leaves, max_bits);
    }
  }
  for (std::size_t i = 0; i < leaves.size(); ++i) {
    lengths[static_cast<std::size_t>(leaves[i].symbol)] = by_leaf[i];
  }
  return lengths;
}

Lengths BuildCodeLengths(const Counts& counts, int max_bits) {
  std::vector<std::uint8_t> lengths = BuildCodeLengthsOf(counts, max_bits);
  Lengths out;
  std::copy(lengths.begin(), lengths.end(), out.begin());
  return out;
}

std::uint64_t PayloadBits(const Counts& counts, const Lengths& lengths) {
  std::uint64_t bits = 0;
  for (int s = 0; s < 256; ++s) bits += counts[s] * lengths[s];
  return bits;
}

std::uint64_t KraftSum(std::span<const std::uint8_t> lengths) {
  std::uint64_t sum = 0;
  for (std::uint8_t length : lengths) {
    if (length == 0) continue;
    if (length > kMaxCodeLength) return (std::uint64_t{1} << kMaxCodeLength) * 512;
    sum += std::uint64_t{1} << (kMaxCodeLength - length);
  }
  return sum;
}

}  // namespace huffman
