// Histogram and code lengths: the first two stages of the compressor.
#ifndef QUORVEL_HUFFMAN_CODE_LENGTHS_H_
#define QUORVEL_HUFFMAN_CODE_LENGTHS_H_

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace huffman {

/// Occurrences of each byte value.
using Counts = std::array<std::uint64_t, 256>;
/// Code length of each byte value in bits; 0 = the value does not occur (has no code).
using Lengths = std::array<std::uint8_t, 256>;

/// The longest code the format allows.
inline constexpr int kMaxCodeLength = 15;

/// Counts the occurrences of each byte value in `data`.
Counts CountSymbols(std::span<const std::uint8_t> data);

/// Code lengths of a Huffman code for `counts` that minimise the payload
/// sum(counts[s] * lengths[s]) among all prefix codes whose lengths are at most `max_bits`
/// (package-merge). `max_bits` == 0 means no limit (plain Huffman). Values with a zero count get
/// length 0. A single value present gets length 1; none present gives all zeros. With two
/// values or more the code is complete (the Kraft sum is exactly 1).
/// @pre max_bits == 0, or 2^max_bits >= the number of values present (8 always suffices).
Lengths BuildCodeLengths(const Counts& counts, int max_bits);

/// BuildCodeLengths over an alphabet of any size: counts and lengths indexed by symbol.
std::vector<std::uint8_t> BuildCodeLengthsOf(std::span<const std::uint64_t> counts, int max_bits);

/// sum(counts[s] * lengths[s]): the payload of a code, in bits.
std::uint64_t PayloadBits(const Counts& counts, const Lengths& lengths);

/// Kraft sum of `lengths` (lengths 1..kMaxCodeLength, 0 ignored) in units of 2^-kMaxCodeLength:
/// 2^kMaxCodeLength for a complete code. Lengths above kMaxCodeLength are out of range and make
/// the result larger than any valid code's.
std::uint64_t KraftSum(std::span<const std::uint8_t> lengths);

}  // namespace huffman

#endif  // QUORVEL_HUFFMAN_CODE_LENGTHS_H_
