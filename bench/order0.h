// Order-0 measures of a byte string: the floors that any coder of single bytes is judged by.
#ifndef QUORVEL_BENCH_ORDER0_H_
#define QUORVEL_BENCH_ORDER0_H_

#include <array>
#include <cstdint>
#include <span>

namespace bench {

/// How often each byte value occurs.
using Counts = std::array<std::uint64_t, 256>;

/// Counts the byte values of `data`.
Counts Histogram(std::span<const std::uint8_t> data);

/// The order-0 entropy of the counts times their total: the fewest bits that any coder of
/// independent bytes with these frequencies can spend on average.
double EntropyBits(const Counts& counts);

/// The payload of an optimal Huffman code with no length limit: the sum over the symbols of
/// count times code length, table and framing left out. One distinct symbol costs one bit an
/// occurrence (a prefix code needs a bit to say anything); no symbols cost nothing.
std::uint64_t HuffmanPayloadBits(const Counts& counts);

/// Bits to whole bytes, rounded up.
constexpr std::uint64_t BitsToBytes(std::uint64_t bits) { return (bits + 7) / 8; }

}  // namespace bench

#endif  // QUORVEL_BENCH_ORDER0_H_
