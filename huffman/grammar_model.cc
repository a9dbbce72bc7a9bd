// The grammar: its symbols' expansions, the trie that finds them in a text, the cheapest parse;
// the built-in grammar and its code.
#include <algorithm>
#include <cassert>
#include <numeric>

#include "huffman/canonical.h"
#include "huffman/grammar.h"
#include "huffman/grammar_code.h"
#include "huffman/grammar_stream.h"

namespace huffman {
namespace {

#include "huffman/grammar_tables.inc"

// The viewer's constants besides the packed rules: the 256 byte values in built-in order, the
// counts of bytes and of rules of each length (16-bit words), the escape's length.
constexpr std::size_t kByteOrderBytes = 256;
constexpr std::size_t kLengthCountBytes = 2 * (kMaxCodeLength + 1) * 2;
constexpr std::size_t kEscapeLengthBytes = 1;
// The width of the built-in code's look-up table, made once.
constexpr int kBuiltInFastBits = 13;

}  // namespace

Grammar::Grammar(std::span<const Pair> rules, std::span<const std::uint8_t> lengths)
    : rules_(rules.begin(), rules.end()), lengths_(lengths.begin(), lengths.end()) {
  const std::uint32_t base = static_cast<std::uint32_t>(256 + rules_.size());
  assert(lengths_.size() == base + 1);
  order_.resize(base);
  std::iota(order_.begin(), order_.end(), 0);
  std::stable_sort(order_.begin(), order_.end(),
                   [&](std::uint16_t a, std::uint16_t b) { return lengths_[a] < lengths_[b]; });
  position_.resize(base);
  for (std::uint32_t p = 0; p < base; ++p) position_[order_[p]] = static_cast<std::uint16_t>(p);

  // Expansions and depths, each rule after the rules it uses.
  std::vector<std::vector<std::uint8_t>> expansion(base);
  depth_.assign(base, 0);
  for (std::uint32_t b = 0; b < 256; ++b) expansion[b] = {static_cast<std::uint8_t>(b)};
  std::vector<std::uint8_t> state(base, 0);
  auto visit = [&](auto& self, std::uint32_t id) -> void {
    if (state[id] != 0 || id < 256) return;
    state[id] = 1;
    const Pair& p = rules_[id - 256];
    self(self, p.left);
    self(self, p.right);
    expansion[id] = expansion[p.left];
    expansion[id].insert(expansion[id].end(), expansion[p.right].begin(), expansion[p.right].end());
    depth_[id] = static_cast<std::uint8_t>(StackDepth(depth_[p.left], depth_[p.right]));
  };
  for (std::uint32_t id = 256; id < base; ++id) visit(visit, id);
  start_.resize(base + 1);
  for (std::uint32_t id = 0; id < base; ++id) {
    start_[id] = static_cast<std::uint32_t>(text_.size());
    longest_ = std::max(longest_, static_cast<std::uint32_t>(expansion[id].size()));
    text_.insert(text_.end(), expansion[id].begin(), expansion[id].end());
  }
  start_[base] = static_cast<std::uint32_t>(text_.size());
  text_.resize(text_.size() + kGrammarSlack);  // the decoder copies whole blocks of this size

  std::vector<ExpansionTrie::Entry> entries;
  for (std::uint32_t id = 256; id < base; ++id) entries.push_back({id, Expansion(id)});
  // Of rules with the same bytes, the one with the shorter code.
  std::stable_sort(entries.begin(), entries.end(),
                   [&](const auto& a, const auto& b) { return lengths_[a.id] < lengths_[b.id]; });
  trie_ = ExpansionTrie(std::move(entries));
}

ExpansionTrie::ExpansionTrie(std::vector<Entry> entries) {
  // Built node by node in breadth-first order so that each node's children are contiguous and
  // sorted. Compared byte by byte: GCC 12 warns about the memcmp that a range comparison inlines.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    const std::size_t n = std::min(a.bytes.size(), b.bytes.size());
    for (std::size_t i = 0; i < n; ++i) {
      if (a.bytes[i] != b.bytes[i]) return a.bytes[i] < b.bytes[i];
    }
    return a.bytes.size() < b.bytes.size();
  });
  // Each node covers a range of `entries` sharing its prefix of `depth` bytes.
  struct Pending {
    std::uint32_t node, lo, hi, depth;
  };
  nodes_.push_back({});
  bytes_.push_back(0);
  std::vector<Pending> queue = {{0, 0, static_cast<std::uint32_t>(entries.size()), 0}};
  for (std::size_t q = 0; q < queue.size(); ++q) {
    Pending at = queue[q];
    std::uint32_t lo = at.lo;
    while (lo < at.hi && entries[lo].bytes.size() == at.depth) {
      if (nodes_[at.node].symbol < 0) {
        nodes_[at.node].symbol = static_cast<std::int32_t>(entries[lo].id);
      }
      ++lo;
    }
    nodes_[at.node].first_child = static_cast<std::uint32_t>(nodes_.size());
    while (lo < at.hi) {
      std::span<const std::uint8_t> first = entries[lo].bytes;
      std::uint8_t byte = first[at.depth];
      std::uint32_t hi = lo;
      while (hi < at.hi && entries[hi].bytes[at.depth] == byte) ++hi;
      // The label: as far as the whole range agrees (its first and last entries, as it is
      // sorted) and no entry ends (the shortest is the first).
      std::span<const std::uint8_t> last = entries[hi - 1].bytes;
      std::size_t end = at.depth + 1;
      while (end < first.size() && end < last.size() && first[end] == last[end]) ++end;
      if (end == first.size() || end == last.size()) end = std::min(end, first.size());
      Node child;
      child.label = static_cast<std::uint32_t>(labels_.size());
      child.label_size = static_cast<std::uint32_t>(end - at.depth - 1);
      labels_.insert(labels_.end(), first.begin() + at.depth + 1, first.begin() + end);
      nodes_.push_back(child);
      bytes_.push_back(byte);
      ++nodes_[at.node].children;
      queue.push_back(
          {static_cast<std::uint32_t>(nodes_.size() - 1), lo, hi, static_cast<std::uint32_t>(end)});
      lo = hi;
    }
  }
  for (std::uint32_t c = 0; c < nodes_[0].children; ++c) {
    root_[bytes_[nodes_[0].first_child + c]] = nodes_[0].first_child + c;
  }
}

