// Measures what codes chosen by a class of the previous symbol would give on the compressor's
// own streams, every table they need counted: each grammar text's plan is coded again with a code
// for each class of the last byte before a symbol, and takes the classes only where its stream
// gets smaller (the compressor keeps the smallest method). Nothing of this is in the format.
//
//   measure_contexts [--learned] FILE...   (texts as the converter hands them over)
//
// Layouts weighed, for each way of classing the last byte:
// - apart: each class a whole code with its own table as method 0x18's (gaps in built-in order,
//   deltas from the built-in lengths, best G and T), the rules' lengths of the classes after the
//   first against the first's (0 for none, else 1 + the delta zigzagged, Exp-Golomb of order 2);
// - together, a bound: the base symbols present in any class listed once, and for each of them a
//   token per class (absent, or its delta) at the order-0 entropy of each class's tokens, 8 bits
//   for each kind of token;
// - escape: one code over every symbol as today's (the union code), and for each class the N
//   symbols that gain most from a code of the class's own plus an escape to the union code (N = 0:
//   the class takes the union code as it is); a class's table is N (Number(4)), G (3 bits), T, the
//   escape's length (4 bits each), then each symbol's gap in the union code's canonical order
//   (Exp-Golomb of order G) and its length's delta from its union length less T (order 0). The
//   same with the N of all classes together at most 256 (a bound on the viewer's opening), and
//   with the body parsed again at each symbol's cost in the class of the byte before it;
// - factored: the class of the symbol's own first byte coded in the class before it, then the
//   symbol in its first byte's code (one table, the rules numbered by class and length);
// - learned (--learned, slow): the escape layout with a class for each last byte learned for the
//   text from the scheme's, 2 bits a byte value that ends a symbol.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "huffman/code_lengths.h"
#include "huffman/grammar.h"
#include "huffman/grammar_stream.h"
#include "huffman/huffman.h"
#include "huffman/number_codes.h"

