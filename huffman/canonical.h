// Canonical codes: the codes follow from the lengths alone, so only lengths are stored.
#ifndef QUORVEL_HUFFMAN_CANONICAL_H_
#define QUORVEL_HUFFMAN_CANONICAL_H_

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>

#include "huffman/bit_io.h"
#include "huffman/code_lengths.h"

namespace huffman {

/// Codes of each byte value, as a number whose `lengths[s]` low bits are written most
/// significant first. Codes are given in order of (length, value): the first value of the
/// shortest length gets all zeros, and each next code is the previous one plus one, shifted
/// left when the length grows.
using Codes = std::array<std::uint16_t, 256>;

/// Assigns canonical codes to any alphabet (`codes` as long as `lengths`).
/// @pre every length is 0..kMaxCodeLength and KraftSum(lengths) <= 2^kMaxCodeLength.
void AssignCanonical(std::span<const std::uint8_t> lengths, std::span<std::uint16_t> codes);

/// AssignCanonical for byte values.
Codes AssignCanonicalCodes(const Lengths& lengths);

/// How many codes have each length, 1..kMaxCodeLength (entry 0 unused).
using LengthCounts = std::array<std::uint32_t, kMaxCodeLength + 1>;

/// Puts the symbols that have a length (the indices of `lengths` that are not 0) in canonical
/// order, by (length, index), at `symbols` (room for all of them), and counts each length.
/// Returns how many there are.
template <typename Symbol>
std::uint32_t SortCanonical(std::span<const std::uint8_t> lengths, Symbol* symbols,
                            LengthCounts* count) {
  // Four partial counts: most lengths of a byte table are 0, and one counter would make every
  // increment wait for the previous one.
  std::array<std::array<std::uint32_t, kMaxCodeLength + 1>, 4> partial{};
  std::size_t v = 0;
  for (; v + 4 <= lengths.size(); v += 4) {
    ++partial[0][lengths[v]];
    ++partial[1][lengths[v + 1]];
    ++partial[2][lengths[v + 2]];
    ++partial[3][lengths[v + 3]];
  }
  for (; v < lengths.size(); ++v) ++partial[0][lengths[v]];
  LengthCounts next{};
  std::uint32_t total = 0;
  (*count)[0] = 0;
  for (int length = 1; length <= kMaxCodeLength; ++length) {
    (*count)[length] =
        partial[0][length] + partial[1][length] + partial[2][length] + partial[3][length];
    next[length] = total;
    total += (*count)[length];
  }
  for (std::size_t s = 0; s < lengths.size(); ++s) {
    if (lengths[s] != 0) symbols[next[lengths[s]]++] = static_cast<Symbol>(s);
  }
  return total;
}

/// The search of a canonical code, one length at a time: the next kMaxCodeLength bits,
/// left-justified, compared with the first code past each length. Gives the index of the
/// symbol in canonical order; its tables are 3 x 16 words, whatever the alphabet.
class CanonicalSearch {
 public:
  /// @pre `count` forms a complete code (or a single code of length 1).
  void Build(const LengthCounts& count) {
    std::uint32_t code = 0;  // first code of the current length, left-justified to 15 bits
    std::uint32_t index = 0;
    for (int length = 1; length <= kMaxCodeLength; ++length) {
      base_[length] = code;
      offset_[length] = index;
      code += count[length] << (kMaxCodeLength - length);
      index += count[length];
      limit_[length] = code;
    }
    offset_[kMaxCodeLength + 1] = index;
    limit_[kMaxCodeLength] = ~std::uint32_t{0};  // the search ends at the longest length
    limit_[kMaxCodeLength + 1] = ~std::uint32_t{0};
  }

