// The check value of the grammar methods: a Fletcher-16 sum of the decoded data, so that a
// damaged stream that still decodes to the right length is found out.
#ifndef QUORVEL_HUFFMAN_CHECK_H_
#define QUORVEL_HUFFMAN_CHECK_H_

#include <cstdint>
#include <span>

namespace huffman {

/// Fletcher-16: s1 = sum of the bytes, s2 = sum of the successive s1, both modulo 255; the
/// value is s2 << 8 | s1. Bytes may be added in pieces.
class Check {
 public:
  void Add(std::span<const std::uint8_t> data) {
    // Reduced every 4096 bytes: s2 stays below 2^32 (255 + 4096 * (254 + 4096 * 255)).
    while (!data.empty()) {
      std::size_t n = data.size() < 4096 ? data.size() : 4096;
      for (std::size_t i = 0; i < n; ++i) {
        s1_ += data[i];
        s2_ += s1_;
      }
      s1_ %= 255;
      s2_ %= 255;
      data = data.subspan(n);
    }
  }
  void Add(std::uint8_t byte) { Add(std::span<const std::uint8_t>(&byte, 1)); }
  std::uint16_t Value() const { return static_cast<std::uint16_t>((s2_ % 255) << 8 | (s1_ % 255)); }

 private:
  std::uint32_t s1_ = 0;
  std::uint32_t s2_ = 0;
};

/// The check value of `data`.
inline std::uint16_t CheckOf(std::span<const std::uint8_t> data) {
  Check check;
  check.Add(data);
  return check.Value();
}

}  // namespace huffman

#endif  // QUORVEL_HUFFMAN_CHECK_H_
