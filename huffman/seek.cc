/*
 * Chooses the seek points of a text body, writes and reads their table, and checks them against a
 * decoding. For writing, the places come from the starts of the codes, then one walk over the body
 * fills in each point's line and check value. The reader tests only ranges and order; whether a
 * point is true comes out later, when SeekPointCheck compares it with what the decoder has seen.
 * The table leaves out the width of the places, which both sides work out from the body's size.
 */
#include "huffman/seek.h"

#include <algorithm>
#include <bit>

#include "huffman/check.h"

namespace huffman {
namespace {

constexpr std::uint8_t kLineEnd = 0x0D;

// Widths of a point's fields for a body of `body` bytes: its place, its bit offset, its line.
struct Widths {
  int at = 0;
  int bit = 0;
  int line = 0;
  // The 1 is the line_start flag.
  int Entry() const { return at + bit + line + 1 + kCheckBits; }
};

// The points must not be empty. Bit offsets and lines do not fall from one point to the next, so
// the last point has the widest of each. A body of 5000 bytes gives a place 13 bits, as the
// largest offset is 4999.
Widths WidthsOf(const SeekPoints& points, std::uint64_t body) {
  Widths w;
  w.at = static_cast<int>(std::bit_width(body - 1));
  // At least 1, as ReadSeekPoints refuses a bit width of 0.
  w.bit = std::max(1, static_cast<int>(std::bit_width(points.back().bit)));
  w.line = static_cast<int>(std::bit_width(points.back().line));
  return w;
}

// The frame's head, then the body's bytes before each point, in the check sums.
template <typename Points, typename Each>
void WalkPrefixes(Points& points, const textfile::TextFrame& frame,
                  std::span<const std::uint8_t> body, Each each) {
  std::uint8_t head[textfile::kFrameHead];
  textfile::WriteHead(frame, head);
  Check check;
  check.Add(head);
  std::uint32_t lines = 0;
  std::uint32_t from = 0;
  for (auto& p : points) {
    // Takes just the bytes since the last point, so the walk is a single pass. The places must
    // rise, or p.at - from would wrap.
    std::span<const std::uint8_t> piece = body.subspan(from, p.at - from);
    check.Add(piece);
    lines += static_cast<std::uint32_t>(std::count(piece.begin(), piece.end(), kLineEnd));
    from = p.at;
    each(p, lines, check.Value());
  }
}

}  // namespace

SeekPoints ChooseSeekPoints(const textfile::TextFrame& frame, std::span<const std::uint8_t> body,
                            std::span<const std::uint32_t> starts,
                            std::span<const std::uint32_t> bits) {
  SeekPoints points;
  std::uint32_t goal = kSeekSpacing;
  for (std::size_t k = 0; k < starts.size() && points.size() < kMaxSeekPoints; ++k) {
    const std::uint32_t at = starts[k];
    if (at < goal || at >= body.size()) continue;
    // With codes at 3070 and 3080 the point is at 3080 and the goal moves to 6144. If the next
    // code starts at 9300, the goals 6144 and 9216 share that one point.
    points.push_back({at, bits[k], 0, body[at - 1] == kLineEnd, 0});
    while (goal <= at) goal += kSeekSpacing;
  }
  WalkPrefixes(points, frame, body, [](SeekPoint& p, std::uint32_t lines, std::uint16_t check) {
    p.line = lines;
    p.check = check;
  });
  return points;
}

SeekPoints Order0SeekPoints(const textfile::TextFrame& frame, std::span<const std::uint8_t> body,
                            const Lengths& lengths) {
  if (body.size() <= kSeekSpacing) return {};
  std::vector<std::uint32_t> starts(body.size());
  std::vector<std::uint32_t> bits(body.size());
  std::uint32_t bit = 0;
  for (std::uint32_t i = 0; i < body.size(); ++i) {
    starts[i] = i;
    bits[i] = bit;
    bit += lengths[body[i]];
  }
  return ChooseSeekPoints(frame, body, starts, bits);
}

std::uint64_t SeekBits(const SeekPoints& points, std::uint64_t body) {
  if (points.empty()) return 0;
  return kSeekCountBits + 2 * kSeekWidthBits +
         points.size() * static_cast<std::uint64_t>(WidthsOf(points, body).Entry());
}

void PutSeekPoints(BitWriter& writer, const SeekPoints& points, std::uint64_t body) {
  const Widths w = WidthsOf(points, body);
  // One less than the count, so that 256 points fit in 8 bits.
  writer.Put(static_cast<std::uint32_t>(points.size() - 1), kSeekCountBits);
  writer.Put(static_cast<std::uint32_t>(w.bit), kSeekWidthBits);
  writer.Put(static_cast<std::uint32_t>(w.line), kSeekWidthBits);
  for (const SeekPoint& p : points) {
    writer.Put(p.at, w.at);
    writer.Put(p.bit, w.bit);
    writer.Put(p.line, w.line);
    writer.Put(p.line_start ? 1 : 0, 1);
    writer.Put(p.check, kCheckBits);
  }
}

Error ReadSeekPoints(BitReader& reader, std::uint64_t body, SeekPoints* points) {
  points->clear();
  const std::uint32_t count = reader.Read(kSeekCountBits) + 1;
  Widths w;
  w.bit = static_cast<int>(reader.Read(kSeekWidthBits));
  w.line = static_cast<int>(reader.Read(kSeekWidthBits));
  if (reader.Overrun()) return Error::kTruncated;
  // A place lies above 0 and below `body`, so a body under 2 bytes can have none; this also keeps
  // body - 1 from wrapping.
  if (body < 2 || w.bit < 1 || w.bit > kMaxSeekBitWidth || w.line > kMaxSeekLineWidth) {
    return Error::kBadHeader;
  }
  w.at = static_cast<int>(std::bit_width(body - 1));
  // Tested for the whole table at once, so the loop needs no overrun test of its own.
  if (reader.BitsLeft() < std::uint64_t{count} * static_cast<std::uint64_t>(w.Entry())) {
    return Error::kTruncated;
  }
  points->resize(count);
  // All zeros, so the first point too must have a place and a bit offset above 0.
  SeekPoint last;
  for (SeekPoint& p : *points) {
    p.at = reader.Read(w.at);
    p.bit = reader.Read(w.bit);
    p.line = reader.Read(w.line);
    p.line_start = reader.Read(1) != 0;
    p.check = static_cast<std::uint16_t>(reader.Read(kCheckBits));
    // Each after the one before, in the body and in the payload; in the same line or a later one.
    if (p.at <= last.at || p.at >= body || p.bit <= last.bit || p.line < last.line) {
      return Error::kBadHeader;
    }
    last = p;
  }
  return Error::kOk;
}

SeekPointCheck::SeekPointCheck(std::span<const SeekPoint> points, const textfile::TextFrame& frame)
    : points_(points) {
  std::uint8_t head[textfile::kFrameHead];
  textfile::WriteHead(frame, head);
  sums_.Add(head);
}

Error SeekPointCheck::Reached(std::uint64_t bit, std::uint64_t lines) {
  // Moves on even when the point turns out wrong; a point must be left. kNoCode is too large for a
  // point's 32-bit offset, so it matches none.
  const SeekPoint& p = points_[index_++];
  const bool agree = done_ == p.at && bit == p.bit && lines == p.line &&
                     (last_ == kLineEnd) == p.line_start && sums_.Value() == p.check;
  return agree ? Error::kOk : Error::kBadCheck;
}

}  // namespace huffman