  /// The index of the next code, known to be `from` bits long at least.
  /// @pre reader.Refill() since the last 15 bits were consumed.
  std::uint32_t Find(BitReader& reader, int from) const {
    std::uint32_t bits = reader.Peek(kMaxCodeLength);
    int length = from;
    while (bits >= limit_[length]) ++length;
    reader.Skip(length);
    return offset_[length] + ((bits - base_[length]) >> (kMaxCodeLength - length));
  }

  /// Calls visit(index, length, code) for every code, in canonical order (increasing codes).
  template <typename Visit>
  void ForEachCode(Visit visit) const {
    for (int length = 1; length <= kMaxCodeLength; ++length) {
      std::uint32_t code = base_[length] >> (kMaxCodeLength - length);
      for (std::uint32_t i = offset_[length]; i < offset_[length + 1]; ++i)
        visit(i, length, code++);
    }
  }

  /// Fills a look-up table of the next `bits` bits: each code of at most `bits` bits has
  /// entry(index, length) in every place that its bits start; the places that start a longer
  /// code hold 0.
  template <typename Entry, typename MakeEntry>
  void FillFastTable(int bits, Entry* entries, MakeEntry entry) const {
    std::uint32_t filled = 0;
    ForEachCode([&](std::uint32_t index, int length, std::uint32_t code) {
      if (length > bits) return;
      const int shift = bits - length;
      FillRun(entries + (code << shift), 1u << shift, static_cast<Entry>(entry(index, length)));
      filled = (code + 1) << shift;
    });
    std::fill(entries + filled, entries + (std::size_t{1} << bits), Entry{0});
  }

 private:
  template <typename Entry>
  static void FillRun(Entry* first, std::uint32_t run, Entry entry) {
    if constexpr (sizeof(Entry) == 2) {
      if (run >= 4) {
        // Four entries a store: the runs of short codes are long, and a plain loop does one.
        const std::uint64_t four = entry * 0x0001000100010001ull;
        for (std::uint32_t k = 0; k < run; k += 4) std::memcpy(first + k, &four, 8);
        return;
      }
    }
    std::fill_n(first, run, entry);
  }

  // limit_[l]: first left-justified code past the codes of length l (2^15 and above once the
  // code is complete, which stops the search). base_[l]: first code of length l,
  // left-justified. offset_[l]: index in canonical order of the first symbol of length l.
  std::array<std::uint32_t, kMaxCodeLength + 2> limit_{};
  std::array<std::uint32_t, kMaxCodeLength + 2> base_{};
  std::array<std::uint32_t, kMaxCodeLength + 2> offset_{};
};

/// Decodes a canonical code of byte values with CanonicalSearch over the values in canonical
/// order; no allocation. This is the decoder of the format document, and ours for codes too
/// long for the fast table.
class CanonicalDecoder {
 public:
  /// Builds the tables. @pre `lengths` (at most 256) form a complete code:
  /// KraftSum(lengths) == 2^kMaxCodeLength.
  void Build(std::span<const std::uint8_t> lengths);

  /// Decodes one value. @pre reader.Refill() since the last 15 bits were consumed.
  int Decode(BitReader& reader) const { return symbols_[search_.Find(reader, min_length_)]; }

  /// Decodes one value with an explicit refill (header tokens, slow paths).
  int Read(BitReader& reader) const {
    reader.Refill();
    return Decode(reader);
  }

  int min_length() const { return min_length_; }
  const CanonicalSearch& search() const { return search_; }
  /// The value of index `index` in canonical order.
  int value(std::uint32_t index) const { return symbols_[index]; }

  /// Calls visit(value, length, code) for every code, in canonical order (increasing codes).
  template <typename Visit>
  void ForEachCode(Visit visit) const {
    search_.ForEachCode([&](std::uint32_t index, int length, std::uint32_t code) {
      visit(symbols_[index], length, code);
    });
  }

 private:
  CanonicalSearch search_;
  std::array<std::uint8_t, 256> symbols_{};
  int min_length_ = 1;
};

}  // namespace huffman

#endif  // QUORVEL_HUFFMAN_CANONICAL_H_