namespace huffman {
namespace {

using ClassMap = std::array<std::uint8_t, 256>;
using ByClass = std::vector<std::vector<std::uint64_t>>;

bool Letter(int b) { return (b | 0x20) >= 'a' && (b | 0x20) <= 'z'; }
bool Lower(int b) { return (b >= 'a' && b <= 'z') || b >= 0x80; }
bool Space(int b) { return b == ' ' || b == 0x0D; }

struct Scheme {
  const char* name;
  int classes;
  int (*of)(int byte);
};
const Scheme kSchemes[] = {
    {"2: letter / other", 2, [](int b) { return Letter(b) || b >= 0x80 ? 0 : 1; }},
    {"2: space or line end / other", 2, [](int b) { return Space(b) ? 1 : 0; }},
    {"3: letter / space, line end / other", 3,
     [](int b) { return Letter(b) || b >= 0x80 ? 0
                        : Space(b)             ? 1
                                               : 2; }},
    {"4: letter / space / punctuation / line end", 4,
     [](int b) {
       return Letter(b) || b >= 0x80 ? 0 : b == ' ' ? 1 : b == 0x0D ? 3 : 2;
     }},
    {"4: space / lower / capital, digit / other", 4,
     [](int b) {
       return b == ' ' ? 0 : Lower(b) ? 1 : (Letter(b) || (b >= '0' && b <= '9')) ? 2 : 3;
     }},
};

ClassMap MapOf(const Scheme& scheme) {
  ClassMap map{};
  for (int b = 0; b < 256; ++b) map[b] = static_cast<std::uint8_t>(scheme.of(b));
  return map;
}

// One text's plan and what the layouts need of it.
struct Text {
  std::size_t size = 0;  // of the text
  std::span<const std::uint8_t> body;
  GrammarPlan plan;
  std::uint32_t base = 0, rules = 0;
  std::vector<std::uint8_t> first, last;  // by symbol: the first and last byte of its expansion
  std::vector<std::vector<std::uint8_t>> rule_bytes;
  std::uint64_t ours_bytes = 0;
  std::uint64_t code_bits = 0;  // of today's stream: its payload and symbol-code table
  std::uint32_t symbols() const { return base + rules; }
};

// The code-length table of method 0x18 for the base symbols of `lengths`: the count of those
// present, gaps in built-in order, deltas from the built-in lengths, the best G and T.
std::uint64_t BaseTableBits(const Grammar& g, std::span<const std::uint8_t> lengths) {
  std::array<std::uint64_t, kMaxGapOrder + 1> gap_bits{};
  std::array<std::uint64_t, kMaxShift - kMinShift + 1> delta_bits{};
  std::uint32_t present = 0, next = 0;
  for (std::uint32_t pos = 0; pos < g.base(); ++pos) {
    const std::uint32_t id = g.order()[pos];
    if (lengths[id] == 0) continue;
    ++present;
    for (int k = 0; k <= kMaxGapOrder; ++k) gap_bits[k] += ExpGolombBits(pos - next, k);
    for (int t = kMinShift; t <= kMaxShift; ++t)
      delta_bits[t - kMinShift] += ExpGolombBits(ZigZag(lengths[id] - g.lengths()[id] - t), 0);
    next = pos + 1;
  }
  return kGapOrderBits + kShiftBits + NumberBits(present, kPresentWidthBits) +
         *std::min_element(gap_bits.begin(), gap_bits.end()) +
         *std::min_element(delta_bits.begin(), delta_bits.end());
}

// The rules' counts by length, as method 0x18 writes them.
std::uint64_t RuleCountBits(std::span<const std::uint8_t> rule_lengths) {
  std::array<std::uint32_t, kMaxCodeLength + 1> count{};
  for (std::uint8_t l : rule_lengths) ++count[l];
  std::uint64_t bits = 0;
  std::uint32_t counted = 0;
  for (int l = 1; l <= kMaxCodeLength && counted < rule_lengths.size(); ++l) {
    bits += NumberBits(count[l], kRuleLengthCountWidthBits);
    counted += count[l];
  }
  return bits;
}

// Bits of tokens coded with a code of their own: their order-0 entropy, 8 bits a kind of token.
double TokenBits(const std::vector<std::uint32_t>& tokens) {
  std::vector<std::uint64_t> n;
  for (std::uint32_t t : tokens) {
    if (t >= n.size()) n.resize(t + 1, 0);
    ++n[t];
  }
  double bits = 0;
  const double total = static_cast<double>(tokens.size());
  for (std::uint64_t k : n) {
    if (k != 0) bits += static_cast<double>(k) * std::log2(total / static_cast<double>(k)) + 8;
  }
  return bits;
}

// Lengths of a code for `counts` (a class with one symbol gives it length 1 and no bits are
// spent on it in the payload: the caller counts them at length 1, a bit a symbol at most).
std::vector<std::uint8_t> CodeOf(std::vector<std::uint64_t> counts, const Text* with_rules) {
  if (with_rules != nullptr) {
    for (std::uint32_t j = 0; j < with_rules->rules; ++j) {
      auto& w = counts[with_rules->base + j];
      w = std::max<std::uint64_t>(w, 1);
    }
  }
  return BuildCodeLengthsOf(counts, kMaxCodeLength);
}

std::uint64_t PayloadOf(const std::vector<std::uint64_t>& counts,
                        const std::vector<std::uint8_t>& lengths) {
  std::uint64_t bits = 0;
  for (std::size_t s = 0; s < counts.size(); ++s) bits += counts[s] * lengths[s];
  return bits;
}

// How often each symbol follows each class in `sequence`.
ByClass CountByClass(const Text& t, std::span<const std::uint32_t> sequence, const ClassMap& map,
                     int classes) {
  ByClass counts(classes, std::vector<std::uint64_t>(t.symbols(), 0));
  int k = map[0x0D];  // a text starts as after a line
  for (std::uint32_t s : sequence) {
    ++counts[k][s];
    k = map[t.last[s]];
  }
  return counts;
}

std::uint64_t ApartBits(const Text& t, const ByClass& counts) {
  const Grammar& g = TheBuiltInGrammar();
  std::uint64_t bits = 0;
  std::vector<std::uint8_t> first;
  for (std::size_t q = 0; q < counts.size(); ++q) {
    const std::vector<std::uint8_t> l = CodeOf(counts[q], q == 0 ? &t : nullptr);
    if (q == 0) first = l;
    bits += PayloadOf(counts[q], l) + BaseTableBits(g, l);
    if (q == 0) {
      bits += RuleCountBits({l.data() + t.base, t.rules});
    } else {
      for (std::uint32_t j = 0; j < t.rules; ++j) {
        const int lj = l[t.base + j];
        bits += ExpGolombBits(lj == 0 ? 0 : 1 + ZigZag(lj - first[t.base + j]), 2);
      }
    }
  }
  return bits;
}

std::uint64_t TogetherBits(const Text& t, const ByClass& counts) {
  const Grammar& g = TheBuiltInGrammar();
  std::vector<std::vector<std::uint8_t>> l;
  for (std::size_t q = 0; q < counts.size(); ++q) l.push_back(CodeOf(counts[q], &t));
  double bits = kGapOrderBits;
  std::array<std::uint64_t, kMaxGapOrder + 1> gap_bits{};
  std::uint32_t present = 0, next = 0;
  std::vector<std::vector<std::uint32_t>> tokens(l.size());
  for (std::uint32_t pos = 0; pos < t.base; ++pos) {
    const std::uint32_t id = g.order()[pos];
    bool any = false;
    for (const auto& q : l) any = any || q[id] != 0;
    if (!any) continue;
    ++present;
    for (int k = 0; k <= kMaxGapOrder; ++k) gap_bits[k] += ExpGolombBits(pos - next, k);
    next = pos + 1;
    for (std::size_t q = 0; q < l.size(); ++q)
      tokens[q].push_back(l[q][id] == 0 ? 0 : 1 + ZigZag(l[q][id] - g.lengths()[id]));
  }
  bits += static_cast<double>(NumberBits(present, kPresentWidthBits) +
                              *std::min_element(gap_bits.begin(), gap_bits.end()));
  for (const auto& k : tokens) bits += TokenBits(k);
  bits += static_cast<double>(RuleCountBits({l[0].data() + t.base, t.rules}));
  for (std::size_t q = 1; q < l.size(); ++q) {
    std::vector<std::uint32_t> k;
    for (std::uint32_t j = 0; j < t.rules; ++j) {
      const int lj = l[q][t.base + j];
      k.push_back(lj == 0 ? 0 : 1 + ZigZag(lj - l[0][t.base + j]));
    }
    bits += TokenBits(k);
  }
  std::uint64_t payload = 0;
  for (std::size_t q = 0; q < l.size(); ++q) payload += PayloadOf(counts[q], l[q]);
  return payload + static_cast<std::uint64_t>(bits);
}

// The escape layout: its bits, and each symbol's cost in each class (for a parse).
struct Escaped {
  std::uint64_t bits = 0;
  std::uint32_t listed = 0;  // the N of all classes
  std::vector<std::vector<std::uint8_t>> cost;
};

constexpr std::size_t kListSizes[] = {0,   4,   8,   16,  32,  48,  64,  96,
                                      128, 192, 256, 384, 512, 768, 1024};

Escaped EscapedFrom(const Text& t, const ByClass& counts, std::uint32_t most_listed,
                    std::vector<std::uint8_t> u) {
  const Grammar& g = TheBuiltInGrammar();
  const std::uint32_t k = t.symbols();
  const std::size_t c = counts.size();
  // Each class's symbols, those that gain most from a code of the class first (ranked once,
  // with the first union code), and the N each class took in the round before: the union code
  // of a round has codes only for what the classes escaped to in the round before.
  std::vector<std::vector<std::uint32_t>> ranked(c);
  for (std::size_t q = 0; q < c; ++q) {
    std::uint64_t in_class = 0;
    for (std::uint32_t s = 0; s < k; ++s) {
      in_class += counts[q][s];
      if (counts[q][s] != 0) ranked[q].push_back(s);
    }
    std::vector<double> gain(k, 0);
    for (std::uint32_t s : ranked[q]) {
      const double n = static_cast<double>(counts[q][s]);
      gain[s] = n * (u[s] - std::log2(static_cast<double>(in_class) / n));
    }
    std::stable_sort(ranked[q].begin(), ranked[q].end(),
                     [&](std::uint32_t a, std::uint32_t b) { return gain[a] > gain[b]; });
  }
  std::vector<std::size_t> before(c, 0);
  Escaped best;
  for (int round = 0; round < 2; ++round) {
    std::vector<std::uint32_t> order;
    for (std::uint32_t s = 0; s < k; ++s)
      if (u[s] != 0) order.push_back(s);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return u[a] < u[b]; });
    std::vector<std::uint32_t> rank(k, 0);
    for (std::uint32_t i = 0; i < order.size(); ++i) rank[order[i]] = i;
    // Each class's bits for each N it may take.
    struct Option {
      std::size_t n;
      std::uint64_t bits;
      std::vector<std::uint8_t> lengths;  // of its N symbols, then the escape
    };
    std::vector<std::vector<Option>> options(c);
    for (std::size_t q = 0; q < c; ++q) {
      const std::vector<std::uint32_t>& used = ranked[q];
      for (std::size_t n : kListSizes) {
        if (n > used.size()) break;
        if (n < before[q] || n > most_listed) continue;
        Option o{n, 4, {}};  // N's count field at least
        if (n == 0) {
          for (std::uint32_t s : used) o.bits += counts[q][s] * u[s];
        } else {
          std::vector<std::uint64_t> w(n + 1, 0);
          for (std::size_t i = 0; i < used.size(); ++i) w[std::min(i, n)] += counts[q][used[i]];
          w[n] = std::max<std::uint64_t>(w[n], 1);
          o.lengths = BuildCodeLengthsOf(w, kMaxCodeLength);
          for (std::size_t i = 0; i < used.size(); ++i) {
            o.bits += counts[q][used[i]] * (i < n ? o.lengths[i] : o.lengths[n] + u[used[i]]);
          }
          std::vector<std::uint32_t> ranks;
          for (std::size_t i = 0; i < n; ++i) ranks.push_back(rank[used[i]]);
          std::sort(ranks.begin(), ranks.end());
          std::array<std::uint64_t, 8> gap{};
          std::uint32_t next = 0;
          for (std::uint32_t x : ranks) {
            for (int e = 0; e < 8; ++e) gap[e] += ExpGolombBits(x - next, e);
            next = x + 1;
          }
          std::uint64_t delta = 0;
          for (int shift = kMinShift; shift <= kMaxShift; ++shift) {
            std::uint64_t b = 0;
            for (std::size_t i = 0; i < n; ++i)
              b += ExpGolombBits(ZigZag(o.lengths[i] - u[used[i]] - shift), 0);
            if (shift == kMinShift || b < delta) delta = b;
          }
          o.bits += NumberBits(n, 4) - 4 + 3 + kShiftBits + 4 +
                    *std::min_element(gap.begin(), gap.end()) + delta;
        }
        options[q].push_back(std::move(o));
      }
    }
    // The cheapest N for each class whose sum is within the bound.
    std::vector<std::size_t> pick(c, 0), trial(c, 0);
    std::uint64_t pick_bits = UINT64_MAX;
    std::function<void(std::size_t, std::uint64_t, std::size_t)> choose =
        [&](std::size_t q, std::uint64_t bits, std::size_t listed) {
          if (bits >= pick_bits) return;
          if (q == c) {
            pick_bits = bits;
            pick = trial;
            return;
          }
          for (std::size_t i = 0; i < options[q].size(); ++i) {
            if (listed + options[q][i].n > most_listed) continue;
            trial[q] = i;
            choose(q + 1, bits + options[q][i].bits, listed + options[q][i].n);
          }
        };
    choose(0, 0, 0);
    if (pick_bits == UINT64_MAX) break;
    Escaped e;
    e.bits = pick_bits + BaseTableBits(g, u) + RuleCountBits({u.data() + t.base, t.rules});
    e.cost.assign(c, std::vector<std::uint8_t>(k, 0));
    std::vector<std::uint64_t> residual(k, 0);
    for (std::size_t q = 0; q < c; ++q) {
      const Option& o = options[q][pick[q]];
      const std::vector<std::uint32_t>& used = ranked[q];
      e.listed += static_cast<std::uint32_t>(o.n);
      before[q] = o.n;
      const int escape = o.n == 0 ? 0 : o.lengths[o.n];
      for (std::uint32_t s = 0; s < k; ++s) {
        // Symbols with no code in the class or the union: about their table entry more.
        e.cost[q][s] = static_cast<std::uint8_t>(
            u[s] != 0 ? escape + u[s] : escape + (s < t.base ? g.lengths()[s] : 13) + 6);
      }
      for (std::size_t i = 0; i < used.size(); ++i) {
        if (i < o.n) {
          e.cost[q][used[i]] = o.lengths[i];
        } else {
          residual[used[i]] += counts[q][used[i]];
        }
      }
    }
    if (best.bits == 0 || e.bits < best.bits) best = std::move(e);
    u = CodeOf(residual, &t);
  }
  return best;
}

