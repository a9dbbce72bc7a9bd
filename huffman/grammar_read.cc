// Reads what follows a grammar stream's frame: the rules, checked for numbers, cycles and
// depth, and the code, checked to be complete.
#include <algorithm>

#include "huffman/grammar.h"
#include "huffman/grammar_code.h"
#include "huffman/grammar_stream.h"
#include "huffman/number_codes.h"

namespace huffman {
namespace {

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

// The rules of a stream (after its check value), checked: numbers in range, no cycle, no depth
// past the bound; with each rule's depth, size and the longest expansion.
Error ReadRules(BitReader& reader, const Grammar& g, GrammarHeader* header) {
  auto refuse = [&reader](Error error) { return reader.Overrun() ? Error::kTruncated : error; };
  std::uint64_t r = 0;
  if (!ReadNumber(reader, kRuleCountWidthBits, kMaxNumberWidth, &r) || r > kMaxFileRules) {
    return refuse(Error::kBadRules);
  }
  const std::uint32_t symbols = g.base() + static_cast<std::uint32_t>(r);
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
  return Error::kOk;
}

// The code-length table of method 0x18, checked to make a complete code; its symbols in
// canonical order.
Error ReadCodeTable(BitReader& reader, const Grammar& g, GrammarHeader* header) {
  const std::uint32_t base = g.base();
  const std::uint32_t r = header->rule_count;
  auto refuse = [&reader](Error error) { return reader.Overrun() ? Error::kTruncated : error; };
  const int gap_order = static_cast<int>(reader.Read(kGapOrderBits));
  int shift = static_cast<int>(reader.Read(kShiftBits));
  if (shift > kMaxShift) shift -= 1 << kShiftBits;
  std::uint64_t present = 0;
  if (!ReadNumber(reader, kPresentWidthBits, kMaxNumberWidth, &present) || present > base) {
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
    if (!ReadNumber(reader, kRuleLengthCountWidthBits, kMaxNumberWidth, &c) || c > r - counted) {
      return refuse(Error::kBadCodeLengths);
    }
    rules_of[l] = static_cast<std::uint32_t>(c);
    header->count[l] += static_cast<std::uint32_t>(c);
    kraft += c << (kMaxCodeLength - l);
    counted += static_cast<std::uint32_t>(c);
  }
  // A reference's code comes after the rules of its length.
  int reference = 0;
  if (header->references) {
    reference = static_cast<int>(reader.Read(kReferenceLengthBits));
    if (reference == 0) return refuse(Error::kBadCodeLengths);
    header->reference_bits = reference;
    ++header->count[reference];
    kraft += 1u << (kMaxCodeLength - reference);
  }
  if (reader.Overrun()) return Error::kTruncated;
  if (counted < r || present + r + header->references < 2 || kraft != (1u << kMaxCodeLength)) {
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
    if (l == reference) canonical[fill[l]++] = static_cast<std::uint16_t>(header->reference);
  }
  return Error::kOk;
}

}  // namespace

Error ReadGrammarHeader(BitReader& reader, Method method, GrammarHeader* header) {
  const Grammar& g = TheBuiltInGrammar();
  *header = GrammarHeader{};
  const bool table = IsGrammarTable(method);
  header->table = table;
  header->references = HasReferences(method);
  header->check = static_cast<std::uint16_t>(reader.Read(kCheckBits));
  Error error = ReadRules(reader, g, header);
  if (error != Error::kOk) return error;
  header->reference = g.base() + header->rule_count;
  if (table) return ReadCodeTable(reader, g, header);
  const BuiltInCode& code = TheBuiltInCode();
  header->reference_bits = g.lengths()[g.escape()] + ReferenceIndexBits(header->rule_count);
  header->canonical = code.canonical;
  header->count = code.count;
  return Error::kOk;
}

}  // namespace huffman