Grammar::Matches Grammar::Find(std::span<const std::uint8_t> body) const {
  Matches m;
  m.start.reserve(body.size() + 1);
  m.found.reserve(body.size() * 4);
  for (std::size_t i = 0; i < body.size(); ++i) {
    m.start.push_back(static_cast<std::uint32_t>(m.found.size()));
    trie_.Match(body, i, [&](std::uint32_t id, std::size_t size) {
      m.found.push_back({id, static_cast<std::uint32_t>(size)});
    });
  }
  m.start.push_back(static_cast<std::uint32_t>(m.found.size()));
  return m;
}

std::vector<std::uint32_t> Grammar::Parse(std::span<const std::uint8_t> body) const {
  static const ExpansionTrie kNone;
  return Parse(body, lengths_, Find(body), kNone);
}

std::vector<std::uint32_t> Grammar::Parse(std::span<const std::uint8_t> body,
                                          std::span<const std::uint8_t> cost,
                                          const Matches& matches, const ExpansionTrie& more) const {
  const std::size_t n = body.size();
  std::vector<std::uint32_t> total(n + 1, 0);
  std::vector<std::uint32_t> choice(n, 0), size(n, 1);
  for (std::size_t i = n; i-- > 0;) {
    std::uint32_t best = cost[body[i]] + total[i + 1];
    std::uint32_t pick = body[i];
    std::uint32_t length = 1;
    auto found = [&](std::uint32_t id, std::size_t k) {
      std::uint32_t c = cost[id] + total[i + k];
      if (c < best) {
        best = c;
        pick = id;
        length = static_cast<std::uint32_t>(k);
      }
    };
    for (std::uint32_t f = matches.start[i]; f < matches.start[i + 1]; ++f) {
      found(matches.found[f].id, matches.found[f].size);
    }
    more.Match(body, i, found);
    total[i] = best;
    choice[i] = pick;
    size[i] = length;
  }
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < n; i += size[i]) out.push_back(choice[i]);
  return out;
}

const Grammar& TheBuiltInGrammar() {
  static const Grammar* grammar = [] {
    std::vector<Pair> rules;
    for (const auto& r : kGrammarRules) rules.push_back({r[0], r[1]});
    return new Grammar(rules, kGrammarLengths);
  }();
  return *grammar;
}

std::size_t BuiltInConstantBytes() {
  const Grammar& g = TheBuiltInGrammar();
  std::size_t rule_bits = g.rules().size() * 2 * static_cast<std::size_t>(WidthOf(g.base()));
  return WholeBytes(rule_bits) + kByteOrderBytes + kLengthCountBytes + kEscapeLengthBytes;
}

std::size_t ViewerRam(const GrammarHeader& header) {
  std::size_t own =
      header.table ? header.canonical.size() - header.rule_count - header.references : 0;
  return 2 * own + kViewerRamFixed + (header.references ? kViewerReferenceBytes : 0);
}

std::size_t ViewerRamBound() {
  return 2 * TheBuiltInGrammar().base() + kViewerRamFixed + kViewerReferenceBytes;
}

const BuiltInCode& TheBuiltInCode() {
  static const BuiltInCode* code = [] {
    auto* c = new BuiltInCode;
    std::span<const std::uint8_t> lengths = TheBuiltInGrammar().lengths();
    c->canonical.resize(lengths.size());
    c->canonical.resize(SortCanonical(lengths, c->canonical.data(), &c->count));
    c->codes.resize(lengths.size());
    AssignCanonical(lengths, c->codes);
    c->table.Build(c->canonical, c->count, kBuiltInFastBits);
    return c;
  }();
  return *code;
}

}  // namespace huffman
