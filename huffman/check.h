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
    // A block of n bytes adds n s1 and the bytes weighed n, n - 1, .. 1 to s2, and their sum to
    // s1: two independent sums that the compiler vectorises. With n <= 4096 the weighed sum
    // stays below 2^32 (4096 x 4097 / 2 x 255).
    while (!data.empty()) {
      const std::uint32_t n = static_cast<std::uint32_t>(data.size() < 4096 ? data.size() : 4096);
      // Four chains of each sum, so that the additions do not wait for each other.
      std::uint32_t sum[4] = {};
      std::uint32_t weighed[4] = {};
      std::uint32_t i = 0;
      for (; i + 4 <= n; i += 4) {
        for (std::uint32_t k = 0; k < 4; ++k) {
          sum[k] += data[i + k];
          weighed[k] += (n - i - k) * data[i + k];
        }
      }
      for (; i < n; ++i) {
        sum[0] += data[i];
        weighed[0] += (n - i) * data[i];
      }
      sum[0] += sum[1] + sum[2] + sum[3];
      weighed[0] += weighed[1] + weighed[2] + weighed[3];
      s2_ = (s2_ + n * s1_ + weighed[0]) % 255;
      s1_ = (s1_ + sum[0]) % 255;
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