constexpr int kParsePasses = 3;

// The better of two first union codes: the optimal one, and today's where the text has a table
// (its lengths weigh the table too).
Escaped EscapedBits(const Text& t, const ByClass& counts, std::uint32_t most_listed) {
  std::vector<std::uint64_t> all(t.symbols(), 0);
  for (const auto& q : counts)
    for (std::uint32_t s = 0; s < t.symbols(); ++s) all[s] += q[s];
  Escaped e = EscapedFrom(t, counts, most_listed, CodeOf(all, &t));
  if (t.plan.table) {
    Escaped other = EscapedFrom(t, counts, most_listed, t.plan.lengths);
    if (other.bits != 0 && (e.bits == 0 || other.bits < e.bits)) e = std::move(other);
  }
  return e;
}

// The body parsed again, each symbol at its cost in the class of the byte before it.
std::vector<std::uint32_t> ParseByClass(const Text& t, const ClassMap& map,
                                        const std::vector<std::vector<std::uint8_t>>& cost,
                                        const Grammar::Matches& matches,
                                        const ExpansionTrie& file_rules) {
  const std::size_t n = t.body.size();
  std::vector<std::uint32_t> total(n + 1, 0), choice(n, 0), size(n, 1);
  for (std::size_t i = n; i-- > 0;) {
    const std::vector<std::uint8_t>& c = cost[map[i == 0 ? 0x0D : t.body[i - 1]]];
    std::uint32_t best = c[t.body[i]] + total[i + 1];
    std::uint32_t pick = t.body[i], length = 1;
    auto found = [&](std::uint32_t id, std::size_t k) {
      const std::uint32_t bits = c[id] + total[i + k];
      if (bits < best) {
        best = bits;
        pick = id;
        length = static_cast<std::uint32_t>(k);
      }
    };
    for (std::uint32_t f = matches.start[i]; f < matches.start[i + 1]; ++f)
      found(matches.found[f].id, matches.found[f].size);
    file_rules.Match(t.body, i, found);
    total[i] = best;
    choice[i] = pick;
    size[i] = length;
  }
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < n; i += size[i]) out.push_back(choice[i]);
  return out;
}

