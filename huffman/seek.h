// Seek points of the text methods: places in a text's body, a few KB apart, where a viewer can
// start decoding without decoding what comes before (a jump into a long text). At each a code
// starts (a byte's, or a grammar's symbol in the sequence, never inside an expansion); the point
// holds what a viewer needs to go on from there: where that code is, the line the place is in
// and whether it starts it, and the check value of the data before it, so that damage after the
// place is still found. A stream has them when its format byte has kSeekFlag; the points follow the
// frame's fields, before the check value (docs/format.md).
#ifndef QUORVEL_HUFFMAN_SEEK_H_
#define QUORVEL_HUFFMAN_SEEK_H_

#include <cstdint>
#include <span>
#include <vector>

#include "huffman/bit_io.h"
#include "huffman/check.h"
#include "huffman/code_lengths.h"
#include "huffman/errors.h"
#include "textfile/frame.h"

namespace huffman {

/// The bit of the format byte that says a stream has seek points (a text method's only).
inline constexpr std::uint32_t kSeekFlag = 0x20;
/// The compressor puts a point at the first code at or after every multiple of this many bytes
/// of a body: a body of this size or less has none.
inline constexpr std::uint32_t kSeekSpacing = 3072;
inline constexpr std::uint32_t kMaxSeekPoints = 256;
/// Widths of the table's fields (docs/format.md).
inline constexpr int kSeekCountBits = 8;
inline constexpr int kSeekWidthBits = 5;
inline constexpr int kMaxSeekBitWidth = 20;
inline constexpr int kMaxSeekLineWidth = 16;

struct SeekPoint {
  std::uint32_t at = 0;     ///< offset in the body
  std::uint32_t bit = 0;    ///< of its code, from the payload's first code
  std::uint32_t line = 0;   ///< the line ends before it: its line's number from 0
  bool line_start = false;  ///< a line starts there
  std::uint16_t check = 0;  ///< the check value of the decoded data before it (check.h)
  bool operator==(const SeekPoint&) const = default;
};
using SeekPoints = std::vector<SeekPoint>;

/// The points of a body whose codes start at body offsets `starts` (increasing, the first 0),
/// the k-th at bit bits[k] of the payload.
SeekPoints ChooseSeekPoints(const textfile::TextFrame& frame, std::span<const std::uint8_t> body,
                            std::span<const std::uint32_t> starts,
                            std::span<const std::uint32_t> bits);
/// The same for an order-0 code of `lengths`, a code a byte.
SeekPoints Order0SeekPoints(const textfile::TextFrame& frame, std::span<const std::uint8_t> body,
                            const Lengths& lengths);

/// Bits of the table of `points` (none when there are none) for a body of `body` bytes.
std::uint64_t SeekBits(const SeekPoints& points, std::uint64_t body);
/// @pre points is not empty.
void PutSeekPoints(BitWriter& writer, const SeekPoints& points, std::uint64_t body);
/// Reads the table for a body of `body` bytes; kBadHeader when its fields are out of range or
/// its places out of order.
Error ReadSeekPoints(BitReader& reader, std::uint64_t body, SeekPoints* points);

/// Checks a text's seek points in order, as a decoder of its body reaches their places: each
/// point must say what the decoding says there. Every decoder of the body checks them through
/// this, the fast one as the one that decodes piece by piece; each finds where its codes start
/// and counts the line ends as it decodes, and adds the bytes it decodes to the sums here.
class SeekPointCheck {
 public:
  /// Given for the bit of a place where no code starts (one runs over it).
  static constexpr std::uint64_t kNoCode = ~std::uint64_t{0};
  /// next() once every point was reached.
  static constexpr std::uint64_t kNoPoint = ~std::uint64_t{0};

  /// The sums start with the frame's head. @pre `points` outlive this.
  SeekPointCheck(std::span<const SeekPoint> points, const textfile::TextFrame& frame);

  /// The body offset of the next point to reach, or kNoPoint.
  std::uint64_t next() const { return index_ < points_.size() ? points_[index_].at : kNoPoint; }
  /// Adds the next bytes of the body to the sums. @pre they do not pass next().
  void Add(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    sums_.Add(bytes);
    done_ += bytes.size();
    last_ = bytes.back();
  }
  /// Decoding is at next(), every byte before it added: a code starts at bit `bit` from the
  /// payload's first code (kNoCode if none starts there) and `lines` line ends came before it.
  /// kBadCheck unless the point says so, that a line starts there as the byte before says, and
  /// that the sums are its check value; then next() is the following point's.
  Error Reached(std::uint64_t bit, std::uint64_t lines);

  /// The sums of the frame's head and of the body's bytes added.
  const Check& sums() const { return sums_; }
  /// The body's bytes added.
  std::uint64_t done() const { return done_; }

 private:
  std::span<const SeekPoint> points_;
  std::size_t index_ = 0;
  std::uint64_t done_ = 0;
  std::uint8_t last_ = 0;  // the last byte added
  Check sums_;
};

}  // namespace huffman

#endif  // QUORVEL_HUFFMAN_SEEK_H_
