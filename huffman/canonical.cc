/*
 * Turns code lengths into codes for writing and into search tables for reading. AssignCanonical
 * and CanonicalDecoder::Build both count the values per length and walk the lengths upward; they
 * must keep the same order, length first and value second, or the reader returns other values than
 * were written. Build has to run before Decode, which searches its tables.
 */
#include "huffman/canonical.h"

#include <cassert>

namespace huffman {

void AssignCanonical(std::span<const std::uint8_t> lengths, std::span<std::uint16_t> codes) {
  assert(codes.size() == lengths.size());
  std::array<std::uint32_t, kMaxCodeLength + 1> count{};
  for (std::uint8_t length : lengths) {
    if (length != 0) ++count[length];
  }
  std::array<std::uint32_t, kMaxCodeLength + 1> next{};
  std::uint32_t code = 0;
  for (int length = 1; length <= kMaxCodeLength; ++length) {
    // Lengths 3, 3, 3, 3, 3, 2, 4, 4 start length 2 at 0, length 3 at (0 + 1) << 1 = 2 and length
    // 4 at (2 + 5) << 1 = 14.
    code = (code + count[length - 1]) << 1;
    next[length] = code;
  }
  for (std::size_t s = 0; s < lengths.size(); ++s) {
    codes[s] = lengths[s] == 0 ? 0 : static_cast<std::uint16_t>(next[lengths[s]]++);
  }
}

Codes AssignCanonicalCodes(const Lengths& lengths) {
  Codes codes{};
  AssignCanonical(lengths, codes);
  return codes;
}

void CanonicalDecoder::Build(std::span<const std::uint8_t> lengths) {
  // Four partial counts: most lengths of a byte table are 0, and one counter would make every
  // increment wait for the previous one.
  std::array<std::array<std::uint32_t, kMaxCodeLength + 2>, 4> partial{};
  std::size_t v = 0;
  for (; v + 4 <= lengths.size(); v += 4) {
    ++partial[0][lengths[v]];
    ++partial[1][lengths[v + 1]];
    ++partial[2][lengths[v + 2]];
    ++partial[3][lengths[v + 3]];
  }
  for (; v < lengths.size(); ++v) ++partial[0][lengths[v]];
  std::array<std::uint32_t, kMaxCodeLength + 2> count{};
  for (int length = 1; length <= kMaxCodeLength; ++length) {
    count[length] =
        partial[0][length] + partial[1][length] + partial[2][length] + partial[3][length];
  }
  min_length_ = kMaxCodeLength;
  for (int length = kMaxCodeLength; length >= 1; --length) {
    if (count[length] != 0) min_length_ = length;
  }
  std::uint32_t code = 0;  // first code of the current length, left-justified to 15 bits
  std::uint16_t index = 0;
  for (int length = 1; length <= kMaxCodeLength; ++length) {
    base_[length] = code;
    offset_[length] = index;
    // A code of length l covers 2^(15 - l) of the 15-bit windows: one code of length 2 moves
    // `code` to 8192, five of length 3 to 28672, two of length 4 to 32768.
    code += count[length] << (kMaxCodeLength - length);
    index = static_cast<std::uint16_t>(index + count[length]);
    limit_[length] = code;
  }
  offset_[kMaxCodeLength + 1] = index;
  limit_[kMaxCodeLength] = ~std::uint32_t{0};  // the search ends at the longest length
  limit_[kMaxCodeLength + 1] = ~std::uint32_t{0};
  // The slots advance in a copy, since offset_ must keep the start of each length; rising s keeps
  // equal lengths in value order.
  std::array<std::uint16_t, kMaxCodeLength + 2> fill = offset_;
  for (std::size_t s = 0; s < lengths.size(); ++s) {
    if (lengths[s] != 0) symbols_[fill[lengths[s]]++] = static_cast<std::uint8_t>(s);
  }
}

}  // namespace huffman