std::uint64_t FactoredBits(const Text& t, const ClassMap& map, int classes) {
  const Grammar& g = TheBuiltInGrammar();
  const std::uint32_t k = t.symbols();
  ByClass by_group(classes, std::vector<std::uint64_t>(k, 0));
  ByClass group_after(classes, std::vector<std::uint64_t>(classes, 0));
  int a = map[0x0D];
  for (std::uint32_t s : t.plan.sequence) {
    const int f = map[t.first[s]];
    ++by_group[f][s];
    ++group_after[a][f];
    a = map[t.last[s]];
  }
  for (std::uint32_t j = 0; j < t.rules; ++j) {
    auto& w = by_group[map[t.first[t.base + j]]][t.base + j];
    w = std::max<std::uint64_t>(w, 1);
  }
  std::vector<std::uint8_t> lengths(k, 0);
  std::uint64_t bits = 0;
  for (int f = 0; f < classes; ++f) {
    std::vector<std::uint8_t> l = BuildCodeLengthsOf(by_group[f], kMaxCodeLength);
    bits += PayloadOf(by_group[f], l);
    std::vector<std::uint8_t> rule_lengths;
    for (std::uint32_t s = 0; s < k; ++s) {
      if (by_group[f][s] == 0) continue;
      lengths[s] = l[s];
      if (s >= t.base) rule_lengths.push_back(l[s]);
    }
    bits += RuleCountBits(rule_lengths) + 4;
  }
  bits += BaseTableBits(g, lengths);
  for (int q = 0; q < classes; ++q) {
    const std::vector<std::uint8_t> l = BuildCodeLengthsOf(group_after[q], kMaxCodeLength);
    bits += PayloadOf(group_after[q], l) + 2 * classes;  // 2 bits a length
  }
  return bits;
}

