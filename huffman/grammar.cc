#include "huffman/grammar.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>
#include <numeric>

#include "huffman/canonical.h"
#include "huffman/format.h"
#include "huffman/number_codes.h"

namespace huffman {
namespace {

#include "huffman/grammar_tables.inc"

constexpr int kRuleCountWidthBits = 4;
constexpr int kPresentWidthBits = 4;
constexpr int kRuleLengthCountWidthBits = 4;
constexpr int kGapOrderBits = 2;
constexpr int kShiftBits = 4;
constexpr int kMaxGapOrder = 3;
constexpr int kMinShift = -8;
constexpr int kMaxShift = 7;
constexpr int kExpGolombMaxZeros = 16;
constexpr std::uint32_t kUnseen = 0xFFFFFFFF;
// Widths of the decoder's look-up tables: the built-in code's, made once; a stream's own.
constexpr int kBuiltInFastBits = 13;
constexpr int kMinFastBits = 10;
constexpr int kMaxFastBits = 12;
// The decoder keeps every file rule's bytes when they take at most this many bodies and bytes.
constexpr std::uint64_t kDictionaryBodies = 4;
constexpr std::uint64_t kDictionaryExtra = 1 << 16;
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

std::uint32_t ZigZag(int d) {
  return d >= 0 ? 2u * static_cast<std::uint32_t>(d) : 2u * static_cast<std::uint32_t>(-d) - 1;
}
int UnZigZag(std::uint32_t z) {
  return z % 2 == 0 ? static_cast<int>(z / 2) : -static_cast<int>((z + 1) / 2);
}
int IndexBits(std::uint32_t rules) {
  return rules <= 1 ? 0 : static_cast<int>(std::bit_width(rules - 1));
}
int WidthOf(std::uint32_t symbols) { return static_cast<int>(std::bit_width(symbols - 1)); }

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
void SortCanonical(std::span<const std::uint8_t> lengths, std::vector<std::uint16_t>* out,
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

const BuiltInCode& TheBuiltInCode() {
  static const BuiltInCode* code = [] {
    auto* c = new BuiltInCode;
    std::span<const std::uint8_t> lengths = TheBuiltInGrammar().lengths();
    SortCanonical(lengths, &c->canonical, &c->count);
    c->codes.resize(lengths.size());
    AssignCanonical(lengths, c->codes);
    c->table.Build(c->canonical, c->count, kBuiltInFastBits);
    return c;
  }();
  return *code;
}

// The stack depth and the expansion length of every file rule; kBadRules for a number out of
// range, a cycle, or a depth past the bound.
class RuleChecker {
 public:
  RuleChecker(const Grammar& grammar, GrammarHeader* header) : grammar_(grammar), h_(*header) {
    h_.depth.assign(h_.rules.size(), 0);
    h_.size.assign(h_.rules.size(), 0);
    h_.order.clear();
    h_.order.reserve(h_.rules.size());
    state_.assign(h_.rules.size(), 0);
  }
  Error Check() {
    for (std::uint32_t j = 0; j < h_.rules.size(); ++j) {
      if (!Visit(grammar_.base() + j)) return Error::kBadRules;
    }
    return Error::kOk;
  }

 private:
  static constexpr std::uint32_t kMaxSize = 1u << 30;
  bool Visit(std::uint32_t id) {
    if (id < grammar_.base()) return true;
    std::uint32_t j = id - grammar_.base();
    if (state_[j] == 2) return true;
    if (state_[j] == 1) return false;  // a cycle
    state_[j] = 1;
    const Pair& p = h_.rules[j];
    if (!Visit(p.left) || !Visit(p.right)) return false;
    int depth = StackDepth(Depth(p.left), Depth(p.right));
    if (depth > kMaxStackDepth) return false;
    h_.depth[j] = static_cast<std::uint8_t>(depth);
    h_.size[j] = std::min(kMaxSize, Size(p.left) + Size(p.right));
    h_.order.push_back(j);
    state_[j] = 2;
    return true;
  }
  int Depth(std::uint32_t id) const {
    return id < grammar_.base() ? grammar_.depth()[id] : h_.depth[id - grammar_.base()];
  }
  std::uint32_t Size(std::uint32_t id) const {
    return id < grammar_.base() ? static_cast<std::uint32_t>(grammar_.Expansion(id).size())
                                : h_.size[id - grammar_.base()];
  }
  const Grammar& grammar_;
  GrammarHeader& h_;
  std::vector<std::uint8_t> state_;  // 0 not seen, 1 being visited, 2 done
};

// ---------------------------------------------------------------------------------------------
// The compressor's side.

// A candidate: rules (numbered from the grammar's base) and the sequence that uses them.
struct Candidate {
  std::vector<Pair> rules;
  std::vector<std::uint32_t> sequence;
};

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
    if (s >= base) ++in_sequence[s - base];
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
  auto map = [&](std::uint32_t s) { return s < base ? s : renumber[s - base]; };
  for (Pair& p : out.rules) p = {map(p.left), map(p.right)};
  out.sequence.reserve(sequence.size());
  std::vector<std::uint32_t> pending;
  for (std::uint32_t s : sequence) {
    pending.push_back(s);
    while (!pending.empty()) {
      std::uint32_t x = pending.back();
      pending.pop_back();
      if (x >= base && inline_rule[x - base]) {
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
  const std::uint64_t rule_code = lb[g.escape()] + static_cast<std::uint64_t>(IndexBits(r));
  std::uint64_t bits = FrameBits(frame, r, WidthOf(g.base() + r));
  for (std::uint32_t s : c.sequence) bits += s < g.base() ? lb[s] : rule_code;
  if (best->bits != 0 && (bits + 7) / 8 >= (best->bits + 7) / 8) return false;
  best->table = false;
  best->bits = bits;
  best->frame = frame;
  best->rules = c.rules;
  best->sequence = c.sequence;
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
  for (std::uint32_t s : c.sequence) bits += lengths[s];
  // Base lengths: gaps in built-in order, deltas from the built-in lengths.
  std::array<std::uint64_t, kMaxGapOrder + 1> gap_bits{};
  std::array<std::uint64_t, kMaxShift - kMinShift + 1> delta_bits{};
  std::array<std::uint64_t, 2 * kMaxCodeLength + 1> deltas{};  // lengths less built-in ones
  std::uint32_t next = 0;
  std::uint32_t base_present = 0;
  std::span<const std::uint16_t> order = g.order();
  for (std::uint32_t pos = 0; pos < base; ++pos) {
    std::uint32_t id = order[pos];
    if (lengths[id] == 0) continue;
    ++base_present;
    for (int k = 0; k <= kMaxGapOrder; ++k) gap_bits[k] += ExpGolombBits(pos - next, k);
    ++deltas[lengths[id] - g.lengths()[id] + kMaxCodeLength];
    next = pos + 1;
  }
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
  bits += NumberBits(base_present, kPresentWidthBits) + gap_bits[cost.gap_order] +
          delta_bits[cost.shift - kMinShift];
  cost.reducible = delta_bits[cost.shift - kMinShift] - base_present;
  std::array<std::uint32_t, kMaxCodeLength + 1> rule_count{};
  for (std::uint32_t j = 0; j < r; ++j) ++rule_count[lengths[base + j]];
  std::uint32_t counted = 0;
  for (int l = 1; l <= kMaxCodeLength && counted < r; ++l) {
    bits += NumberBits(rule_count[l], kRuleLengthCountWidthBits);
    counted += rule_count[l];
  }
  cost.bits = bits;
  return cost;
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
  auto by_price = [](const Event& a, const Event& b) { return a.price < b.price; };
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
  // Fill what is left: the shortenings that fit, the best gain first, pass after pass (a code of
  // the longest length present always fits, so this ends with a complete code).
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
  return lengths;
}

// Method 0x18 for a candidate: the file rules are renumbered in order of code length.
bool PlanTable(const TextFrame& frame, const Candidate& c, const Grammar& g, GrammarPlan* best,
               std::vector<std::uint8_t>* code = nullptr) {
  const std::uint32_t base = g.base();
  const std::uint32_t r = static_cast<std::uint32_t>(c.rules.size());
  std::vector<std::uint64_t> counts(base + r, 0);
  for (std::uint32_t s : c.sequence) ++counts[s];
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
  if (best->bits == 0 || (cost.bits - cost.reducible + 7) / 8 < (best->bits + 7) / 8) {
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
  if (best->bits != 0 && (bits + 7) / 8 >= (best->bits + 7) / 8) return false;

  // Renumber the rules by (length, number) and write the lengths by the new numbers.
  std::vector<std::uint32_t> by_length(r);
  std::iota(by_length.begin(), by_length.end(), 0);
  std::stable_sort(by_length.begin(), by_length.end(), [&](std::uint32_t a, std::uint32_t b) {
    return lengths[base + a] < lengths[base + b];
  });
  std::vector<std::uint32_t> renumber(r);
  for (std::uint32_t k = 0; k < r; ++k) renumber[by_length[k]] = base + k;
  auto map = [&](std::uint32_t s) { return s < base ? s : renumber[s - base]; };
  best->table = true;
  best->bits = bits;
  best->frame = frame;
  best->gap_order = gap_order;
  best->shift = shift;
  best->rules.resize(r);
  best->lengths.assign(lengths.begin(), lengths.begin() + base);
  best->lengths.resize(base + r);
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
  std::vector<std::uint32_t> counts(base + r, 0);
  for (std::uint32_t s : c.sequence) ++counts[s];
  const double n = static_cast<double>(c.sequence.size());
  double bits = 2.0 * WidthOf(base + r) * r;
  for (std::uint32_t k : counts) {
    if (k != 0) bits += k * std::log2(n / k) + kEstimatedTableBits;
  }
  return bits;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Grammar.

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
  return (rule_bits + 7) / 8 + 256 + 2 * (kMaxCodeLength + 1) * 2 + 1;
}

std::size_t ViewerRam(const GrammarHeader& header) {
  std::size_t own = header.table ? header.canonical.size() - header.rule_count : 0;
  return 2 * own + kViewerRamFixed;
}

std::size_t ViewerRamBound() { return 2 * TheBuiltInGrammar().base() + kViewerRamFixed; }

// ---------------------------------------------------------------------------------------------
// Compressor.

GrammarPlan PlanGrammar(const TextFrame& frame, std::span<const std::uint8_t> body,
                        const Grammar& grammar) {
  static const ExpansionTrie kNone;
  const Grammar::Matches matches = grammar.Find(body);
  std::vector<std::uint32_t> sequence = grammar.Parse(body, grammar.lengths(), matches, kNone);
  RePairOptions options;
  options.first_id = grammar.base();
  options.depth = grammar.depth();
  options.max_depth = kMaxStackDepth;
  options.max_rules = kMaxFileRules;
  options.min_count = kMinPairCount;
  options.cuts = kCuts;
  RePairResult pairs = RePair(sequence, options);
  GrammarPlan best;
  Candidate none{{}, sequence};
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
    cuts.push_back(Prune(std::span(pairs.rules).first(cut.rules), cut.sequence, grammar.base()));
    PlanBuiltIn(frame, cuts.back(), grammar, &best);
    estimate.push_back(EstimateTableBits(cuts.back(), grammar.base()));
  }
  std::vector<std::size_t> ranked(cuts.size());
  std::iota(ranked.begin(), ranked.end(), 0);
  std::sort(ranked.begin(), ranked.end(),
            [&](std::size_t a, std::size_t b) { return estimate[a] < estimate[b]; });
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
    chosen = {best.rules, best.sequence};
    code.assign(grammar.lengths().begin(), grammar.lengths().end() - 1);
    const int rule_bits = grammar.lengths()[grammar.escape()] +
                          IndexBits(static_cast<std::uint32_t>(best.rules.size()));
    code.resize(code.size() + best.rules.size(), static_cast<std::uint8_t>(rule_bits));
  }
  // The body parsed again with the code of the best candidate, its file rules included, each
  // symbol at the cost of its code; then the rules whose uses no longer pay for their entry in
  // the table go back into the sequence.
  for (int pass = 0; pass < kReparsePasses && !chosen.rules.empty(); ++pass) {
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
    Candidate c =
        Prune(chosen.rules, grammar.Parse(body, cost, matches, file_rules), base, &rule_cost);
    std::vector<std::uint8_t> lengths;
    GrammarPlan trial;
    if (best.table) {
      PlanTable(frame, c, grammar, &trial, &lengths);
    } else {
      PlanBuiltIn(frame, c, grammar, &trial);
      lengths = code;
    }
    if (trial.bits == 0 || (trial.bits + 7) / 8 >= (best.bits + 7) / 8) break;
    best = std::move(trial);
    chosen = std::move(c);
    code = std::move(lengths);
  }
  return best;
}

void WriteGrammar(const GrammarPlan& plan, BitWriter& writer) {
  const Grammar& g = TheBuiltInGrammar();
  const std::uint32_t base = g.base();
  const std::uint32_t r = static_cast<std::uint32_t>(plan.rules.size());
  const int width = WidthOf(base + r);
  Method method = plan.table ? Method::kGrammarTable : Method::kGrammarBuiltIn;
  writer.Put((kFormatVersion << 4) | static_cast<std::uint32_t>(method), 8);
  PutFrameFields(plan.frame, writer);
  writer.Put(plan.check, kCheckBits);
  PutNumber(writer, r, kRuleCountWidthBits);
  for (const Pair& p : plan.rules) {
    writer.Put(p.left, width);
    writer.Put(p.right, width);
  }
  if (!plan.table) {
    const BuiltInCode& code = TheBuiltInCode();
    const int index_bits = IndexBits(r);
    for (std::uint32_t s : plan.sequence) {
      if (s < base) {
        writer.Put(code.codes[s], g.lengths()[s]);
      } else {
        writer.Put(code.codes[g.escape()], g.lengths()[g.escape()]);
        writer.Put(s - base, index_bits);
      }
    }
    return;
  }
  writer.Put(static_cast<std::uint32_t>(plan.gap_order), kGapOrderBits);
  writer.Put(static_cast<std::uint32_t>(plan.shift) & ((1u << kShiftBits) - 1), kShiftBits);
  std::uint32_t base_present = 0;
  for (std::uint32_t id = 0; id < base; ++id) base_present += plan.lengths[id] != 0;
  PutNumber(writer, base_present, kPresentWidthBits);
  std::uint32_t next = 0;
  for (std::uint32_t pos = 0; pos < base; ++pos) {
    std::uint32_t id = g.order()[pos];
    if (plan.lengths[id] == 0) continue;
    PutExpGolomb(writer, pos - next, plan.gap_order);
    PutExpGolomb(writer, ZigZag(plan.lengths[id] - g.lengths()[id] - plan.shift), 0);
    next = pos + 1;
  }
  std::array<std::uint32_t, kMaxCodeLength + 1> rule_count{};
  for (std::uint32_t j = 0; j < r; ++j) ++rule_count[plan.lengths[base + j]];
  std::uint32_t counted = 0;
  for (int l = 1; l <= kMaxCodeLength && counted < r; ++l) {
    PutNumber(writer, rule_count[l], kRuleLengthCountWidthBits);
    counted += rule_count[l];
  }
  // Canonical codes by key: a base symbol's position in built-in order, a rule's own number.
  std::vector<std::uint8_t> by_key(base + r);
  for (std::uint32_t id = 0; id < base + r; ++id) {
    by_key[id < base ? g.position()[id] : id] = plan.lengths[id];
  }
  std::vector<std::uint16_t> codes(base + r);
  AssignCanonical(by_key, codes);
  for (std::uint32_t s : plan.sequence) {
    std::uint32_t key = s < base ? g.position()[s] : s;
    writer.Put(codes[key], plan.lengths[s]);
  }
}

// ---------------------------------------------------------------------------------------------
// Decoder.

Error ReadGrammarHeader(BitReader& reader, bool table, GrammarHeader* header) {
  const Grammar& g = TheBuiltInGrammar();
  const std::uint32_t base = g.base();
  *header = GrammarHeader{};
  header->table = table;
  auto refuse = [&reader](Error error) { return reader.Overrun() ? Error::kTruncated : error; };
  header->check = static_cast<std::uint16_t>(reader.Read(kCheckBits));
  std::uint64_t r = 0;
  if (!ReadNumber(reader, kRuleCountWidthBits, 16, &r) || r > kMaxFileRules) {
    return refuse(Error::kBadRules);
  }
  const std::uint32_t symbols = base + static_cast<std::uint32_t>(r);
  header->rule_count = static_cast<std::uint32_t>(r);
  header->width = WidthOf(symbols);
  header->rules.resize(r);
  for (Pair& p : header->rules) {
    p.left = reader.Read(header->width);
    p.right = reader.Read(header->width);
    if (reader.Overrun()) return Error::kTruncated;
    if (p.left >= symbols || p.right >= symbols) return Error::kBadRules;
  }
  Error error = RuleChecker(g, header).Check();
  if (error != Error::kOk) return error;
  header->longest = g.longest();
  for (std::uint32_t size : header->size)
    header->longest = std::max<std::uint64_t>(header->longest, size);

  if (!table) {
    const BuiltInCode& code = TheBuiltInCode();
    header->canonical = code.canonical;
    header->count = code.count;
    return Error::kOk;
  }
  const int gap_order = static_cast<int>(reader.Read(kGapOrderBits));
  int shift = static_cast<int>(reader.Read(kShiftBits));
  if (shift > kMaxShift) shift -= 1 << kShiftBits;
  std::uint64_t present = 0;
  if (!ReadNumber(reader, kPresentWidthBits, 16, &present) || present > base) {
    return refuse(Error::kBadCodeLengths);
  }
  // The base symbols present, in built-in order (their canonical order within a length), with
  // their lengths; the file rules come after them in each length, already in order.
  std::vector<std::uint16_t> numbers(present);
  std::vector<std::uint8_t> lengths(present);
  std::array<std::uint32_t, kMaxCodeLength + 1> rules_of{};
  std::uint64_t kraft = 0;
  std::uint32_t next = 0;
  // Locals: the stores below could alias what is read through `g` and `header`.
  const std::uint8_t* const built_in = g.lengths().data();
  const std::uint16_t* const order = g.order().data();
  std::uint16_t* const number_of = numbers.data();
  std::uint8_t* const length_of = lengths.data();
  std::array<std::uint32_t, kMaxCodeLength + 1> count{};
  for (std::uint64_t k = 0; k < present; ++k) {
    std::uint32_t gap = 0;
    std::uint32_t z = 0;
    // Short codes, the usual ones, from one refill: at most 20 + 17 of its 56 bits.
    reader.Refill();
    bool read = ReadShortExpGolomb(reader, gap_order, &gap);
    if (!read) {
      // A long gap may leave fewer bits buffered than the short code below peeks at.
      read = ReadExpGolomb(reader, gap_order, kExpGolombMaxZeros, &gap);
      reader.Refill();
    }
    read = read &&
           (ReadShortExpGolomb(reader, 0, &z) || ReadExpGolomb(reader, 0, kExpGolombMaxZeros, &z));
    if (!read || gap >= base - next) return refuse(Error::kBadCodeLengths);
    std::uint32_t pos = next + gap;
    std::uint16_t number = order[pos];
    int length = built_in[number] + shift + UnZigZag(z);
    if (length < 1 || length > kMaxCodeLength) return refuse(Error::kBadCodeLengths);
    number_of[k] = number;
    length_of[k] = static_cast<std::uint8_t>(length);
    ++count[length];
    kraft += 1u << (kMaxCodeLength - length);
    next = pos + 1;
  }
  header->count = count;
  std::uint32_t counted = 0;
  for (int l = 1; l <= kMaxCodeLength && counted < r; ++l) {
    std::uint64_t c = 0;
    if (!ReadNumber(reader, kRuleLengthCountWidthBits, 16, &c) || c > r - counted) {
      return refuse(Error::kBadCodeLengths);
    }
    rules_of[l] = static_cast<std::uint32_t>(c);
    header->count[l] += static_cast<std::uint32_t>(c);
    kraft += c << (kMaxCodeLength - l);
    counted += static_cast<std::uint32_t>(c);
  }
  if (reader.Overrun()) return Error::kTruncated;
  if (counted < r || present + r < 2 || kraft != (1u << kMaxCodeLength)) {
    return Error::kBadCodeLengths;
  }
  std::array<std::uint32_t, kMaxCodeLength + 1> fill{};
  std::uint32_t total = 0;
  for (int l = 1; l <= kMaxCodeLength; ++l) {
    fill[l] = total;
    total += header->count[l];
  }
  header->canonical.resize(total);
  std::uint16_t* const canonical = header->canonical.data();  // a local: stores cannot move it
  for (std::uint64_t k = 0; k < present; ++k) canonical[fill[lengths[k]]++] = numbers[k];
  std::uint32_t rule = base;
  for (int l = 1; l <= kMaxCodeLength; ++l) {
    for (std::uint32_t k = 0; k < rules_of[l]; ++k) {
      canonical[fill[l]++] = static_cast<std::uint16_t>(rule++);
    }
  }
  return Error::kOk;
}

namespace {

// Writes the expansion of file rule j at `out` (its size was checked) and notes where every file
// rule it expands for the first time is, so that later uses copy it.
class Expander {
 public:
  Expander(const GrammarHeader& header, std::uint8_t* start)
      : g_(TheBuiltInGrammar()), h_(header), start_(start), at_(header.rules.size(), kUnseen) {}

  std::uint8_t* Put(std::uint32_t id, std::uint8_t* out) {
    if (id < 256) {
      *out = static_cast<std::uint8_t>(id);
      return out + 1;
    }
    if (id < g_.base()) {
      std::span<const std::uint8_t> e = g_.Expansion(id);
      std::memcpy(out, e.data(), e.size());
      return out + e.size();
    }
    std::uint32_t j = id - g_.base();
    std::uint32_t size = h_.size[j];
    if (at_[j] != kUnseen) {
      const std::uint8_t* from = start_ + at_[j];
      // A whole block when it ends before `out` (the slack after the body holds its excess).
      if (size <= kGrammarSlack && from + kGrammarSlack <= out) {
        std::memcpy(out, from, kGrammarSlack);
      } else {
        std::memcpy(out, from, size);
      }
      return out + size;
    }
    at_[j] = static_cast<std::uint32_t>(out - start_);
    out = Put(h_.rules[j].left, out);
    return Put(h_.rules[j].right, out);
  }

 private:
  const Grammar& g_;
  const GrammarHeader& h_;
  std::uint8_t* start_;
  std::vector<std::uint32_t> at_;
};

}  // namespace

Error DecodeGrammarPayload(const GrammarHeader& header, BitReader& stream, std::uint8_t* out,
                           std::size_t body) {
  const Grammar& g = TheBuiltInGrammar();
  const std::uint32_t base = g.base();
  SymbolTable own;
  const SymbolTable* table = &TheBuiltInCode().table;
  if (header.table) {
    // The table is filled once a stream: wider for longer bodies, where it pays.
    int bits = std::clamp(static_cast<int>(std::bit_width(body)) - 3, kMinFastBits, kMaxFastBits);
    own.Build(header.canonical, header.count, bits);
    table = &own;
  }
  const std::uint32_t escape = header.table ? 0xFFFFFFFF : g.escape();
  const int index_bits = IndexBits(header.rule_count);
  Expander expander(header, out);
  // The file rules' bytes, each rule after those it uses, when they take no more room than a
  // few bodies (a hostile table can make them huge: its rules are then expanded in place).
  std::uint64_t total = 0;
  for (std::uint32_t size : header.size) total += size;
  const bool dictionary = total <= kDictionaryBodies * body + kDictionaryExtra;
  std::vector<std::uint8_t> dict;
  std::vector<std::uint32_t> dict_at(dictionary ? header.rule_count : 0);
  if (dictionary) {
    dict.reserve(total + kGrammarSlack);
    auto append = [&](std::uint32_t id) {
      if (id < 256) {
        dict.push_back(static_cast<std::uint8_t>(id));
      } else if (id < base) {
        std::span<const std::uint8_t> e = g.Expansion(id);
        dict.insert(dict.end(), e.begin(), e.end());
      } else {
        std::uint32_t from = dict_at[id - base];
        dict.insert(dict.end(), dict.begin() + from, dict.begin() + from + header.size[id - base]);
      }
    };
    for (std::uint32_t j : header.order) {
      dict_at[j] = static_cast<std::uint32_t>(dict.size());
      append(header.rules[j].left);
      append(header.rules[j].right);
    }
    dict.resize(dict.size() + kGrammarSlack);
  }
  // Locals for all the loop reads: a store of a byte may alias any memory, so what is read
  // through a member or a reference would be read again after every byte. The reader too stays
  // in registers (see DecodePayload in huffman.cc).
  BitReader reader = stream;
  const std::uint32_t* const fast = table->fast();
  const int fast_bits = table->fast_bits();
  const std::uint8_t* const text = g.text();
  const std::uint32_t* const start = g.starts();
  const std::uint32_t* const size_of = header.size.data();
  const std::uint8_t* const dict_bytes = dict.data();
  const std::uint32_t* const dict_start = dict_at.data();
  const std::uint32_t rule_count = header.rule_count;
  std::uint8_t* at = out;
  std::uint8_t* const end = out + body;
  Error error = Error::kOk;
  // Copies `size` bytes from `from`: a whole block when it is short (the slack after the body,
  // the constants and the dictionary allows it).
  auto copy = [&](const std::uint8_t* from, std::size_t size) __attribute__((always_inline)) {
    if (size <= kGrammarSlack) {
      std::memcpy(at, from, kGrammarSlack);
    } else {
      std::memcpy(at, from, size);
    }
    at += size;
  };
  // One symbol: false when the stream is refused (`error` says why).
  auto one = [&]() __attribute__((always_inline))->bool {
    std::uint32_t entry = fast[reader.Peek(fast_bits)];
    std::uint32_t id;
    if (entry != 0) {
      reader.Skip(static_cast<int>(entry >> 16));
      id = entry & 0xFFFF;
    } else {
      id = table->DecodeLong(reader);
    }
    if (id < 256) {
      *at++ = static_cast<std::uint8_t>(id);
      return true;
    }
    if (id < base) {
      std::size_t size = start[id + 1] - start[id];
      if (size > static_cast<std::size_t>(end - at)) {
        error = Error::kLengthMismatch;
        return false;
      }
      copy(text + start[id], size);
      return true;
    }
    if (id == escape) {
      std::uint32_t j = reader.Read(index_bits);
      if (j >= rule_count) {
        error = Error::kBadStream;
        return false;
      }
      id = base + j;
    }
    const std::uint32_t size = size_of[id - base];
    if (size > static_cast<std::size_t>(end - at)) {
      error = Error::kLengthMismatch;
      return false;
    }
    if (dictionary) {
      copy(dict_bytes + dict_start[id - base], size);
    } else {
      at = expander.Put(id, at);
    }
    return true;
  };
  // Three codes of at most 15 bits a refill of 56; an escape refills for its index itself.
  while (end - at >= 3 && reader.Fast()) {
    reader.Refill();
    if (!one() || at >= end || !one() || at >= end || !one()) break;
  }
  while (error == Error::kOk && at < end) {
    reader.Refill();
    if (!one()) break;
  }
  if (error != Error::kOk && reader.Overrun()) error = Error::kTruncated;
  stream = reader;
  return error;
}

// ---------------------------------------------------------------------------------------------
// The viewer's decoder.

GrammarViewer::GrammarViewer(std::span<const std::uint8_t> stream, const GrammarHeader& header,
                             const BitReader& reader, const TextFrame& frame)
    : stream_(stream), header_(header), reader_(reader), frame_(frame) {
  std::uint8_t head[kFrameHead];
  WriteHead(frame, head);
  check_.Add(head);
}

Error GrammarViewer::DecodeSymbol(std::uint32_t* id) {
  const Grammar& g = TheBuiltInGrammar();
  std::uint32_t code = 0, first = 0, index = 0;
  *id = 0;
  for (int length = 1; length <= kMaxCodeLength; ++length) {
    code |= reader_.Read(1);
    if (code - first < header_.count[length]) {
      *id = header_.canonical[index + code - first];
      break;
    }
    index += header_.count[length];
    first = (first + header_.count[length]) << 1;
    code <<= 1;
  }
  if (reader_.Overrun()) return Error::kTruncated;
  if (!header_.table && *id == g.escape()) {
    if (header_.rule_count == 0) return Error::kBadStream;
    std::uint32_t j = reader_.Read(IndexBits(header_.rule_count));
    if (reader_.Overrun()) return Error::kTruncated;
    if (j >= header_.rule_count) return Error::kBadStream;
    *id = g.base() + j;
  }
  return Error::kOk;
}

Error GrammarViewer::Next(std::uint8_t* byte) {
  const Grammar& g = TheBuiltInGrammar();
  std::uint32_t x = 0;
  if (height_ > 0) {
    x = stack_[--height_];
  } else {
    Error error = DecodeSymbol(&x);
    if (error != Error::kOk) return error;
  }
  while (x >= 256) {
    if (height_ == kMaxStackDepth) return Error::kBadRules;
    const Pair& p = x < g.base() ? g.rules()[x - 256] : header_.rules[x - g.base()];
    stack_[height_++] = static_cast<std::uint16_t>(p.right);
    x = p.left;
  }
  *byte = static_cast<std::uint8_t>(x);
  check_.Add(*byte);
  ++done_;
  return Error::kOk;
}

Error GrammarViewer::Finish() {
  if (height_ > 0) return Error::kLengthMismatch;
  if (reader_.Overrun()) return Error::kTruncated;
  if (reader_.BitsLeft() >= 8) return Error::kLengthMismatch;
  if (reader_.Read(static_cast<int>(reader_.BitsLeft())) != 0) return Error::kBadStream;
  Check check = check_;
  const std::uint8_t tail[kFrameTail] = {kBodyEnd, kEndTag};
  check.Add(tail);
  return check.Value() == header_.check ? Error::kOk : Error::kBadCheck;
}

GrammarViewer::Mark GrammarViewer::Save() const {
  Mark mark;
  mark.bit = reader_.BitsConsumed();
  mark.done = done_;
  mark.height = height_;
  mark.stack = stack_;
  mark.check = check_;
  return mark;
}

void GrammarViewer::Resume(const Mark& mark) {
  reader_ = BitReader::At(stream_, mark.bit);
  done_ = mark.done;
  height_ = mark.height;
  stack_ = mark.stack;
  check_ = mark.check;
}

}  // namespace huffman
