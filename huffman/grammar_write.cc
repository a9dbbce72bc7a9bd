// Writes a planned grammar stream.
#include "huffman/canonical.h"
#include "huffman/grammar.h"
#include "huffman/grammar_code.h"
#include "huffman/grammar_stream.h"
#include "huffman/number_codes.h"

namespace huffman {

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

}  // namespace huffman