// The escape layout for a map learned for the text: from the scheme's, each byte that ends a
// symbol moved to the class that makes the stream smallest, the most frequent first, twice over.
std::uint64_t LearnedBits(const Text& t, const Scheme& scheme) {
  ClassMap map = MapOf(scheme);
  std::array<std::uint64_t, 256> ends{};
  for (std::uint32_t s : t.plan.sequence) ++ends[t.last[s]];
  std::vector<int> bytes;
  for (int b = 0; b < 256; ++b)
    if (ends[b] != 0) bytes.push_back(b);
  std::stable_sort(bytes.begin(), bytes.end(), [&](int a, int b) { return ends[a] > ends[b]; });
  auto bits_of = [&](const ClassMap& m) {
    return EscapedBits(t, CountByClass(t, t.plan.sequence, m, scheme.classes), UINT32_MAX).bits;
  };
  std::uint64_t best = bits_of(map);
  for (int pass = 0; pass < 2; ++pass) {
    for (int b : bytes) {
      const std::uint8_t was = map[b];
      for (int q = 0; q < scheme.classes; ++q) {
        if (q == was) continue;
        map[b] = static_cast<std::uint8_t>(q);
        const std::uint64_t bits = bits_of(map);
        if (bits < best) {
          best = bits;
        } else {
          map[b] = was;
        }
      }
    }
  }
  return best + 2 * bytes.size();
}

