#include "huffman/text_model.h"

#include <algorithm>
#include <bit>

namespace huffman::text_model {
namespace {

#include "huffman/text_model_tables.inc"

struct Model {
  std::array<std::uint8_t, 256> length_by_rank;
  Lengths built_in;
  std::array<TokenCode, kNumContexts> tokens;
};

Model MakeModel() {
  Model model{};
  int rank = 0;
  for (int length = 0; length <= kMaxCodeLength; ++length) {
    for (int i = 0; i < kPriorLengthCounts[length]; ++i) {
      model.length_by_rank[rank++] = static_cast<std::uint8_t>(length);
    }
  }
  for (int r = 0; r < 256; ++r) model.built_in[kPriorOrder[r]] = model.length_by_rank[r];
  for (int c = 0; c < kNumContexts; ++c) {
    TokenCode& code = model.tokens[c];
    code.lengths = kTokenLengths[c];
    AssignCanonical(code.lengths, code.codes);
    code.decoder.Build(code.lengths);
  }
  return model;
}

// Built before main (it depends on nothing but the constants above), so that the hot paths
// read it without a guard.
const Model kModel = MakeModel();

const Model& TheModel() { return kModel; }

}  // namespace

const std::array<std::uint8_t, 256>& PriorOrder() { return kPriorOrder; }
const std::array<std::uint8_t, 256>& PriorLengthByRank() { return TheModel().length_by_rank; }
const Lengths& BuiltInLengths() { return TheModel().built_in; }
int SeenRanks() { return kSeenRanks; }

int ContextOf(std::uint64_t n, int rank) {
  if (rank >= kSeenRanks) return kUnseenContext;
  int log2n = n == 0 ? 0 : static_cast<int>(std::bit_width(n)) - 1;
  int k = std::clamp(log2n - TheModel().length_by_rank[rank], kContextLow, kContextHigh);
  return k >= kDenseLow ? k - kDenseLow : kDenseContexts + (k - kContextLow);
}

const TokenCode& TokenCodeOf(int context) { return TheModel().tokens[context]; }

}  // namespace huffman::text_model
