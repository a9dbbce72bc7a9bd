/*
 * Expands the constant tables of the included .inc file into one model, built during static
 * initialization and only read afterwards. The accessors return references into it, valid for the
 * whole run. Static initializers in other source files must not call them, as the model may not be
 * built yet.
 */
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
  // Walking the lengths upwards keeps length_by_rank from decreasing. The counts have to add up to
  // 256, one for each rank.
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
    code.fast.fill(0);
    // A code of length 3 fills the 2^(8 - 3) = 32 entries that begin with it. A token is at most
    // 12, so it fits the low four bits, and the nonzero length keeps a filled entry from being 0.
    for (int t = 0; t < kNumTokens; ++t) {
      int length = code.lengths[t];
      if (length == 0 || length > TokenCode::kTokenFastBits) continue;
      int shift = TokenCode::kTokenFastBits - length;
      for (int i = 0; i < (1 << shift); ++i) {
        code.fast[(code.codes[t] << shift) + i] = static_cast<std::uint8_t>(t | length << 4);
      }
    }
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

// `rank` must be 0..255. For a seen rank of prior length 7 and n = 1000, k is 9 - 7 = 2, the dense
// context 4.
int ContextOf(std::uint64_t n, int rank) {
  return ContextFor(Log2(n), TheModel().length_by_rank[rank], rank < kSeenRanks);
}

const TokenCode& TokenCodeOf(int context) { return TheModel().tokens[context]; }
const std::array<TokenCode, kNumContexts>& TokenCodes() { return TheModel().tokens; }

}  // namespace huffman::text_model