// The text's plan and today's stream, or false for a text that is not written with a grammar.
bool Prepare(const std::vector<std::uint8_t>& data, Text* t) {
  const Grammar& g = TheBuiltInGrammar();
  t->size = data.size();
  t->ours_bytes = Compress(data).size();
  TextFrame frame;
  if (!FindTextFrame(data, &frame)) return false;
  t->body = BodyOf(data);
  t->plan = PlanGrammar(frame, t->body, g);
  t->plan.check = CheckOf(data);
  AddSeekPoints(t->body, &t->plan);
  if (WholeBytes(t->plan.bits) != t->ours_bytes) return false;  // an order-0 method won
  t->base = g.base();
  t->rules = static_cast<std::uint32_t>(t->plan.rules.size());
  t->first.resize(t->symbols());
  t->last.resize(t->symbols());
  t->rule_bytes.resize(t->rules);
  for (std::uint32_t s = 0; s < t->base; ++s) {
    t->first[s] = g.Expansion(s).front();
    t->last[s] = g.Expansion(s).back();
  }
  auto bytes_of = [&](std::uint32_t s) -> std::span<const std::uint8_t> {
    return s < t->base ? g.Expansion(s) : std::span<const std::uint8_t>(t->rule_bytes[s - t->base]);
  };
  // The rules are numbered by code length: one may use a rule of a higher number.
  std::vector<bool> done(t->rules, false);
  std::function<void(std::uint32_t)> expand = [&](std::uint32_t j) {
    if (done[j]) return;
    const Pair& p = t->plan.rules[j];
    for (std::uint32_t s : {p.left, p.right})
      if (s >= t->base) expand(s - t->base);
    t->first[t->base + j] = t->first[p.left];
    t->last[t->base + j] = t->last[p.right];
    auto& b = t->rule_bytes[j];
    b.assign(bytes_of(p.left).begin(), bytes_of(p.left).end());
    b.insert(b.end(), bytes_of(p.right).begin(), bytes_of(p.right).end());
    done[j] = true;
  };
  for (std::uint32_t j = 0; j < t->rules; ++j) expand(j);
  // Today's code: a table's lengths as written, or the built-in code with the escape and index.
  if (t->plan.table) {
    t->code_bits = BaseTableBits(g, t->plan.lengths) +
                   RuleCountBits({t->plan.lengths.data() + t->base, t->rules});
    for (std::uint32_t s : t->plan.sequence) t->code_bits += t->plan.lengths[s];
  } else {
    const std::uint64_t rule_code = g.lengths()[g.escape()] + IndexBits(t->rules);
    for (std::uint32_t s : t->plan.sequence)
      t->code_bits += s < t->base ? g.lengths()[s] : rule_code;
  }
  return true;
}

// Sizes by size class, as the benchmark's table has them.
constexpr const char* kSizeClasses[] = {"under 1 KB", "1 KB to 10 KB", "10 KB and over"};
int SizeClass(std::size_t bytes) { return bytes < 1024 ? 0 : bytes < 10240 ? 1 : 2; }

