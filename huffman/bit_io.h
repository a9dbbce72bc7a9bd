// Bit streams, most significant bit first: the first bit of a stream is bit 7 of its first byte.
#ifndef QUORVEL_HUFFMAN_BIT_IO_H_
#define QUORVEL_HUFFMAN_BIT_IO_H_

#include <cassert>
#include <cstdint>
#include <cstring>
#include <span>

// Asks the compiler to inline a function or a lambda whatever its size, for the decoders' inner
// loops; a compiler that knows no such attribute only loses speed.
#if defined(__GNUC__) || defined(__clang__)
#define QUORVEL_ALWAYS_INLINE __attribute__((always_inline))
#else
#define QUORVEL_ALWAYS_INLINE
#endif

namespace huffman {

/// The whole bytes that `bits` bits take.
constexpr std::uint64_t WholeBytes(std::uint64_t bits) { return (bits + 7) / 8; }

/// Writes bits into a buffer that the caller sized beforehand: it stores only bits it was
/// given (whole words once 32 are pending), so the exact size of the stream suffices.
class BitWriter {
 public:
  explicit BitWriter(std::uint8_t* out) : out_(out) {}

  /// Appends the low `count` bits of `value` (count <= 32), most significant first.
  void Put(std::uint32_t value, int count) {
    assert(count >= 0 && count <= 32);
    assert(count == 32 || value >> count == 0);
    acc_ = (acc_ << count) | value;
    pending_ += count;
    if (pending_ >= 32) {
      pending_ -= 32;
      StoreBigEndian32(out_, static_cast<std::uint32_t>(acc_ >> pending_));
      out_ += 4;
    }
  }

  /// Writes out the pending bits, padded with zero bits to a whole byte. Returns one past the
  /// last byte written.
  std::uint8_t* Finish() {
    while (pending_ >= 8) {
      pending_ -= 8;
      *out_++ = static_cast<std::uint8_t>(acc_ >> pending_);
    }
    if (pending_ > 0) {
      *out_++ = static_cast<std::uint8_t>(acc_ << (8 - pending_));
      pending_ = 0;
    }
    return out_;
  }

 private:
  static void StoreBigEndian32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
  }

  std::uint8_t* out_;
  std::uint64_t acc_ = 0;
  int pending_ = 0;  // bits in the low end of acc_ not yet stored
};

/// Reads bits from a byte span. Never reads outside it: past its end it delivers zero bits and
/// remembers that it did, so a caller checks Overrun() once instead of on every read.
class BitReader {
 public:
  explicit BitReader(std::span<const std::uint8_t> data) : data_(data.data()), size_(data.size()) {}

  /// Makes at least 56 bits available to Peek (zero bits past the end of the data).
  QUORVEL_ALWAYS_INLINE void Refill() {
    if (size_ >= 8 && pos_ <= size_ - 8) {
      std::uint64_t word;
      std::memcpy(&word, data_ + pos_, 8);
      word = FromBigEndian(word);
      acc_ |= word >> count_;
      pos_ += static_cast<std::size_t>((63 - count_) >> 3);
      count_ |= 56;
      return;
    }
    while (count_ <= 56) {
      std::uint64_t byte = 0;
      if (pos_ < size_) byte = data_[pos_];
      ++pos_;
      acc_ |= byte << (56 - count_);
      count_ += 8;
    }
  }

  /// The next `count` bits (1..32) without consuming them. @pre Refill() since `count` bits
  /// were last consumed.
  std::uint32_t Peek(int count) const {
    assert(count >= 1 && count <= 32 && count <= count_);
    return static_cast<std::uint32_t>(acc_ >> (64 - count));
  }
  void Skip(int count) {
    assert(count <= count_);
    acc_ <<= count;
    count_ -= count;
  }
  /// Reads `count` bits (0..32).
  QUORVEL_ALWAYS_INLINE std::uint32_t Read(int count) {
    if (count == 0) return 0;
    if (count_ < count) Refill();
    std::uint32_t v = Peek(count);
    Skip(count);
    return v;
  }

  /// A reader of `data` that has consumed its first `bit` bits. @pre bit <= 8 * data.size().
  static BitReader At(std::span<const std::uint8_t> data, std::uint64_t bit) {
    BitReader reader(data);
    reader.pos_ = static_cast<std::size_t>(bit / 8);
    reader.Read(static_cast<int>(bit % 8));
    return reader;
  }

  /// A reader of the same data that has consumed its first `bit` bits. @pre bit <= BitsConsumed().
  BitReader Back(std::uint64_t bit) const { return At({data_, size_}, bit); }

  /// True when more bits were consumed than the data holds.
  bool Overrun() const { return BitsConsumed() > 8 * static_cast<std::uint64_t>(size_); }
  /// Bits consumed so far, counting zero bits delivered past the end.
  std::uint64_t BitsConsumed() const { return 8 * static_cast<std::uint64_t>(pos_) - count_; }
  /// Bits of the data not yet consumed (0 after an overrun).
  std::uint64_t BitsLeft() const {
    std::uint64_t total = 8 * static_cast<std::uint64_t>(size_);
    return BitsConsumed() >= total ? 0 : total - BitsConsumed();
  }
  /// True when at least 8 bytes of real data lie beyond what is buffered (the fast refill).
  bool Fast() const { return size_ >= 8 && pos_ <= size_ - 8; }

 private:
  static std::uint64_t FromBigEndian(std::uint64_t v) {
    const auto* b = reinterpret_cast<const std::uint8_t*>(&v);
    return (std::uint64_t{b[0]} << 56) | (std::uint64_t{b[1]} << 48) | (std::uint64_t{b[2]} << 40) |
           (std::uint64_t{b[3]} << 32) | (std::uint64_t{b[4]} << 24) | (std::uint64_t{b[5]} << 16) |
           (std::uint64_t{b[6]} << 8) | std::uint64_t{b[7]};
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;    // next byte to load (counting zero bytes delivered past the end)
  std::uint64_t acc_ = 0;  // buffered bits, left-aligned
  int count_ = 0;          // number of buffered bits
};

}  // namespace huffman

#endif  // QUORVEL_HUFFMAN_BIT_IO_H_
