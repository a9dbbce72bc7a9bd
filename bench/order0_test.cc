/*
 * Checks the Huffman payload against sums worked by hand, then against the entropy: equal to it on
 * a flat alphabet, and less than one bit a symbol above it on a repeated line of text.
 */
#include "bench/order0.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace bench {
namespace {

// Gives the weights to byte values 0, 1, 2 and so on and leaves the rest at zero; there is room
// for 256.
Counts Make(std::initializer_list<std::uint64_t> weights) {
  Counts counts{};
  std::size_t symbol = 0;
  for (std::uint64_t w : weights) counts[symbol++] = w;
  return counts;
}

TEST(HuffmanPayloadBits, MatchesHandComputedCodes) {
  struct Case {
    Counts counts;
    std::uint64_t bits;
    const char* why;
  } cases[] = {
      {Make({}), 0, "nothing to code"},
      {Make({7}), 7, "one symbol still takes a bit an occurrence"},
      {Make({3, 5}), 8, "two symbols, one bit each"},
      {Make({1, 1, 2}), 6, "lengths 2, 2, 1"},
      {Make({45, 13, 12, 16, 9, 5}), 224, "the textbook six-symbol example"},
      {Make({1, 1, 2, 4, 8, 16, 32}), 1 * 6 + 1 * 6 + 2 * 5 + 4 * 4 + 8 * 3 + 16 * 2 + 32,
       "a skewed alphabet grows a deep chain"},
  };
  for (const Case& c : cases) EXPECT_EQ(HuffmanPayloadBits(c.counts), c.bits) << c.why;
}

TEST(HuffmanPayloadBits, EveryByteOnceIsEightBitsEach) {
  Counts counts;
  counts.fill(1);
  EXPECT_EQ(HuffmanPayloadBits(counts), 256u * 8);
  EXPECT_DOUBLE_EQ(EntropyBits(counts), 256.0 * 8);
}

TEST(HuffmanPayloadBits, NeverBelowTheEntropyNorAboveItPlusOneBitASymbol) {
  std::vector<std::uint8_t> text;
  const char kLine[] = "Le paquet est d\xE9paquet\xE9 mais n'est pas configur\xE9.\r";
  // The - 1 leaves out the literal's closing NUL, which would count as one more symbol.
  for (int i = 0; i < 20; ++i) text.insert(text.end(), kLine, kLine + sizeof kLine - 1);
  Counts counts = Histogram(text);
  double entropy = EntropyBits(counts);
  std::uint64_t payload = HuffmanPayloadBits(counts);
  EXPECT_GE(static_cast<double>(payload), entropy);
  // Strict only because the line has several distinct bytes: with one, the entropy is 0 and the
  // payload equals the size.
  EXPECT_LT(static_cast<double>(payload), entropy + static_cast<double>(text.size()));
}

}  // namespace
}  // namespace bench