struct Sum {
  std::array<std::uint64_t, 4> ours{}, with{};  // by size class, then the total
  std::uint32_t taken = 0;
  std::uint32_t most_listed = 0;
  void Add(const Text& t, std::uint64_t code_bits) {
    // Today's stream less its code and table, the classes' code, tables and method field (2 bits).
    const std::uint64_t bits = 8 * t.ours_bytes - t.code_bits + code_bits + 2;
    const std::uint64_t bytes = std::min<std::uint64_t>(WholeBytes(bits), t.ours_bytes);
    taken += bytes < t.ours_bytes;
    for (int k : {SizeClass(t.size), 3}) {
      ours[k] += t.ours_bytes;
      with[k] += bytes;
    }
  }
  void AddOther(const Text& t) {
    for (int k : {SizeClass(t.size), 3}) {
      ours[k] += t.ours_bytes;
      with[k] += t.ours_bytes;
    }
  }
};

void Print(const char* layout, const char* scheme, const Sum& s, bool by_size) {
  auto pct = [](std::uint64_t with, std::uint64_t ours) {
    return ours == 0 ? 0.0
                     : 100.0 * (static_cast<double>(with) - static_cast<double>(ours)) /
                           static_cast<double>(ours);
  };
  std::printf("%-9s %-44s %7llu -> %7llu B (%+.2f%%), taken by %u", layout, scheme,
              static_cast<unsigned long long>(s.ours[3]),
              static_cast<unsigned long long>(s.with[3]), pct(s.with[3], s.ours[3]), s.taken);
  if (s.most_listed != 0) std::printf(", most listed %u", s.most_listed);
  std::printf("\n");
  if (!by_size) return;
  for (int k = 0; k < 3; ++k) {
    std::printf("%-9s   %-42s %7llu -> %7llu B (%+.2f%%)\n", "", kSizeClasses[k],
                static_cast<unsigned long long>(s.ours[k]),
                static_cast<unsigned long long>(s.with[k]), pct(s.with[k], s.ours[k]));
  }
}

