// The two byte orders of a calculator text file: its header and checksum are little-endian
// (low byte first), the variable's own fields big-endian, as the 68000 keeps them.
#ifndef QUORVEL_TEXTFILE_BYTE_ORDER_H_
#define QUORVEL_TEXTFILE_BYTE_ORDER_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace textfile {

using Bytes = std::span<const std::uint8_t>;

/// The little-endian value of `length` (at most 4) bytes at `at`.
inline std::uint32_t ReadLittleEndian(Bytes bytes, std::size_t at, std::size_t length) {
  std::uint32_t value = 0;
  for (std::size_t i = length; i-- > 0;) value = value << 8 | bytes[at + i];
  return value;
}

/// The big-endian 16-bit value at `at`.
inline std::uint16_t ReadBigEndian16(Bytes bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

/// Writes the low `length` bytes of `value` to out[0..length), low byte first.
inline void PutLittleEndian(std::uint8_t* out, std::uint64_t value, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

/// Writes `value` to out[0..2), high byte first.
inline void PutBigEndian16(std::uint8_t* out, std::uint16_t value) {
  out[0] = static_cast<std::uint8_t>(value >> 8);
  out[1] = static_cast<std::uint8_t>(value);
}

/// Appends the low `length` bytes of `value`, low byte first.
inline void AppendLittleEndian(std::vector<std::uint8_t>& out, std::uint64_t value,
                               std::size_t length) {
  out.resize(out.size() + length);
  PutLittleEndian(out.data() + out.size() - length, value, length);
}

/// Appends the low 16 bits of `value`, high byte first.
inline void AppendBigEndian16(std::vector<std::uint8_t>& out, std::uint64_t value) {
  out.resize(out.size() + 2);
  PutBigEndian16(out.data() + out.size() - 2, static_cast<std::uint16_t>(value));
}

}  // namespace textfile

#endif  // QUORVEL_TEXTFILE_BYTE_ORDER_H_
