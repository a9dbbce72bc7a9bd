// Writes a planned grammar stream.
#include <algorithm>

#include "huffman/canonical.h"
#include "huffman/grammar.h"
#include "huffman/grammar_code.h"
#include "huffman/grammar_stream.h"
#include "huffman/number_codes.h"

namespace huffman {
namespace {

// Where each item of a plan's sequence starts, in the body and in the payload.
struct Layout {
  // Both are indexed like the sequence. In the worked example (space, rule 1, comma and space,
  // rule 1, ...) the items take 1, 9, 2 and 9 bytes and 6, 10, 8 and 10 bits, so starts begins 0,
  // 1, 10, 12 and bits 0, 6, 16, 24.
  std::vector<std::uint32_t> starts, bits;
};

Layout LayoutOf(const GrammarPlan& plan) {
  const Grammar& g = TheBuiltInGrammar();
  const std::uint32_t base = g.base();
  const std::uint32_t r = static_cast<std::uint32_t>(plan.rules.size());
  std::vector<std::uint32_t> size(base + r, 0);  // of each symbol's expansion, once known
  auto size_of = [&](auto&& self, std::uint32_t s) -> std::uint32_t {
    if (s < base) return static_cast<std::uint32_t>(g.Expansion(s).size());
    std::uint32_t& known = size[s];
    // Zero can mean "not known yet" because no expansion is empty. Each rule is summed once, in
    // whatever order the rules refer to each other.
    if (known == 0) {
      const Pair& p = plan.rules[s - base];
      known = self(self, p.left) + self(self, p.right);
    }
    return known;
  };
  for (std::uint32_t s = 0; s < base + r; ++s) size[s] = size_of(size_of, s);
  std::vector<std::uint8_t> length = plan.lengths;
  std::uint64_t reference = 0;
  if (plan.table) {
    if (!plan.references.empty()) reference = length[base + r];
  } else {
    const bool references = !plan.references.empty();
    // Under the built-in code every rule and every reference costs the same: the escape's code and
    // an index, 9 + 1 = 10 bits with two rules and no references.
    const auto rule_code = static_cast<std::uint8_t>(
        g.lengths()[g.escape()] + (references ? ReferenceIndexBits(r) : IndexBits(r)));
    // The escape, last in the built-in lengths, is dropped because its id is also that of the
    // first rule.
    length.assign(g.lengths().begin(), g.lengths().end() - 1);
    length.resize(base + r, rule_code);
    reference = rule_code;
  }
  Layout layout;
  SequenceBits(plan.sequence, plan.references, length, reference, size, &layout.starts,
               &layout.bits);
  return layout;
}

}  // namespace

void AddSeekPoints(std::span<const std::uint8_t> body, GrammarPlan* plan) {
  if (body.size() <= kSeekSpacing) return;
  const Layout layout = LayoutOf(*plan);
  plan->seek = ChooseSeekPoints(plan->frame, body, layout.starts, layout.bits);
  // Compress weighs plan->bits against the other methods and sizes its buffer by it, so the points
  // must be counted, and only once. The bit offsets count from the payload's start, so the longer
  // header does not move them.
  plan->bits += SeekBits(plan->seek, body.size());
}

void WriteGrammar(const GrammarPlan& plan, BitWriter& writer) {
  const Grammar& g = TheBuiltInGrammar();
  const std::uint32_t base = g.base();
  const std::uint32_t r = static_cast<std::uint32_t>(plan.rules.size());
  // Wide enough for any symbol a rule can name: 1856 + 2 rules gives 11 bits.
  const int width = WidthOf(base + r);
  const bool references = !plan.references.empty();
  Method method = plan.table ? Method::kGrammarTable : Method::kGrammarBuiltIn;
  if (references) {
    method = plan.table ? Method::kGrammarTableReferences : Method::kGrammarBuiltInReferences;
  }
  writer.Put(FormatByte(method, !plan.seek.empty()), 8);
  PutFrameFields(plan.frame, writer);
  if (!plan.seek.empty()) PutSeekPoints(writer, plan.seek, plan.frame.BodySize());
  writer.Put(plan.check, kCheckBits);
  PutNumber(writer, r, kRuleCountWidthBits);
  for (const Pair& p : plan.rules) {
    writer.Put(p.left, width);
    writer.Put(p.right, width);
  }
  // After a reference's code: the bit offset of the first symbol it takes, in as many bits as
  // its own code's offset needs, and the count of the symbols it takes, less one.
  Layout layout;
  if (references) layout = LayoutOf(plan);
  std::size_t item = 0, next = 0;
  auto put_fields = [&] {
    // References are used up in the order of the sequence, so this runs once for each reference
    // symbol, before item moves on.
    const GrammarReference& ref = plan.references[next++];
    const auto before = layout.starts.begin() + static_cast<std::ptrdiff_t>(item);
    const auto first = std::lower_bound(layout.starts.begin(), before, ref.from);
    // Both ends of the stretch must fall on item starts. With earlier items at bytes 0, 1, 10 and
    // 12, a reference from 1 of size 11 finds items 1 and 3: it takes two symbols, and the count
    // is written as 1.
    const auto last = std::lower_bound(first, before, ref.from + ref.size);
    const std::uint32_t here = layout.bits[item];
    writer.Put(layout.bits[static_cast<std::size_t>(first - layout.starts.begin())],
               static_cast<int>(std::bit_width(here)));
    PutExpGolomb(writer, static_cast<std::uint32_t>(last - first) - 1, kReferenceCountOrder);
  };
  if (!plan.table) {
    const BuiltInCode& code = TheBuiltInCode();
    const int index_bits = references ? ReferenceIndexBits(r) : IndexBits(r);
    for (std::uint32_t s : plan.sequence) {
      if (s < base) {
        writer.Put(code.codes[s], g.lengths()[s]);
      } else {
        writer.Put(code.codes[g.escape()], g.lengths()[g.escape()]);
        // Rules have the indexes 0 to r - 1, which leaves r itself to mark a reference.
        writer.Put(s == kReferenceSymbol ? r : s - base, index_bits);
        if (s == kReferenceSymbol) put_fields();
      }
      ++item;
    }
    return;
  }
  writer.Put(static_cast<std::uint32_t>(plan.gap_order), kGapOrderBits);
  // The mask keeps a negative shift within its field, as the low bits of its two's complement: -1
  // is written as all ones.
  writer.Put(static_cast<std::uint32_t>(plan.shift) & ((1u << kShiftBits) - 1), kShiftBits);
  WalkCodeTable(
      g, plan.lengths, r,
      [&](std::uint32_t present) { PutNumber(writer, present, kPresentWidthBits); },
      [&](std::uint32_t gap, int delta) {
        PutExpGolomb(writer, gap, plan.gap_order);
        PutExpGolomb(writer, ZigZag(delta - plan.shift), 0);
      },
      [&](std::uint32_t count) { PutNumber(writer, count, kRuleLengthCountWidthBits); });
  if (references) writer.Put(plan.lengths[base + r], kReferenceLengthBits);
  // Canonical codes by key: a base symbol's position in built-in order, a rule's own number, a
  // reference's the number after the rules.
  const std::uint32_t keys = base + r + references;
  std::vector<std::uint8_t> by_key(keys);
  for (std::uint32_t id = 0; id < keys; ++id) {
    // Codes of equal length are handed out in key order, so the decoder must number symbols by the
    // same keys. Only the codes are indexed by key; plan.lengths stays indexed by id, and the loop
    // below needs both.
    by_key[id < base ? g.position()[id] : id] = plan.lengths[id];
  }
  std::vector<std::uint16_t> codes(keys);
  AssignCanonical(by_key, codes);
  for (std::uint32_t s : plan.sequence) {
    const std::uint32_t id = s == kReferenceSymbol ? base + r : s;
    const std::uint32_t key = id < base ? g.position()[id] : id;
    writer.Put(codes[key], plan.lengths[id]);
    if (s == kReferenceSymbol) put_fields();
    ++item;
  }
}

}  // namespace huffman
