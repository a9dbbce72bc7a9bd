// The check value of every method that carries one (the grammars and the checked order-0 and
// stored methods): a Fletcher-16 sum of the decoded data, so that a damaged stream that still
// decodes to the right length is found out.
#ifndef QUORVEL_HUFFMAN_CHECK_H_
#define QUORVEL_HUFFMAN_CHECK_H_

#include <cstdint>
#include <span>

namespace huffman {

/// The check value's field in a stream: 16 bits, after the length fields.
inline constexpr int kCheckBits = 16;

/// Fletcher-16: s1 = sum of the bytes, s2 = sum of the successive s1, both modulo 255; the
/// value is s2 << 8 | s1. Bytes may be added in pieces.
class Check {
 public:
  void Add(std::span<const std::uint8_t> data) {
    // Four quarters of a block at once, each with sums of its own, joined in order: a quarter of
    // q bytes after the state (s1, s2) makes it (s1 + a, s2 + q s1 + b), where a is the sum of
    // its bytes and b the sum of its running sums. The four chains do not wait for each other.
    while (!data.empty()) {
      const std::size_t n = data.size() < 4096 ? data.size() : 4096;
      const std::size_t q = n / 4;
      // Named one by one: kept in an array, the sums would live in memory.
      std::uint32_t a0 = 0, a1 = 0, a2 = 0, a3 = 0, b0 = 0, b1 = 0, b2 = 0, b3 = 0;
      const std::uint8_t* p = data.data();
      for (std::size_t i = 0; i < q; ++i) {
        a0 += p[i];
        a1 += p[q + i];
        a2 += p[2 * q + i];
        a3 += p[3 * q + i];
        b0 += a0;
        b1 += a1;
        b2 += a2;
        b3 += a3;
      }
      const std::uint32_t a[4] = {a0, a1, a2, a3}, b[4] = {b0, b1, b2, b3};
      for (std::size_t k = 0; k < 4; ++k) {
        s2_ += q * s1_ + b[k];
        s1_ += a[k];
      }
      for (std::size_t i = 4 * q; i < n; ++i) {
        s1_ += data[i];
        s2_ += s1_;
      }
      s1_ %= 255;
      s2_ %= 255;
      data = data.subspan(n);
    }
  }
  void Add(std::uint8_t byte) {
    s1_ = (s1_ + byte) % 255;
    s2_ = (s2_ + s1_) % 255;
  }
  std::uint16_t Value() const { return static_cast<std::uint16_t>(s2_ << 8 | s1_); }

 private:
  std::uint64_t s1_ = 0;  // both below 255 between calls
  std::uint64_t s2_ = 0;
};

/// The check value of `data`.
inline std::uint16_t CheckOf(std::span<const std::uint8_t> data) {
  Check check;
  check.Add(data);
  return check.Value();
}

}  // namespace huffman

#endif  // QUORVEL_HUFFMAN_CHECK_H_
