/*
 * Checks histogram, code lengths and canonical codes against independent answers: a brute-force
 * optimum, a plain count, and small codes worked out by hand. Optimality is judged by payload and
 * Kraft sum rather than by the lengths themselves, because different lengths can cost the same.
 * The random tests use fixed seeds, so a failing trial can be run again.
 */
#include "huffman/code_lengths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "huffman/canonical.h"

namespace huffman {
namespace {

// 37 is odd, so i * 37 % 256 differs for each i below 256 and no weight overwrites another. The
// weights land on scattered byte values, with weights[0] at value 0.
Counts MakeCounts(const std::vector<std::uint64_t>& weights) {
  Counts counts{};
  for (std::size_t i = 0; i < weights.size(); ++i) counts[i * 37 % 256] = weights[i];
  return counts;
}

int MaxLength(const Lengths& lengths) { return *std::max_element(lengths.begin(), lengths.end()); }

// The least payload of any prefix code with lengths 1..limit, by trying every assignment.
std::uint64_t ExhaustiveOptimum(const std::vector<std::uint64_t>& weights, int limit) {
  const std::size_t n = weights.size();
  std::vector<int> lengths(n, 1);
  std::uint64_t best = ~std::uint64_t{0};
  // Counts through the assignments like an odometer whose digits run from 1 to `limit`: full
  // digits fall back to 1 and the next one goes up. That is limit^n rounds, 7^7 = 823543 at the
  // largest size used here, so the alphabets must stay small.
  for (;;) {
    std::uint64_t kraft = 0;
    std::uint64_t cost = 0;
    for (std::size_t i = 0; i < n; ++i) {
      kraft += std::uint64_t{1} << (limit - lengths[i]);
      cost += weights[i] * static_cast<std::uint64_t>(lengths[i]);
    }
    // The Kraft sum is in units of 2^-limit here; a sum up to 2^limit means that a prefix code
    // with these lengths exists.
    if (kraft <= (std::uint64_t{1} << limit)) best = std::min(best, cost);
    std::size_t i = 0;
    while (i < n && lengths[i] == limit) lengths[i++] = 1;
    if (i == n) return best;
    ++lengths[i];
  }
}

TEST(BuildCodeLengths, MatchesExhaustiveOptimumOnSmallAlphabets) {
  std::mt19937_64 random(1);
  // Skewed weights (up to a Fibonacci-like growth) make the limit bind; flat ones do not.
  for (int trial = 0; trial < 300; ++trial) {
    // Sizes run from 2 to 7. As 3 divides 6, flat weights meet sizes 2 and 5, Fibonacci weights 3
    // and 6, and the skewed ones 4 and 7.
    const std::size_t n = 2 + trial % 6;
    std::vector<std::uint64_t> weights(n);
    for (std::size_t i = 0; i < n; ++i) {
      weights[i] = trial % 3 == 0 ? 1 + random() % 10 : 1 + (random() % 4) * (i + 1) * (i + 1) * i;
    }
    if (trial % 3 == 1) {
      weights[0] = weights[1] = 1;
      for (std::size_t i = 2; i < n; ++i) weights[i] = weights[i - 1] + weights[i - 2];
    }
    // The smallest limit that leaves room for n codes, such as 3 for n = 5. The loop goes on to n,
    // which cannot bind, since a Huffman tree of n leaves is at most n - 1 deep.
    int min_limit = 1;
    while ((std::size_t{1} << min_limit) < n) ++min_limit;
    for (int limit = min_limit; limit <= static_cast<int>(n); ++limit) {
      Counts counts = MakeCounts(weights);
      Lengths lengths = BuildCodeLengths(counts, limit);
      SCOPED_TRACE(::testing::Message() << "trial " << trial << " limit " << limit);
      EXPECT_LE(MaxLength(lengths), limit);
      EXPECT_EQ(KraftSum(lengths), std::uint64_t{1} << kMaxCodeLength);
      EXPECT_EQ(PayloadBits(counts, lengths), ExhaustiveOptimum(weights, limit));
    }
  }
}

TEST(BuildCodeLengths, EqualsUnlimitedHuffmanWhereTheLimitDoesNotBind) {
  std::mt19937_64 random(2);
  for (int trial = 0; trial < 200; ++trial) {
    Counts counts{};
    const int present = 2 + static_cast<int>(random() % 255);
    // Repeated picks add to the same count, so `present` is an upper bound on the distinct values.
    for (int i = 0; i < present; ++i) counts[random() % 256] += 1 + random() % 5000;
    Lengths unlimited = BuildCodeLengths(counts, 0);
    // Past this depth the limit does bind and the payloads may differ. The trials that remain take
    // the path where BuildCodeLengthsOf keeps the plain code.
    if (MaxLength(unlimited) > kMaxCodeLength) continue;
    Lengths limited = BuildCodeLengths(counts, kMaxCodeLength);
    EXPECT_EQ(PayloadBits(counts, limited), PayloadBits(counts, unlimited)) << trial;
    EXPECT_EQ(KraftSum(limited), std::uint64_t{1} << kMaxCodeLength);
  }
}

TEST(BuildCodeLengths, LimitsLongCodesAtACostAboveUnlimited) {
  // Fibonacci counts give a plain Huffman code as deep as the alphabet is long.
  std::vector<std::uint64_t> weights = {1, 1};
  while (weights.size() < 30) weights.push_back(weights[weights.size() - 1] + weights.back());
  // Replaces what the growth loop put after the two ones, leaving 1, 1, 2, 3, 5 and so on.
  for (std::size_t i = 2; i < weights.size(); ++i) weights[i] = weights[i - 1] + weights[i - 2];
  Counts counts = MakeCounts(weights);
  Lengths unlimited = BuildCodeLengths(counts, 0);
  Lengths limited = BuildCodeLengths(counts, kMaxCodeLength);
  // Each merge joins the running sum with the next leaf, so the tree is a chain: 30 leaves, depth
  // 29.
  EXPECT_EQ(MaxLength(unlimited), 29);
  EXPECT_EQ(MaxLength(limited), kMaxCodeLength);
  EXPECT_EQ(KraftSum(limited), std::uint64_t{1} << kMaxCodeLength);
  EXPECT_GT(PayloadBits(counts, limited), PayloadBits(counts, unlimited));
  // Every one of the 30 values still has a code, and the lightest ones have the longest.
  EXPECT_EQ(std::count_if(limited.begin(), limited.end(), [](int l) { return l != 0; }), 30);
  // Value 0 holds weights[0] = 1, and the tie with the other 1 is broken by value, so it is the
  // first leaf and gets the longest length.
  EXPECT_EQ(limited[0], kMaxCodeLength);
}

TEST(BuildCodeLengths, SmallAlphabets) {
  struct Case {
    std::vector<std::uint64_t> weights;
    std::vector<int> lengths;
    const char* why;
  };
  const Case cases[] = {
      {{}, {}, "nothing present: no codes"},
      {{0, 0}, {0, 0}, "zero counts are absent"},
      {{5}, {1}, "a single value still gets a one-bit code"},
      {{1, 1000}, {1, 1}, "two values: one bit each, whatever the counts"},
      {{1, 1, 2}, {2, 2, 1}, "the classic three"},
      {{0, 3, 0, 3}, {0, 1, 0, 1}, "absent values in between keep length 0"},
  };
  for (const Case& c : cases) {
    Counts counts{};
    for (std::size_t i = 0; i < c.weights.size(); ++i) counts[i] = c.weights[i];
    // Both the unlimited and the limited call must treat the degenerate alphabets alike.
    for (int limit : {0, kMaxCodeLength}) {
      Lengths lengths = BuildCodeLengths(counts, limit);
      for (std::size_t i = 0; i < c.lengths.size(); ++i) {
        EXPECT_EQ(lengths[i], c.lengths[i]) << c.why << " (value " << i << ")";
      }
      for (std::size_t i = c.lengths.size(); i < 256; ++i) EXPECT_EQ(lengths[i], 0) << c.why;
    }
  }
}

TEST(CountSymbols, CountsEveryByteOfAnyLength) {
  std::mt19937 random(3);
  // CountSymbols takes four bytes per step: 0, 1 and 3 never enter that loop, 4 leaves no rest, 5
  // leaves one byte and 1027 leaves three.
  for (std::size_t size : {0, 1, 3, 4, 5, 1027}) {
    std::vector<std::uint8_t> data(size);
    for (auto& b : data) b = static_cast<std::uint8_t>(random() % 5 == 0 ? 0xE0 : random());
    Counts expected{};
    for (std::uint8_t b : data) ++expected[b];
    EXPECT_EQ(CountSymbols(data), expected) << size;
  }
}

TEST(AssignCanonicalCodes, FollowsLengthThenValueOrder) {
  // Lengths (3, 3, 3, 3, 3, 2, 4, 4) for values A..H give the codes below.
  Lengths lengths{};
  const int given[8] = {3, 3, 3, 3, 3, 2, 4, 4};
  for (int i = 0; i < 8; ++i) lengths['A' + i] = static_cast<std::uint8_t>(given[i]);
  Codes codes = AssignCanonicalCodes(lengths);
  // F comes first although its value is higher than A's, because length is compared before value.
  const int expected[8] = {0b010, 0b011, 0b100, 0b101, 0b110, 0b00, 0b1110, 0b1111};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(codes['A' + i], expected[i]) << char('A' + i);
}

TEST(CanonicalDecoder, DecodesWhatTheCodesSay) {
  Lengths lengths{};
  const int given[8] = {3, 3, 3, 3, 3, 2, 4, 4};
  for (int i = 0; i < 8; ++i) lengths['A' + i] = static_cast<std::uint8_t>(given[i]);
  // "HAF" = 1111 010 00, padded.
  const std::uint8_t stream[] = {0b11110100, 0b00000000};
  BitReader reader(stream);
  CanonicalDecoder decoder;
  decoder.Build(lengths);
  // The 15-bit window is 31232, past the limits 8192 and 28672 of lengths 2 and 3, so the length
  // is 4. (31232 - 28672) >> 11 = 1, and offset 6 + 1 is the last value, H.
  EXPECT_EQ(decoder.Read(reader), 'H');
  EXPECT_EQ(decoder.Read(reader), 'A');
  EXPECT_EQ(decoder.Read(reader), 'F');
  // 4 + 3 + 2 bits: what Refill loads ahead and the padding do not count as consumed.
  EXPECT_EQ(reader.BitsConsumed(), 9u);
}

}  // namespace
}  // namespace huffman
