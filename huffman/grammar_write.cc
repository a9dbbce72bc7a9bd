// Writes a planned grammar stream.
#include "huffman/canonical.h"
#include "huffman/grammar.h"
#include "huffman/grammar_code.h"
#include "huffman/grammar_stream.h"
#include "huffman/number_codes.h"

namespace huffman {

void AddSeekPoints(std::span<const std::uint8_t> body, GrammarPlan* plan) {
  if (body.size() <= kSeekSpacing) return;
  const Grammar& g = TheBuiltInGrammar();
  const std::uint32_t base = g.base();
  const std::uint32_t r = static_cast<std::uint32_t>(plan->rules.size());
  std::vector<std::uint32_t> size(r, 0);  // of each file rule's expansion, once known
  auto size_of = [&](auto&& self, std::uint32_t s) -> std::uint32_t {
    if (s < base) return static_cast<std::uint32_t>(g.Expansion(s).size());
    std::uint32_t& known = size[s - base];
    if (known == 0) {
      const Pair& p = plan->rules[s - base];
      known = self(self, p.left) + self(self, p.right);
    }
    return known;
  };
  std::vector<std::uint32_t> starts, bits;
  if (!plan->references.empty()) {
    std::vector<std::uint32_t> sizes(base + r);
    for (std::uint32_t s = 0; s < base + r; ++s) sizes[s] = size_of(size_of, s);
    std::vector<std::uint8_t> length = plan->lengths;
    std::uint64_t reference = 0;
    if (plan->table) {
      reference = length[base + r];
    } else {
      const auto rule_code =
          static_cast<std::uint8_t>(g.lengths()[g.escape()] + ReferenceIndexBits(r));
      length.assign(g.lengths().begin(), g.lengths().end() - 1);
      length.resize(base + r, rule_code);
      reference = rule_code;
    }
    SequenceBits(plan->sequence, plan->references, length, reference, sizes, &starts, &bits);
    plan->seek = ChooseSeekPoints(plan->frame, body, starts, bits);
    plan->bits += SeekBits(plan->seek, body.size());
    return;
  }
  const int escape_bits = g.lengths()[g.escape()] + IndexBits(r);
  starts.reserve(plan->sequence.size());
  bits.reserve(plan->sequence.size());
  std::uint32_t at = 0;
  std::uint32_t bit = 0;
  for (std::uint32_t s : plan->sequence) {
    starts.push_back(at);
    bits.push_back(bit);
    at += size_of(size_of, s);
    bit += plan->table ? plan->lengths[s] : s < base ? g.lengths()[s] : escape_bits;
  }
  plan->seek = ChooseSeekPoints(plan->frame, body, starts, bits);
  plan->bits += SeekBits(plan->seek, body.size());
}

void WriteGrammar(const GrammarPlan& plan, BitWriter& writer) {
  const Grammar& g = TheBuiltInGrammar();
  const std::uint32_t base = g.base();
  const std::uint32_t r = static_cast<std::uint32_t>(plan.rules.size());
  const int width = WidthOf(base + r);
  Method method = plan.table ? Method::kGrammarTable : Method::kGrammarBuiltIn;
  writer.Put(FormatByte(method, !plan.seek.empty()), 8);
  PutFrameFields(plan.frame, writer);
  if (!plan.seek.empty()) PutSeekPoints(writer, plan.seek, plan.frame.BodySize());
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
  WalkCodeTable(
      g, plan.lengths, r,
      [&](std::uint32_t present) { PutNumber(writer, present, kPresentWidthBits); },
      [&](std::uint32_t gap, int delta) {
        PutExpGolomb(writer, gap, plan.gap_order);
        PutExpGolomb(writer, ZigZag(delta - plan.shift), 0);
      },
      [&](std::uint32_t count) { PutNumber(writer, count, kRuleLengthCountWidthBits); });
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

}  // namespace huffman
