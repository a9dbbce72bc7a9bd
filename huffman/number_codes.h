// The number codes of the stream header: width-coded numbers and Exp-Golomb codes.
#ifndef QUORVEL_HUFFMAN_NUMBER_CODES_H_
#define QUORVEL_HUFFMAN_NUMBER_CODES_H_

#include <bit>
#include <cstdint>

#include "huffman/bit_io.h"

namespace huffman {

/// Bits of Number(width_bits) for `value`: its bit width w in `width_bits` bits, then its w - 1
/// bits below the leading one.
constexpr std::uint64_t NumberBits(std::uint64_t value, int width_bits) {
  int w = static_cast<int>(std::bit_width(value));
  return static_cast<std::uint64_t>(width_bits) + static_cast<std::uint64_t>(w > 0 ? w - 1 : 0);
}

inline void PutNumber(BitWriter& writer, std::uint64_t value, int width_bits) {
  int w = static_cast<int>(std::bit_width(value));
  writer.Put(static_cast<std::uint32_t>(w), width_bits);
  if (w > 1) {
    std::uint64_t rest = value & ((std::uint64_t{1} << (w - 1)) - 1);
    int bits = w - 1;
    if (bits > 32) {
      writer.Put(static_cast<std::uint32_t>(rest >> 32), bits - 32);
      bits = 32;
    }
    writer.Put(static_cast<std::uint32_t>(rest & 0xFFFFFFFFu), bits);
  }
}

/// Reads Number(width_bits); false when its width is above `max_width`.
inline bool ReadNumber(BitReader& reader, int width_bits, int max_width, std::uint64_t* value) {
  int w = static_cast<int>(reader.Read(width_bits));
  if (w > max_width) return false;
  if (w == 0) {
    *value = 0;
    return true;
  }
  std::uint64_t v = 1;
  int bits = w - 1;
  if (bits > 32) {
    v = (v << (bits - 32)) | reader.Read(bits - 32);
    bits = 32;
  }
  *value = (v << bits) | reader.Read(bits);
  return true;
}

/// Bits of the Exp-Golomb code of order `order` for g >= 0.
constexpr std::uint64_t ExpGolombBits(std::uint32_t g, int order) {
  int w = static_cast<int>(std::bit_width(g + (1u << order)));
  return static_cast<std::uint64_t>(2 * w - 1 - order);
}

/// Writes the Exp-Golomb code of order `order`: w - 1 - order zero bits, then g + 2^order in
/// its w bits. @pre g + 2^order < 2^31.
inline void PutExpGolomb(BitWriter& writer, std::uint32_t g, int order) {
  std::uint32_t v = g + (1u << order);
  int w = static_cast<int>(std::bit_width(v));
  writer.Put(0, w - 1 - order);
  writer.Put(v, w);
}

/// Reads an Exp-Golomb code of order `order`; false past `max_zeros` leading zeros.
/// @pre max_zeros < 32.
QUORVEL_ALWAYS_INLINE inline bool ReadExpGolomb(BitReader& reader, int order, int max_zeros,
                                                std::uint32_t* g) {
  reader.Refill();
  int zeros = std::countl_zero(reader.Peek(32));
  if (zeros > max_zeros) {
    reader.Skip(max_zeros + 1);  // as far as a reader bit by bit would have gone
    return false;
  }
  reader.Skip(zeros + 1);
  std::uint32_t v = (1u << (zeros + order)) | reader.Read(zeros + order);
  *g = v - (1u << order);
  return true;
}

/// Reads an Exp-Golomb code of order `order` (at most 3) from the bits already buffered when it
/// has at most 8 leading zeros (at most 20 bits); otherwise consumes nothing and returns false.
/// @pre at least 32 bits buffered since the last Refill().
QUORVEL_ALWAYS_INLINE inline bool ReadShortExpGolomb(BitReader& reader, int order,
                                                     std::uint32_t* g) {
  int zeros = std::countl_zero(reader.Peek(32));
  if (zeros > 8) return false;
  int bits = 2 * zeros + 1 + order;
  *g = reader.Peek(bits) - (1u << order);
  reader.Skip(bits);
  return true;
}

}  // namespace huffman

#endif  // QUORVEL_HUFFMAN_NUMBER_CODES_H_
