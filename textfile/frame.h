// The calculator's text variable, the data between a text file's header and its checksum, as
// the converter hands it to the compressor: the compressor's text methods code only its body and
// keep the rest in their header.
//
//   2 bytes   size field, big-endian: the number of bytes after it
//   2 bytes   cursor position, big-endian
//   ...       the body: the text's lines
//   1 byte    0x00, the end of the body
//   1 byte    0xE0, the end tag of the variable
#ifndef QUORVEL_TEXTFILE_FRAME_H_
#define QUORVEL_TEXTFILE_FRAME_H_

#include <cstddef>
#include <cstdint>
#include <span>

#include "textfile/byte_order.h"

namespace textfile {

/// The byte that ends a text variable's data.
inline constexpr std::uint8_t kEndTag = 0xE0;
/// The byte before the end tag, which ends the text's body.
inline constexpr std::uint8_t kBodyEnd = 0x00;
/// Bytes before the body: the size field and the cursor.
inline constexpr std::size_t kFrameHead = 4;
/// Bytes after the body: kBodyEnd and kEndTag.
inline constexpr std::size_t kFrameTail = 2;
/// The size field counts the bytes after it: the cursor, the body and the tail.
inline constexpr std::size_t kSizeFieldBytes = 2;
/// The smallest size field: an empty body.
inline constexpr std::size_t kMinSizeField = kFrameHead - kSizeFieldBytes + kFrameTail;
/// The largest variable data: the size field and the most that its 16 bits count.
inline constexpr std::size_t kMaxDataSize = 0xFFFF + kSizeFieldBytes;

/// The two numbers of the frame around a body.
struct TextFrame {
  std::uint16_t size_field = 0;
  std::uint16_t cursor = 0;

  /// Bytes of the body that this frame holds.
  std::size_t BodySize() const { return size_field - kMinSizeField; }
  /// Bytes of the whole variable data: the size field and what it counts.
  std::size_t DataSize() const { return std::size_t{size_field} + kSizeFieldBytes; }
};

/// True when `data` is a whole text variable's data: its size field matches its length and it
/// ends with kBodyEnd, kEndTag. Fills *frame.
inline bool FindTextFrame(std::span<const std::uint8_t> data, TextFrame* frame) {
  const std::size_t n = data.size();
  if (n < kFrameHead + kFrameTail || n > kMaxDataSize) return false;
  const std::size_t size_field = ReadBigEndian16(data, 0);
  if (size_field + kSizeFieldBytes != n || data[n - 2] != kBodyEnd || data[n - 1] != kEndTag) {
    return false;
  }
  frame->size_field = static_cast<std::uint16_t>(size_field);
  frame->cursor = ReadBigEndian16(data, 2);
  return true;
}

/// The body of `data`. @pre FindTextFrame(data) is true.
inline std::span<const std::uint8_t> BodyOf(std::span<const std::uint8_t> data) {
  return data.subspan(kFrameHead, data.size() - kFrameHead - kFrameTail);
}

/// Writes the frame's head (size field, cursor) to out[0..kFrameHead).
inline void WriteHead(const TextFrame& frame, std::uint8_t* out) {
  PutBigEndian16(out, frame.size_field);
  PutBigEndian16(out + kSizeFieldBytes, frame.cursor);
}

/// Writes the frame's head to out[0..kFrameHead) and its tail after a body of
/// frame.BodySize() bytes at out + kFrameHead.
inline void WriteFrame(const TextFrame& frame, std::uint8_t* out) {
  WriteHead(frame, out);
  out[frame.DataSize() - 2] = kBodyEnd;
  out[frame.DataSize() - 1] = kEndTag;
}

}  // namespace textfile

#endif  // QUORVEL_TEXTFILE_FRAME_H_
