// The compressor's side of the grammar methods: candidates of Re-Pair's rules, each weighed to
// the bit under the built-in code and under a code of the stream's own, and the smallest kept.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <set>

#include "huffman/grammar.h"
#include "huffman/grammar_stream.h"
#include "huffman/number_codes.h"

namespace huffman {
namespace {

// Before a pair seen fewer times than each of these becomes a rule, the compressor weighs the
// rules so far: the last rules pay least, and the cut that pays best is written.
constexpr std::uint32_t kCuts[] = {24, 10, 6, 4};
constexpr std::uint32_t kMinPairCount = 3;
// Times the body is parsed again with the code of the best rules so far (a second pass saves
// another 0.2 % on the corpus but costs a third of the compressor's time), and the bits taken as
// the cost of a base symbol with no code yet beyond its built-in length: its table entry.
constexpr int kReparsePasses = 1;
constexpr int kAbsentBits = 6;
// Cuts weighed exactly with a code of the stream's own (the others only estimated), and the bits
// a symbol is estimated to take in the code-length table.
constexpr std::size_t kExactCuts = 2;
constexpr double kEstimatedTableBits = 5;
// Table-aware code lengths weigh this many lengths on each side of a symbol's Huffman length.
constexpr int kTableAwareReach = 2;

// Repeats of at least this many bytes are looked for among this many earlier places of the
// same first bytes.
constexpr int kRepeatTries = 32;

// A candidate: rules (numbered from the grammar's base) and the sequence that uses them, with
// its references.
struct Candidate {
  std::vector<Pair> rules;
  std::vector<std::uint32_t> sequence;
  std::vector<GrammarReference> references;
};

bool IsRule(std::uint32_t s, std::uint32_t base) { return s >= base && s != kReferenceSymbol; }

// The size of each symbol's expansion, by number.
std::vector<std::uint32_t> SymbolSizes(const Grammar& g, std::span<const Pair> rules) {
  const std::uint32_t base = g.base();
  std::vector<std::uint32_t> size(base + rules.size(), 0);
  for (std::uint32_t s = 0; s < base; ++s)
    size[s] = static_cast<std::uint32_t>(g.Expansion(s).size());
  auto of = [&](auto&& self, std::uint32_t s) -> std::uint32_t {
    if (size[s] == 0)
      size[s] = self(self, rules[s - base].left) + self(self, rules[s - base].right);
    return size[s];
  };
  for (std::uint32_t j = 0; j < rules.size(); ++j) of(of, base + j);
  return size;
}

// Rules used once, and only in the sequence, cost a rule and save nothing: they go back into
// the sequence as their two symbols. The later rules are weighed first, since they use the
// earlier ones.
// With `cost` (the code length of each symbol, and the bits of a rule in the table), a rule
// used only in the sequence also goes back when its uses save less than it costs.
struct RuleCost {
  std::span<const std::uint8_t> length;    // by number; 0 for a symbol with no code yet
  std::span<const std::uint8_t> fallback;  // the length of a base symbol with none
  int rule_bits = 0;
};

Candidate Prune(std::span<const Pair> rules, std::span<const std::uint32_t> sequence,
                std::uint32_t base, const RuleCost* cost = nullptr) {
  const std::size_t r = rules.size();
  std::vector<std::uint32_t> in_sequence(r, 0), in_rules(r, 0);
  for (std::uint32_t s : sequence) {
    if (IsRule(s, base)) ++in_sequence[s - base];
  }
  for (const Pair& p : rules) {
    for (std::uint32_t s : {p.left, p.right}) {
      if (s >= base) ++in_rules[s - base];
    }
  }
  auto length = [&](std::uint32_t s) -> std::int64_t {
    if (cost->length[s] != 0) return cost->length[s];
    return s < base ? cost->fallback[s] : kMaxCodeLength;
  };
  auto pays = [&](std::size_t k) {
    if (cost == nullptr) return true;
    std::int64_t saved = static_cast<std::int64_t>(in_sequence[k]) *
                         (length(rules[k].left) + length(rules[k].right) -
                          length(base + static_cast<std::uint32_t>(k)));
    return saved > cost->rule_bits;
  };
  std::vector<bool> inline_rule(r, false);
  for (std::size_t k = r; k-- > 0;) {
    if (in_rules[k] != 0 || (in_sequence[k] > 1 && pays(k))) continue;
    inline_rule[k] = true;
    for (std::uint32_t s : {rules[k].left, rules[k].right}) {
      if (s < base) continue;
      --in_rules[s - base];
      in_sequence[s - base] += in_sequence[k];
    }
  }
  std::vector<std::uint32_t> renumber(r, 0);
  Candidate out;
  for (std::size_t k = 0; k < r; ++k) {
    if (inline_rule[k]) continue;
    renumber[k] = base + static_cast<std::uint32_t>(out.rules.size());
    out.rules.push_back(rules[k]);
  }
  auto map = [&](std::uint32_t s) { return IsRule(s, base) ? renumber[s - base] : s; };
  for (Pair& p : out.rules) p = {map(p.left), map(p.right)};
  out.sequence.reserve(sequence.size());
  std::vector<std::uint32_t> pending;
  for (std::uint32_t s : sequence) {
    pending.push_back(s);
    while (!pending.empty()) {
      std::uint32_t x = pending.back();
      pending.pop_back();
      if (IsRule(x, base) && inline_rule[x - base]) {
        pending.push_back(rules[x - base].right);
        pending.push_back(rules[x - base].left);
      } else {
        out.sequence.push_back(map(x));
      }
    }
  }
  return out;
}

std::uint64_t FrameBits(const TextFrame& frame, std::uint32_t rule_count, int width) {
  return 8 + FrameFieldBits(frame) + kCheckBits + NumberBits(rule_count, kRuleCountWidthBits) +
         2ull * static_cast<std::uint64_t>(width) * rule_count;
}

// Method 0x19 for a candidate.
bool PlanBuiltIn(const TextFrame& frame, const Candidate& c, const Grammar& g, GrammarPlan* best) {
  const std::uint32_t r = static_cast<std::uint32_t>(c.rules.size());
  std::span<const std::uint8_t> lb = g.lengths();
  std::uint64_t bits = FrameBits(frame, r, WidthOf(g.base() + r));
  if (c.references.empty()) {
    const std::uint64_t rule_code = lb[g.escape()] + static_cast<std::uint64_t>(IndexBits(r));
    for (std::uint32_t s : c.sequence) bits += s < g.base() ? lb[s] : rule_code;
  } else {
    const auto rule_code = static_cast<std::uint8_t>(lb[g.escape()] + ReferenceIndexBits(r));
    std::vector<std::uint8_t> length(lb.begin(), lb.end() - 1);
    length.resize(g.base() + r, rule_code);
    bits += SequenceBits(c.sequence, c.references, length, rule_code, SymbolSizes(g, c.rules));
  }
  if (best->bits != 0 && WholeBytes(bits) >= WholeBytes(best->bits)) return false;
  best->table = false;
  best->bits = bits;
  best->frame = frame;
  best->rules = c.rules;
  best->sequence = c.sequence;
  best->references = c.references;
  best->lengths.clear();
  return true;
}

// The bits of method 0x18 for a candidate under `lengths`, with the G and T that make its table
// smallest.
struct TableCost {
  std::uint64_t bits = 0;
  int gap_order = 0;
  int shift = 0;
  /// Bits that no other lengths for the same symbols can save: those of the deltas past one a
  /// base symbol (the payload is already the least it can be).
  std::uint64_t reducible = 0;
};

TableCost CostOfTable(const TextFrame& frame, const Candidate& c, const Grammar& g,
                      std::span<const std::uint8_t> lengths) {
  const std::uint32_t base = g.base();
  const std::uint32_t r = static_cast<std::uint32_t>(c.rules.size());
  std::uint64_t bits = FrameBits(frame, r, WidthOf(base + r)) + kGapOrderBits + kShiftBits;
  if (c.references.empty()) {
    for (std::uint32_t s : c.sequence) bits += lengths[s];
  } else {
    bits += kReferenceLengthBits + SequenceBits(c.sequence, c.references, lengths,
                                                lengths[base + r], SymbolSizes(g, c.rules));
  }
  // Base lengths: gaps in built-in order, deltas from the built-in lengths.
  std::array<std::uint64_t, kMaxGapOrder + 1> gap_bits{};
  std::array<std::uint64_t, kMaxShift - kMinShift + 1> delta_bits{};
  std::array<std::uint64_t, 2 * kMaxCodeLength + 1> deltas{};  // lengths less built-in ones
  std::uint32_t base_present = 0;
  WalkCodeTable(
      g, lengths, r,
      [&](std::uint32_t present) {
        base_present = present;
        bits += NumberBits(present, kPresentWidthBits);
      },
      [&](std::uint32_t gap, int delta) {
        for (int k = 0; k <= kMaxGapOrder; ++k) gap_bits[k] += ExpGolombBits(gap, k);
        ++deltas[delta + kMaxCodeLength];
      },
      [&](std::uint32_t count) { bits += NumberBits(count, kRuleLengthCountWidthBits); });
  for (int d = 0; d < 2 * kMaxCodeLength + 1; ++d) {
    if (deltas[d] == 0) continue;
    for (int t = kMinShift; t <= kMaxShift; ++t) {
      delta_bits[t - kMinShift] += deltas[d] * ExpGolombBits(ZigZag(d - kMaxCodeLength - t), 0);
    }
  }
  TableCost cost;
  cost.gap_order =
      static_cast<int>(std::min_element(gap_bits.begin(), gap_bits.end()) - gap_bits.begin());
  cost.shift = static_cast<int>(std::min_element(delta_bits.begin(), delta_bits.end()) -
                                delta_bits.begin()) +
               kMinShift;
  bits += gap_bits[cost.gap_order] + delta_bits[cost.shift - kMinShift];
  cost.reducible = delta_bits[cost.shift - kMinShift] - base_present;
  cost.bits = bits;
  return cost;
}

// Gives the code space left over, `space` of 2^kMaxCodeLength taken, to the shortenings that fit,
// the best gain in own(symbol, length) bits first, pass after pass (a code of the longest length
// present always fits, so this ends with a complete code).
template <typename Own>
void FillCodeSpace(std::uint64_t space, Own own, std::vector<std::uint8_t>* code) {
  constexpr std::uint64_t kSpace = std::uint64_t{1} << kMaxCodeLength;
  std::vector<std::uint8_t>& lengths = *code;
  const std::size_t n = lengths.size();
  std::vector<std::pair<double, std::uint32_t>> by_gain;
  while (space < kSpace) {
    by_gain.clear();
    for (std::size_t s = 0; s < n; ++s) {
      const int l = lengths[s];
      if (l <= 1 || (kSpace >> l) > kSpace - space) continue;  // takes more room than is left
      by_gain.push_back({own(s, l) - own(s, l - 1), static_cast<std::uint32_t>(s)});
    }
    std::sort(by_gain.begin(), by_gain.end(), [](const auto& a, const auto& b) {
      return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    const std::uint64_t before = space;
    for (const auto& [gain, s] : by_gain) {
      std::uint64_t more = kSpace >> lengths[s];  // a code one shorter takes twice the room
      if (more > kSpace - space) continue;
      space += more;
      --lengths[s];
      if (space == kSpace) break;
    }
    if (space == before) break;
  }
}

// Code lengths that weigh, besides the payload, what each base symbol's length costs in the
// table: its delta from the built-in length shifted by `shift`. A price on code space lets each
// symbol choose its length alone, and the lowest price at which the code fits is taken; the code
// space left over goes to the symbols that gain most from a shorter code, so that the code is
// complete. `huffman`: the plain Huffman lengths for `counts`.
std::vector<std::uint8_t> TableAwareLengths(std::span<const std::uint64_t> counts, const Grammar& g,
                                            int shift, std::span<const std::uint8_t> huffman) {
  const std::size_t n = counts.size();
  const std::uint32_t base = g.base();
  constexpr std::uint64_t kSpace = std::uint64_t{1} << kMaxCodeLength;
  auto own = [&](std::size_t s, int l) -> double {
    double bits = static_cast<double>(counts[s]) * l;
    if (s < base) bits += static_cast<double>(ExpGolombBits(ZigZag(l - g.lengths()[s] - shift), 0));
    return bits;
  };
  // Each symbol's length as the price rises: the lower envelope of the lines own(l) + price x
  // its code space, one event where the next longer length starts to cost less.
  struct Event {
    double price;
    std::uint32_t symbol;
    std::uint8_t length;
    std::uint32_t room;  // the code space it gives back
  };
  std::vector<Event> events;
  std::vector<std::uint8_t> lengths(n, 0);
  std::uint64_t space = 0;
  for (std::size_t s = 0; s < n; ++s) {
    if (counts[s] == 0) continue;
    // Lengths far from the plain Huffman code's are never the best at the price that ends up
    // paid: only a few on each side are weighed.
    const int lo = std::max(1, huffman[s] - kTableAwareReach);
    const int hi = std::min(kMaxCodeLength, huffman[s] + kTableAwareReach);
    std::array<double, kMaxCodeLength + 1> cost{};
    for (int k = lo; k <= hi; ++k) cost[k] = own(s, k);
    int l = lo;
    for (int k = lo + 1; k <= hi; ++k) {
      if (cost[k] <= cost[l]) l = k;
    }
    lengths[s] = static_cast<std::uint8_t>(l);
    space += kSpace >> l;
    double at = 0;
    while (l < hi) {
      int next = 0;
      double cross = 0;
      for (int k = l + 1; k <= hi; ++k) {
        double c = (cost[k] - cost[l]) / static_cast<double>((kSpace >> l) - (kSpace >> k));
        if (next == 0 || c <= cross) {
          next = k;
          cross = c;
        }
      }
      const auto room = static_cast<std::uint32_t>((kSpace >> l) - (kSpace >> next));
      if (cross <= at && !events.empty() && events.back().symbol == s) {
        // Two steps at one price are one: a symbol's events then rise strictly in price.
        events.back().length = static_cast<std::uint8_t>(next);
        events.back().room += room;
      } else {
        at = std::max(at, cross);
        events.push_back(
            {at, static_cast<std::uint32_t>(s), static_cast<std::uint8_t>(next), room});
      }
      l = next;
    }
  }
  // The cheapest events that give back the room in excess, found as a quickselect finds a
  // median: what lies below a pivot is applied whole when it is not enough.
  auto apply = [&](const Event& e) {
    lengths[e.symbol] = std::max(lengths[e.symbol], e.length);
    space -= e.room;
  };
  // Ties broken in a fixed order, so that every standard library picks the same events.
  auto by_price = [](const Event& a, const Event& b) {
    if (a.price != b.price) return a.price < b.price;
    if (a.symbol != b.symbol) return a.symbol < b.symbol;
    return a.length < b.length;
  };
  auto first = events.begin(), last = events.end();
  while (space > kSpace && first != last) {
    if (last - first <= 16) {
      std::sort(first, last, by_price);
      for (; first != last && space > kSpace; ++first) apply(*first);
      break;
    }
    auto mid = first + (last - first) / 2;
    std::nth_element(first, mid, last, by_price);
    std::uint64_t room = 0;
    for (auto e = first; e != mid; ++e) room += e->room;
    if (room >= space - kSpace) {
      last = mid;
    } else {
      for (; first != mid; ++first) apply(*first);
    }
  }
  FillCodeSpace(space, own, &lengths);
  return lengths;
}

// `c` with the rarest built-in rules of its sequence spelt out by their two parts, until the
// sequence uses at most kMaxListedBaseSymbols base symbols (a code of the stream's own lists
// each of them): false when it uses no more than that already. A rule once spelt out stays so,
// and its parts take its uses, so that this ends with the bytes alone at worst.
bool WithinTheListBound(const Candidate& c, const Grammar& g, Candidate* bounded) {
  const std::uint32_t base = g.base();
  std::vector<std::uint64_t> uses(base, 0);
  for (std::uint32_t s : c.sequence) {
    if (s < base) ++uses[s];
  }
  std::size_t listed = 0;
  for (std::uint64_t n : uses) listed += n != 0;
  if (listed <= kMaxListedBaseSymbols) return false;
  std::vector<bool> spelt(base, false);
  // The built-in rules used, the rarest first, of equal uses the last (the longer expansions
  // come later): by uses, then by base - number.
  std::set<std::pair<std::uint64_t, std::uint32_t>> by_uses;
  for (std::uint32_t s = 256; s < base; ++s) {
    if (uses[s] != 0) by_uses.insert({uses[s], base - s});
  }
  // Gives `n` uses to symbol `s`, or to the parts of a rule spelt out.
  auto give = [&](auto& self, std::uint32_t s, std::uint64_t n) -> void {
    if (!spelt[s]) {
      listed += uses[s] == 0;
      if (s >= 256) {
        by_uses.erase({uses[s], base - s});
        by_uses.insert({uses[s] + n, base - s});
      }
      uses[s] += n;
      return;
    }
    self(self, g.rules()[s - 256].left, n);
    self(self, g.rules()[s - 256].right, n);
  };
  while (listed > kMaxListedBaseSymbols) {
    const std::uint32_t rarest = base - by_uses.begin()->second;
    by_uses.erase(by_uses.begin());
    const std::uint64_t n = uses[rarest];
    uses[rarest] = 0;
    --listed;
    spelt[rarest] = true;
    give(give, g.rules()[rarest - 256].left, n);
    give(give, g.rules()[rarest - 256].right, n);
  }
  bounded->rules = c.rules;
  bounded->references = c.references;
  bounded->sequence.clear();
  auto spell = [&](auto& self, std::uint32_t s) -> void {
    if (s >= base || !spelt[s]) {
      bounded->sequence.push_back(s);
      return;
    }
    self(self, g.rules()[s - 256].left);
    self(self, g.rules()[s - 256].right);
  };
  for (std::uint32_t s : c.sequence) spell(spell, s);
  return true;
}

// Method 0x18 for a candidate: the file rules are renumbered in order of code length.
bool PlanTable(const TextFrame& frame, const Candidate& candidate, const Grammar& g,
               GrammarPlan* best, std::vector<std::uint8_t>* code = nullptr) {
  Candidate bounded;
  const Candidate& c = WithinTheListBound(candidate, g, &bounded) ? bounded : candidate;
  const std::uint32_t base = g.base();
  const std::uint32_t r = static_cast<std::uint32_t>(c.rules.size());
  // With references, their code is one more, numbered after the file rules.
  const bool references = !c.references.empty();
  std::vector<std::uint64_t> counts(base + r + references, 0);
  for (std::uint32_t s : c.sequence) ++counts[s == kReferenceSymbol ? base + r : s];
  std::size_t present = 0;
  for (std::uint64_t n : counts) present += n != 0;
  if (present < 2) return false;
  // A rule used only inside other rules still needs a number but no code: give it the rarest
  // weight so that it takes a long code and little of the code space.
  for (std::uint32_t j = 0; j < r; ++j)
    counts[base + j] = std::max<std::uint64_t>(counts[base + j], 1);
  std::vector<std::uint8_t> lengths = BuildCodeLengthsOf(counts, kMaxCodeLength);
  TableCost cost = CostOfTable(frame, c, g, lengths);
  // Lengths that cost fewer bits in the table, unless even the least they could save is too little
  // (kept only as a complete code, which TableAwareLengths always makes).
  if (best->bits == 0 || WholeBytes(cost.bits - cost.reducible) < WholeBytes(best->bits)) {
    std::vector<std::uint8_t> other = TableAwareLengths(counts, g, cost.shift, lengths);
    TableCost other_cost = CostOfTable(frame, c, g, other);
    if (other_cost.bits < cost.bits && KraftSum(other) == std::uint64_t{1} << kMaxCodeLength) {
      lengths = std::move(other);
      cost = other_cost;
    }
  }
  if (code != nullptr) *code = lengths;
  const std::uint64_t bits = cost.bits;
  const int gap_order = cost.gap_order;
  const int shift = cost.shift;
  if (best->bits != 0 && WholeBytes(bits) >= WholeBytes(best->bits)) return false;

  // Renumber the rules by (length, number) and write the lengths by the new numbers.
  std::vector<std::uint32_t> by_length(r);
  std::iota(by_length.begin(), by_length.end(), 0);
  std::stable_sort(by_length.begin(), by_length.end(), [&](std::uint32_t a, std::uint32_t b) {
    return lengths[base + a] < lengths[base + b];
  });
  std::vector<std::uint32_t> renumber(r);
  for (std::uint32_t k = 0; k < r; ++k) renumber[by_length[k]] = base + k;
  auto map = [&](std::uint32_t s) { return IsRule(s, base) ? renumber[s - base] : s; };
  best->table = true;
  best->bits = bits;
  best->frame = frame;
  best->gap_order = gap_order;
  best->shift = shift;
  best->rules.resize(r);
  best->lengths.assign(lengths.begin(), lengths.begin() + base);
  best->lengths.resize(base + r + references);
  if (references) best->lengths[base + r] = lengths[base + r];
  best->references = c.references;
  for (std::uint32_t k = 0; k < r; ++k) {
    const Pair& p = c.rules[by_length[k]];
    best->rules[k] = {map(p.left), map(p.right)};
    best->lengths[base + k] = lengths[base + by_length[k]];
  }
  best->sequence.resize(c.sequence.size());
  std::transform(c.sequence.begin(), c.sequence.end(), best->sequence.begin(), map);
  return true;
}

// Bits of a candidate under a code of its own, roughly: the order-0 entropy of its sequence,
// its rule table, and a few bits a symbol for the code-length table.
double EstimateTableBits(const Candidate& c, std::uint32_t base) {
  const std::uint32_t r = static_cast<std::uint32_t>(c.rules.size());
  std::vector<std::uint32_t> counts(base + r + 1, 0);
  for (std::uint32_t s : c.sequence) ++counts[s == kReferenceSymbol ? base + r : s];
  const double n = static_cast<double>(c.sequence.size());
  double bits = 2.0 * WidthOf(base + r) * r;
  for (std::uint32_t k : counts) {
    if (k != 0) bits += k * std::log2(n / k) + kEstimatedTableBits;
  }
  return bits;
}

// The body parsed again with `code` (by symbol number, the file rules of `chosen` included), each
// symbol at the cost of its code; then the rules whose uses no longer pay for their entry in
// the table go back into the sequence.
// The parts of a body that a sequence with references codes apart: the references' own bytes,
// and between them and the ends of the places they take their symbols from, the stretches that
// symbols code.
struct Piece {
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
  bool reference = false;
};

// The matches of body[begin, end) among those of the whole body: those that end in it (each
// place's are shortest first).
Grammar::Matches MatchesOf(const Grammar::Matches& matches, std::uint32_t begin,
                           std::uint32_t end) {
  Grammar::Matches part;
  part.start.reserve(end - begin + 1);
  part.found.reserve(matches.start[end] - matches.start[begin]);
  for (std::uint32_t i = begin; i < end; ++i) {
    part.start.push_back(static_cast<std::uint32_t>(part.found.size()));
    for (std::uint32_t f = matches.start[i]; f < matches.start[i + 1]; ++f) {
      if (matches.found[f].size > end - i) break;
      part.found.push_back(matches.found[f]);
    }
  }
  part.start.push_back(static_cast<std::uint32_t>(part.found.size()));
  return part;
}

// With `pieces` the stretches are parsed one by one, so that no symbol crosses the end of one;
// `matches` are then each piece's (none for a reference).
Candidate Reparse(std::span<const std::uint8_t> body, const Grammar& grammar,
                  std::span<const Grammar::Matches> matches, const Candidate& chosen,
                  std::span<const std::uint8_t> code, std::span<const Piece> pieces) {
  const std::uint32_t base = grammar.base();
  const std::uint32_t r = static_cast<std::uint32_t>(chosen.rules.size());
  std::vector<std::uint8_t> cost(base + r);
  for (std::uint32_t s = 0; s < base + r; ++s) {
    cost[s] =
        code[s] != 0 ? code[s] : static_cast<std::uint8_t>(grammar.lengths()[s] + kAbsentBits);
  }
  // Every file rule's bytes (each rule comes after those it uses).
  std::vector<std::vector<std::uint8_t>> bytes(r);
  auto of = [&](std::uint32_t s) -> std::span<const std::uint8_t> {
    return s < base ? grammar.Expansion(s) : std::span<const std::uint8_t>(bytes[s - base]);
  };
  std::vector<ExpansionTrie::Entry> entries;
  for (std::uint32_t j = 0; j < r; ++j) {
    std::span<const std::uint8_t> left = of(chosen.rules[j].left);
    std::span<const std::uint8_t> right = of(chosen.rules[j].right);
    bytes[j].assign(left.begin(), left.end());
    bytes[j].insert(bytes[j].end(), right.begin(), right.end());
    entries.push_back({base + j, bytes[j]});
  }
  const ExpansionTrie file_rules(std::move(entries));
  RuleCost rule_cost{code, grammar.lengths(), 2 * WidthOf(base + r)};
  if (pieces.empty()) {
    return Prune(chosen.rules, grammar.Parse(body, cost, matches[0], file_rules), base, &rule_cost);
  }
  std::vector<std::uint32_t> sequence;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    const Piece& piece = pieces[k];
    if (piece.reference) {
      sequence.push_back(kReferenceSymbol);
      continue;
    }
    std::span<const std::uint8_t> part = body.subspan(piece.begin, piece.end - piece.begin);
    std::vector<std::uint32_t> parsed = grammar.Parse(part, cost, matches[k], file_rules);
    sequence.insert(sequence.end(), parsed.begin(), parsed.end());
  }
  Candidate out = Prune(chosen.rules, sequence, base, &rule_cost);
  out.references = chosen.references;
  return out;
}

// The longest repeats of at least `min_size` bytes, left to right, each of an earlier place
// that no repeat before it covers and that ends before it starts.
struct Repeat {
  std::uint32_t at = 0;
  GrammarReference source;
};
std::vector<Repeat> FindRepeats(std::span<const std::uint8_t> body, std::uint32_t min_size) {
  constexpr int kHashBits = 16;
  constexpr std::uint32_t kHashed = 4;
  std::vector<Repeat> repeats;
  const std::size_t n = body.size();
  if (min_size < kHashed || n < 2 * std::size_t{min_size}) return repeats;
  // The places looked at are the last kRepeatTries of the same hash of their first bytes, the
  // latest first. Only those whose first min_size bytes are the same can give a repeat, so they
  // are walked in a chain of their own (by a hash of those bytes), each with its rank among the
  // places of its first hash: the same places, in the same order.
  std::vector<std::int32_t> long_head(std::size_t{1} << kHashBits, -1), long_previous(n, -1);
  std::vector<std::uint32_t> placed(std::size_t{1} << kHashBits, 0), rank(n, 0), first_hash(n, 0);
  auto hash = [&](std::size_t p) {
    std::uint32_t v = 0;
    std::memcpy(&v, body.data() + p, kHashed);
    return (v * 2654435761u) >> (32 - kHashBits);
  };
  // A polynomial hash of the min_size bytes at each place, rolled along the body.
  constexpr std::uint32_t kRoll = 0x01000193;
  std::uint32_t out_factor = 1;  // kRoll^(min_size - 1)
  for (std::uint32_t k = 1; k < min_size; ++k) out_factor *= kRoll;
  std::vector<std::uint32_t> long_hash(n - min_size + 1);
  std::uint32_t rolled = 0;
  for (std::uint32_t k = 0; k < min_size; ++k) rolled = rolled * kRoll + body[k];
  for (std::size_t p = 0;; ++p) {
    long_hash[p] = (rolled * 2654435761u) >> (32 - kHashBits);
    if (p + min_size == n) break;
    rolled = (rolled - body[p] * out_factor) * kRoll + body[p + min_size];
  }
  auto insert = [&](std::size_t p) {
    if (p + kHashed > n) return;
    const std::uint32_t h = hash(p);
    first_hash[p] = h;
    rank[p] = placed[h]++;
    if (p + min_size > n) return;
    const std::uint32_t l = long_hash[p];
    long_previous[p] = long_head[l];
    long_head[l] = static_cast<std::int32_t>(p);
  };
  std::size_t p = 0;
  while (p + min_size <= n) {
    std::uint32_t best = 0, from = 0;
    const std::uint32_t h = hash(p);
    for (std::int32_t q = long_head[long_hash[p]]; q >= 0; q = long_previous[q]) {
      if (first_hash[q] != h) continue;  // not among the places of this first hash
      if (placed[h] - rank[q] > static_cast<std::uint32_t>(kRepeatTries)) break;
      // Only a place longer than the best so far and than the shortest repeat matters: its
      // byte there is looked at first.
      const std::uint32_t probe = std::max(best, min_size - 1);
      if (p + probe >= n || body[q + probe] != body[p + probe]) continue;
      // The place must end before this one and before the next repeat after it.
      std::size_t limit = p - static_cast<std::size_t>(q);
      auto next = std::upper_bound(repeats.begin(), repeats.end(), static_cast<std::uint32_t>(q),
                                   [](std::uint32_t at, const Repeat& r) { return at < r.at; });
      if (next != repeats.end()) limit = std::min<std::size_t>(limit, next->at - q);
      limit = std::min(limit, n - p);
      if (limit < min_size || limit <= best) continue;
      std::size_t k = 0;
      while (k < limit && body[q + k] == body[p + k]) ++k;
      if (k > best) {
        best = static_cast<std::uint32_t>(k);
        from = static_cast<std::uint32_t>(q);
      }
    }
    if (best >= min_size) {
      repeats.push_back({static_cast<std::uint32_t>(p), {from, best}});
      p += best;
    } else {
      insert(p);
      ++p;
    }
  }
  return repeats;
}

// The pieces of a body with `repeats`.
std::vector<Piece> PiecesOf(std::size_t size, std::span<const Repeat> repeats) {
  std::vector<std::uint32_t> ends = {0, static_cast<std::uint32_t>(size)};
  for (const Repeat& r : repeats) {
    ends.insert(ends.end(),
                {r.at, r.at + r.source.size, r.source.from, r.source.from + r.source.size});
  }
  std::sort(ends.begin(), ends.end());
  ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
  std::vector<Piece> pieces;
  std::size_t next = 0;
  for (std::size_t k = 0; k + 1 < ends.size(); ++k) {
    const bool reference = next < repeats.size() && repeats[next].at == ends[k];
    pieces.push_back({ends[k], ends[k + 1], reference});
    next += reference;
  }
  return pieces;
}

// The smallest plan of a body coded in `pieces` (none: the whole body in one); `matches` are
// Find(body)'s.
GrammarPlan PlanPieces(const TextFrame& frame, std::span<const std::uint8_t> body,
                       const Grammar& grammar, const Grammar::Matches& body_matches,
                       std::span<const Piece> pieces, std::span<const Repeat> repeats) {
  static const ExpansionTrie kNone;
  // The matches of each piece, found once for the whole body.
  std::vector<Grammar::Matches> piece_matches;
  std::span<const Grammar::Matches> matches(&body_matches, 1);
  std::vector<std::uint32_t> sequence;
  // A reference, and the end of each stretch, is a barrier to Re-Pair; only the references
  // stay in the sequence.
  std::vector<bool> barrier_is_reference;
  std::vector<GrammarReference> references;
  if (pieces.empty()) {
    sequence = grammar.Parse(body, grammar.lengths(), body_matches, kNone);
  } else {
    piece_matches.resize(pieces.size());
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      const Piece& piece = pieces[k];
      if (!piece.reference) {
        piece_matches[k] = MatchesOf(body_matches, piece.begin, piece.end);
        std::vector<std::uint32_t> parsed =
            grammar.Parse(body.subspan(piece.begin, piece.end - piece.begin), grammar.lengths(),
                          piece_matches[k], kNone);
        sequence.insert(sequence.end(), parsed.begin(), parsed.end());
      }
      sequence.push_back(kBarrier);
      barrier_is_reference.push_back(piece.reference);
    }
    for (const Repeat& r : repeats) references.push_back(r.source);
    matches = piece_matches;
  }
  auto without_barriers = [&](std::span<const std::uint32_t> from) {
    std::vector<std::uint32_t> out;
    out.reserve(from.size());
    std::size_t k = 0;
    for (std::uint32_t s : from) {
      if (s != kBarrier) {
        out.push_back(s);
      } else if (barrier_is_reference[k++]) {
        out.push_back(kReferenceSymbol);
      }
    }
    return out;
  };
  RePairOptions options;
  options.first_id = grammar.base();
  options.depth = grammar.depth();
  options.max_depth = kMaxStackDepth;
  options.max_rules = kMaxFileRules;
  options.min_count = kMinPairCount;
  options.cuts = kCuts;
  RePairResult pairs = RePair(sequence, options);
  GrammarPlan best;
  Candidate none{{}, without_barriers(sequence), references};
  PlanBuiltIn(frame, none, grammar, &best);
  // Every cut is weighed with the built-in code, which is quick; with a code of the stream's own
  // only the cuts that an entropy estimate ranks best, since that takes a code-length build. The
  // built-in code comes first: of equal sizes it is kept, as its viewer needs less RAM.
  std::vector<Candidate> cuts;
  std::vector<double> estimate;
  std::size_t last = 0;
  for (const RePairCut& cut : pairs.cuts) {
    if (cut.rules == 0 || cut.rules == last) continue;
    last = cut.rules;
    cuts.push_back(Prune(std::span(pairs.rules).first(cut.rules), without_barriers(cut.sequence),
                         grammar.base()));
    cuts.back().references = references;
    PlanBuiltIn(frame, cuts.back(), grammar, &best);
    estimate.push_back(EstimateTableBits(cuts.back(), grammar.base()));
  }
  std::vector<std::size_t> ranked(cuts.size());
  std::iota(ranked.begin(), ranked.end(), 0);
  std::sort(ranked.begin(), ranked.end(), [&](std::size_t a, std::size_t b) {
    return estimate[a] != estimate[b] ? estimate[a] < estimate[b] : a < b;
  });
  if (ranked.size() > kExactCuts) ranked.resize(kExactCuts);
  Candidate chosen;
  std::vector<std::uint8_t> code;
  for (std::size_t k : ranked) {
    std::vector<std::uint8_t> lengths;
    if (PlanTable(frame, cuts[k], grammar, &best, &lengths)) {
      chosen = std::move(cuts[k]);
      code = std::move(lengths);
    }
  }
  // Last, as it is seldom the smallest: then it is mostly found too large before its lengths are
  // made table-aware.
  if (PlanTable(frame, none, grammar, &best)) chosen = {};
  if (!best.table) {
    // The built-in code, and the escape with a rule's index for a file rule.
    chosen = {best.rules, best.sequence, best.references};
    code.assign(grammar.lengths().begin(), grammar.lengths().end() - 1);
    const auto rules = static_cast<std::uint32_t>(best.rules.size());
    const int rule_bits = grammar.lengths()[grammar.escape()] +
                          (references.empty() ? IndexBits(rules) : ReferenceIndexBits(rules));
    code.resize(code.size() + best.rules.size(), static_cast<std::uint8_t>(rule_bits));
  }
  // The body parsed again with the code of the best candidate (Reparse), kept while it is smaller.
  for (int pass = 0; pass < kReparsePasses && !chosen.rules.empty(); ++pass) {
    Candidate c = Reparse(body, grammar, matches, chosen, code, pieces);
    std::vector<std::uint8_t> lengths;
    GrammarPlan trial;
    if (best.table) {
      PlanTable(frame, c, grammar, &trial, &lengths);
    } else {
      PlanBuiltIn(frame, c, grammar, &trial);
      lengths = code;
    }
    if (trial.bits == 0 || WholeBytes(trial.bits) >= WholeBytes(best.bits)) break;
    best = std::move(trial);
    chosen = std::move(c);
    code = std::move(lengths);
  }
  return best;
}

}  // namespace

GrammarPlan PlanGrammar(const TextFrame& frame, std::span<const std::uint8_t> body,
                        const Grammar& grammar, std::span<const std::uint32_t> repeat_minimums) {
  const Grammar::Matches matches = grammar.Find(body);
  GrammarPlan best = PlanPieces(frame, body, grammar, matches, {}, {});
  for (std::uint32_t minimum : repeat_minimums) {
    const std::vector<Repeat> repeats = FindRepeats(body, minimum);
    if (repeats.empty()) continue;
    GrammarPlan other =
        PlanPieces(frame, body, grammar, matches, PiecesOf(body.size(), repeats), repeats);
    if (other.bits != 0 && WholeBytes(other.bits) < WholeBytes(best.bits)) best = std::move(other);
  }
  return best;
}

std::uint64_t SequenceBits(std::span<const std::uint32_t> sequence,
                           std::span<const GrammarReference> references,
                           std::span<const std::uint8_t> length, std::uint64_t reference,
                           std::span<const std::uint32_t> size, std::vector<std::uint32_t>* starts,
                           std::vector<std::uint32_t>* bits) {
  std::vector<std::uint32_t> own_starts, own_bits;
  std::vector<std::uint32_t>& start = starts != nullptr ? *starts : own_starts;
  std::vector<std::uint32_t>& bit_of = bits != nullptr ? *bits : own_bits;
  start.clear();
  bit_of.clear();
  start.reserve(sequence.size());
  std::uint64_t bit = 0;
  std::uint32_t at = 0;
  std::size_t next = 0;
  for (std::uint32_t s : sequence) {
    start.push_back(at);
    bit_of.push_back(static_cast<std::uint32_t>(bit));
    if (s != kReferenceSymbol) {
      bit += length[s];
      at += size[s];
      continue;
    }
    // The escape, the bit offset of the first symbol taken in as many bits as this code's own,
    // and how many are taken.
    const GrammarReference& ref = references[next++];
    const auto before = start.end() - 1;
    const auto first = std::lower_bound(start.begin(), before, ref.from);
    const auto last = std::lower_bound(first, before, ref.from + ref.size);
    const auto count = static_cast<std::uint32_t>(last - first);
    bit += reference + static_cast<std::uint64_t>(std::bit_width(bit)) +
           ExpGolombBits(count - 1, kReferenceCountOrder);
    at += ref.size;
  }
  return bit;
}

}  // namespace huffman
