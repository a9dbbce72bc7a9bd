// The compressed form of a text file, as quorvel writes it and unquorvel reads it: building it,
// recognising and decoding it, and rebuilding the uncompressed original from it.
#ifndef QUORVEL_CONVERT_COMPRESSED_H_
#define QUORVEL_CONVERT_COMPRESSED_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "convert/layout.h"

namespace convert {

/// The largest compressor output whose size field (output + 4) still fits 16 bits.
inline constexpr std::size_t kMaxCompressedLength = 0xFFFF - 4;
/// Bytes the compressed form adds to the header and the compressor output: reserved word,
/// size field, original-size field, terminator, end tag, checksum.
inline constexpr std::size_t kCompressedOverhead = 12;
/// Where the compressor output starts, counted from the size field: the size field and the
/// original-size field come first.
inline constexpr std::size_t kPayloadOffset = kSizeFieldLength + 2;

/// The compressed file: `header` (data marker included) with its file-size field set to the
/// new file's length, the reserved word, the size field (output + 4, big-endian), the original
/// size field as read, the compressor output, 00, the end tag, and the checksum (little-endian)
/// of everything from the size field through the end tag. Its length is
/// header + output + kCompressedOverhead. `compressed` is at most kMaxCompressedLength bytes.
std::vector<std::uint8_t> BuildCompressedFile(Bytes header,
                                              std::array<std::uint8_t, 2> original_size,
                                              Bytes compressed);

/// True when `output` starts as a stream of our own compressor does (its format byte), so that
/// it must decode to the text it was made from.
bool InOurFormat(Bytes output);

/// Checks that `file` (whose layout FindTextLayout found) is a compressed text as quorvel writes
/// it: the size field counting the original-size field, the compressed data, 00 and the end
/// tag; the compressed data in our format, decoding to variable data whose size field is the
/// original-size field and counts exactly the decoded bytes after it, and whose last byte is the
/// end tag. On success *variable_data holds the original variable data (size field through end
/// tag); otherwise *why says what did not match.
bool DecodeCompressedText(Bytes file, const TextLayout& layout,
                          std::vector<std::uint8_t>* variable_data, std::string* why);

/// The uncompressed file: `header` (data marker included) with its file-size field set to the
/// file's length, the reserved word, `variable_data`, and its checksum (little-endian).
std::vector<std::uint8_t> BuildUncompressedFile(Bytes header, Bytes variable_data);

}  // namespace convert

#endif  // QUORVEL_CONVERT_COMPRESSED_H_
