// The built-in model of calculator text that the code-length table is coded against, and the
// built-in code for texts too short to pay for a table of their own.
#ifndef QUORVEL_HUFFMAN_TEXT_MODEL_H_
#define QUORVEL_HUFFMAN_TEXT_MODEL_H_

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#include "huffman/canonical.h"
#include "huffman/code_lengths.h"

namespace huffman::text_model {

/// Tokens of the code-length table: an escape (a 4-bit length follows), a length given as the
/// prior length plus a delta of -kDeltaRange..+kDeltaRange, or "absent".
inline constexpr int kDeltaRange = 5;
inline constexpr int kTokenEscape = 0;
inline constexpr int kTokenAbsent = 2 * kDeltaRange + 2;
inline constexpr int kNumTokens = 2 * kDeltaRange + 3;
constexpr int DeltaToken(int delta) { return delta + kDeltaRange + 1; }
constexpr int TokenDelta(int token) { return token - kDeltaRange - 1; }

/// Contexts: k = floor(log2 n) - prior length of the rank, clamped to kContextLow..kContextHigh,
/// where n is the number of bytes that the code codes. Ranks with k >= kDenseLow are "dense"
/// (each gets a token, absent included); the others are "sparse" (only present values are
/// listed, each after the gap since the previous one); ranks never seen in training have a
/// sparse context of their own.
inline constexpr int kContextLow = -6;
inline constexpr int kContextHigh = 5;
inline constexpr int kDenseLow = -2;
inline constexpr int kDenseContexts = kContextHigh - kDenseLow + 1;
inline constexpr int kUnseenContext = kDenseContexts + (kDenseLow - kContextLow);
inline constexpr int kNumContexts = kUnseenContext + 1;
/// Order of the Exp-Golomb code of sparse gaps.
inline constexpr int kGapOrder = 2;

/// The byte value of each rank (rank 0 = the most frequent byte of calculator text).
const std::array<std::uint8_t, 256>& PriorOrder();
/// The prior code length of each rank (never decreasing with the rank).
const std::array<std::uint8_t, 256>& PriorLengthByRank();
/// The built-in code: the prior lengths by byte value (a complete code over all 256 values).
const Lengths& BuiltInLengths();
/// Ranks below this one were seen in the training texts.
int SeenRanks();

/// floor(log2 n), 0 for n = 0.
constexpr int Log2(std::uint64_t n) { return n == 0 ? 0 : static_cast<int>(std::bit_width(n)) - 1; }

/// The context of a rank of prior length `prior` in a table for a code of 2^log2n.. bytes;
/// `seen`: the rank is below SeenRanks().
constexpr int ContextFor(int log2n, int prior, bool seen) {
  if (!seen) return kUnseenContext;
  int k = std::clamp(log2n - prior, kContextLow, kContextHigh);
  return k >= kDenseLow ? k - kDenseLow : kDenseContexts + (k - kContextLow);
}

/// The context of `rank` in a table for a code of `n` bytes (see above).
int ContextOf(std::uint64_t n, int rank);
constexpr bool IsDense(int context) { return context < kDenseContexts; }

/// The code of the tokens in one context.
struct TokenCode {
  std::array<std::uint8_t, kNumTokens> lengths;  ///< 0: the token has no code here
  std::array<std::uint16_t, kNumTokens> codes;
  CanonicalDecoder decoder;
  /// Indexed by the next kTokenFastBits bits: token | length << 4, 0 for a longer code.
  std::array<std::uint8_t, 256> fast;

  /// Reads one token.
  int Read(BitReader& reader) const {
    reader.Refill();
    std::uint8_t entry = fast[reader.Peek(kTokenFastBits)];
    if (entry == 0) return decoder.Decode(reader);
    reader.Skip(entry >> 4);
    return entry & 0xF;
  }
  static constexpr int kTokenFastBits = 8;
};
const TokenCode& TokenCodeOf(int context);
/// All contexts' codes, indexed by context.
const std::array<TokenCode, kNumContexts>& TokenCodes();

}  // namespace huffman::text_model

#endif  // QUORVEL_HUFFMAN_TEXT_MODEL_H_