int Run(int argc, char** argv) {
  bool learned = false;
  std::vector<Text> texts;
  std::vector<std::vector<std::uint8_t>> data;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--learned") == 0) {
      learned = true;
      continue;
    }
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "measure_contexts: cannot read \"%s\"\n", argv[i]);
      return 1;
    }
    data.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (data.empty()) {
    std::fprintf(stderr, "usage: measure_contexts [--learned] FILE...\n");
    return 2;
  }
  std::vector<bool> grammar(data.size());
  texts.resize(data.size());
  for (std::size_t i = 0; i < data.size(); ++i) grammar[i] = Prepare(data[i], &texts[i]);
  const Grammar& g = TheBuiltInGrammar();
  std::array<std::uint64_t, 3> count{}, bytes{}, all{};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const int kind = !grammar[i] ? 2 : texts[i].plan.table ? 1 : 0;
    ++count[kind];
    bytes[kind] += texts[i].ours_bytes;
    all[kind] += texts[i].size;
  }
  std::printf(
      "texts with the built-in code %llu (%llu B of %llu), a table %llu (%llu B of %llu), "
      "order-0 or stored %llu (%llu B of %llu)\n",
      static_cast<unsigned long long>(count[0]), static_cast<unsigned long long>(bytes[0]),
      static_cast<unsigned long long>(all[0]), static_cast<unsigned long long>(count[1]),
      static_cast<unsigned long long>(bytes[1]), static_cast<unsigned long long>(all[1]),
      static_cast<unsigned long long>(count[2]), static_cast<unsigned long long>(bytes[2]),
      static_cast<unsigned long long>(all[2]));

  // The texts of the built-in code, with a built-in code for each class made from these very
  // texts (each weighing the same, as the built-in code's training does): more than codes trained
  // on other texts could give, so a bound.
  // One class is the same bound without contexts: what the classes give is the difference.
  const Scheme one{"1: one class", 1, [](int) { return 0; }};
  std::vector<Scheme> with_one{one};
  with_one.insert(with_one.end(), std::begin(kSchemes), std::end(kSchemes));
  for (const Scheme& scheme : with_one) {
    const ClassMap map = MapOf(scheme);
    std::vector<std::vector<double>> weight(scheme.classes, std::vector<double>(g.base() + 1, 0));
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const Text& t = texts[i];
      if (!grammar[i] || t.plan.table) continue;
      const ByClass counts = CountByClass(t, t.plan.sequence, map, scheme.classes);
      const double n = static_cast<double>(t.plan.sequence.size());
      for (int q = 0; q < scheme.classes; ++q) {
        for (std::uint32_t s = 0; s < t.symbols(); ++s) {
          weight[q][s < t.base ? s : g.escape()] += static_cast<double>(counts[q][s]) / n;
        }
      }
    }
    std::vector<std::vector<std::uint8_t>> code;
    for (int q = 0; q < scheme.classes; ++q) {
      std::vector<std::uint64_t> w(g.base() + 1);
      for (std::uint32_t s = 0; s <= g.base(); ++s)
        w[s] = static_cast<std::uint64_t>(std::llround(weight[q][s] * 1e9)) + 1;
      code.push_back(BuildCodeLengthsOf(w, kMaxCodeLength));
    }
    Sum sum;
    std::uint64_t before = 0, after = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const Text& t = texts[i];
      if (!grammar[i] || t.plan.table) {
        sum.AddOther(t);
        continue;
      }
      std::uint64_t bits = 0;
      int k = map[0x0D];
      for (std::uint32_t s : t.plan.sequence) {
        bits += s < t.base ? code[k][s] : code[k][g.escape()] + IndexBits(t.rules);
        k = map[t.last[s]];
      }
      before += t.code_bits;
      after += bits;
      sum.Add(t, bits);
    }
    std::printf("built-in codes by class (payload %+.2f%%):\n",
                100.0 * (static_cast<double>(after) - static_cast<double>(before)) /
                    static_cast<double>(before));
    Print("built-in", scheme.name, sum, true);
  }

  for (const Scheme& scheme : kSchemes) {
    const ClassMap map = MapOf(scheme);
    Sum apart, together, escape, bounded, reparsed, factored, learn;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const Text& t = texts[i];
      if (!grammar[i]) {
        for (Sum* s : {&apart, &together, &escape, &bounded, &reparsed, &factored, &learn})
          s->AddOther(t);
        continue;
      }
      const ByClass counts = CountByClass(t, t.plan.sequence, map, scheme.classes);
      apart.Add(t, ApartBits(t, counts));
      together.Add(t, TogetherBits(t, counts));
      const Escaped e = EscapedBits(t, counts, UINT32_MAX);
      escape.Add(t, e.bits);
      bounded.Add(t, EscapedBits(t, counts, 256).bits);
      // Parsed again at the classes' costs; the rules stay, so this is the least it gains.
      std::vector<ExpansionTrie::Entry> entries;
      for (std::uint32_t j = 0; j < t.rules; ++j) entries.push_back({t.base + j, t.rule_bytes[j]});
      const ExpansionTrie file_rules(std::move(entries));
      const Grammar::Matches matches = g.Find(t.body);
      Escaped r = e;
      for (int pass = 0; pass < kParsePasses; ++pass) {
        const std::vector<std::uint32_t> again = ParseByClass(t, map, r.cost, matches, file_rules);
        Escaped e2 = EscapedBits(t, CountByClass(t, again, map, scheme.classes), UINT32_MAX);
        if (e2.bits >= r.bits) break;
        r = std::move(e2);
      }
      const std::size_t before = reparsed.taken;
      reparsed.Add(t, r.bits);
      if (reparsed.taken != before) reparsed.most_listed = std::max(reparsed.most_listed, r.listed);
      factored.Add(t, FactoredBits(t, map, scheme.classes));
      if (learned) learn.Add(t, LearnedBits(t, scheme));
    }
    Print("apart", scheme.name, apart, false);
    Print("together", scheme.name, together, false);
    Print("escape", scheme.name, escape, false);
    Print("esc <=256", scheme.name, bounded, false);
    Print("esc+parse", scheme.name, reparsed, true);
    Print("factored", scheme.name, factored, false);
    if (learned) Print("learned", scheme.name, learn, false);
  }
  return 0;
}

}  // namespace
}  // namespace huffman

int main(int argc, char** argv) { return huffman::Run(argc, argv); }
