// Measures what references to an earlier place of a text's own sequence would give on the
// compressor's streams, every bit counted: a reference is an escape in the grammar's symbol code
// (method 0x19: the rule index R after the escape; 0x18: a code of its own, its length in 4 bits
// after the rules' counts), then the bit offset of the first symbol it takes, from the payload's
// first code, in as many bits as the offset of its own escape needs, then the count of symbols
// taken less one (Exp-Golomb of order 2). The compressor cuts repeats of at least a minimum size
// out of the body, codes the rest as today and keeps the smaller stream of the two; seek points
// included. Each plan is expanded again and compared with its text. Against the streams without
// references: the smaller of the order-0 methods and a grammar without them.
//
//   measure_references FILE...   (texts as the converter hands them over)
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "huffman/grammar.h"
#include "huffman/grammar_stream.h"
#include "huffman/huffman.h"

namespace huffman {
namespace {

constexpr std::uint32_t kMinimums[] = {16, 24, 32, 48, 64};
constexpr std::size_t kWays = std::size(kMinimums) + 1;  // and the best of them for each text

// The bytes the plan's sequence gives, its references taken from their places.
std::vector<std::uint8_t> Expand(const GrammarPlan& plan) {
  const Grammar& g = TheBuiltInGrammar();
  const std::uint32_t base = g.base();
  std::vector<std::uint8_t> out;
  auto put = [&](auto&& self, std::uint32_t s) -> void {
    if (s < base) {
      std::span<const std::uint8_t> e = g.Expansion(s);
      out.insert(out.end(), e.begin(), e.end());
      return;
    }
    self(self, plan.rules[s - base].left);
    self(self, plan.rules[s - base].right);
  };
  std::vector<std::uint32_t> starts;  // of each item
  std::vector<bool> is_reference;
  std::size_t next = 0;
  for (std::uint32_t s : plan.sequence) {
    starts.push_back(static_cast<std::uint32_t>(out.size()));
    is_reference.push_back(s == kReferenceSymbol);
    if (s != kReferenceSymbol) {
      put(put, s);
      continue;
    }
    const GrammarReference& ref = plan.references[next++];
    auto first = std::lower_bound(starts.begin(), starts.end() - 1, ref.from);
    auto last = std::lower_bound(first, starts.end() - 1, ref.from + ref.size);
    if (first == starts.end() - 1 || *first != ref.from || last == first) return {};
    const std::size_t end_of_last =
        last == starts.end() - 1 ? starts.back() : static_cast<std::size_t>(*last);
    if (end_of_last != ref.from + ref.size) return {};
    for (auto k = first; k != last; ++k) {
      const std::size_t i = static_cast<std::size_t>(k - starts.begin());
      if (is_reference[i]) return {};  // a reference into a reference
      put(put, plan.sequence[i]);
    }
  }
  return out;
}

struct Sum {
  std::uint64_t today = 0;
  std::array<std::uint64_t, kWays> with{};
  std::array<std::uint64_t, kWays> references{};
  std::array<std::uint64_t, kWays> taking{};  // texts that take references
};

int Run(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: measure_references FILE...\n");
    return 2;
  }
  const Grammar& g = TheBuiltInGrammar();
  std::array<Sum, 4> sums;  // under 1 KB, 1 to 10 KB, 10 KB and over, all
  const char* const kNames[] = {"under 1 KB", "1 KB to 10 KB", "10 KB and over", "total"};
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "measure_references: cannot read \"%s\"\n", argv[i]);
      return 1;
    }
    const std::vector<std::uint8_t> data(std::istreambuf_iterator<char>(in), {});
    // Without references: the smaller of the order-0 methods and a grammar without them.
    std::uint64_t today = Compress(data, Methods::kOrder0).size();
    TextFrame frame;
    const bool text = FindTextFrame(data, &frame);
    if (text) {
      GrammarPlan plan = PlanGrammar(frame, BodyOf(data), g);
      AddSeekPoints(BodyOf(data), &plan);
      today = std::min<std::uint64_t>(today, WholeBytes(plan.bits));
    }
    std::array<std::uint64_t, kWays> bytes, count{};
    bytes.fill(today);
    if (text) {
      const std::span<const std::uint8_t> body = BodyOf(data);
      for (std::size_t w = 0; w + 1 < kWays; ++w) {
        GrammarPlan plan = PlanGrammar(frame, body, g, std::span(kMinimums).subspan(w, 1));
        if (plan.references.empty()) continue;
        AddSeekPoints(body, &plan);
        const std::vector<std::uint8_t> back = Expand(plan);
        if (!std::equal(back.begin(), back.end(), body.begin(), body.end())) {
          std::fprintf(stderr, "measure_references: %s: the plan does not give the text back\n",
                       argv[i]);
          return 1;
        }
        if (WholeBytes(plan.bits) < bytes[w]) {
          bytes[w] = WholeBytes(plan.bits);
          count[w] = plan.references.size();
        }
      }
      const auto best = std::min_element(bytes.begin(), bytes.end() - 1) - bytes.begin();
      bytes[kWays - 1] = bytes[best];
      count[kWays - 1] = count[best];
    }
    const std::size_t n = data.size();
    for (Sum* s : {&sums[n < 1024 ? 0 : n < 10240 ? 1 : 2], &sums[3]}) {
      s->today += today;
      for (std::size_t w = 0; w < kWays; ++w) {
        s->with[w] += bytes[w];
        s->references[w] += count[w];
        s->taking[w] += count[w] != 0;
      }
    }
    std::printf("%-32s %6zu B  today %6llu", argv[i], n, static_cast<unsigned long long>(today));
    for (std::size_t w = 0; w < kWays; ++w)
      std::printf("  %6llu (%llu)", static_cast<unsigned long long>(bytes[w]),
                  static_cast<unsigned long long>(count[w]));
    std::printf("\n");
  }
  std::printf("\n%-16s %8s", "class", "today");
  for (std::uint32_t m : kMinimums) std::printf("   %5u B or more", m);
  std::printf("   best for each text\n");
  for (std::size_t c = 0; c < sums.size(); ++c) {
    const Sum& s = sums[c];
    std::printf("%-16s %8llu", kNames[c], static_cast<unsigned long long>(s.today));
    for (std::size_t w = 0; w < kWays; ++w) {
      std::printf("  %7llu %+6.2f%% %3llu/%-3llu", static_cast<unsigned long long>(s.with[w]),
                  100.0 * (static_cast<double>(s.with[w]) - static_cast<double>(s.today)) /
                      static_cast<double>(s.today),
                  static_cast<unsigned long long>(s.taking[w]),
                  static_cast<unsigned long long>(s.references[w]));
    }
    std::printf("\n");
  }
  std::printf("(bytes, change, texts that take references / references)\n");
  return 0;
}

}  // namespace
}  // namespace huffman

int main(int argc, char** argv) { return huffman::Run(argc, argv); }
