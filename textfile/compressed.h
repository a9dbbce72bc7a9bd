// The compressed form of a text variable, as quorvel writes it and unquorvel reads it: the size
// field, the original's size field, the compressor output, 00 and the end tag, in the file that
// held the text, under its header.
#ifndef QUORVEL_TEXTFILE_COMPRESSED_H_
#define QUORVEL_TEXTFILE_COMPRESSED_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "textfile/layout.h"

namespace textfile {

/// The largest compressor output whose size field (output + 4) still fits 16 bits.
inline constexpr std::size_t kMaxCompressedLength = 0xFFFF - 4;
/// Bytes the compressed form adds to the header and the compressor output: reserved word,
/// size field, original-size field, terminator, end tag, checksum.
inline constexpr std::size_t kCompressedOverhead = 12;
/// Where the compressor output starts, counted from the size field: the size field and the
/// original-size field come first.
inline constexpr std::size_t kPayloadOffset = kSizeFieldLength + 2;

/// The variable data of the compressed form: the size field (output + 4, big-endian), the
/// original size field as read, the compressor output, 00 and the end tag.
std::vector<std::uint8_t> CompressedVariableData(std::array<std::uint8_t, 2> original_size,
                                                 Bytes compressed);

/// The compressed file: `header` (data marker included) with its file-size field set to the
/// new file's length, the reserved word, CompressedVariableData, and its checksum
/// (little-endian). Its length is header + output + kCompressedOverhead. `compressed` is at
/// most kMaxCompressedLength bytes.
std::vector<std::uint8_t> BuildCompressedFile(Bytes header,
                                              std::array<std::uint8_t, 2> original_size,
                                              Bytes compressed);

/// What the compressed form's variable data holds.
struct CompressedParts {
  std::array<std::uint8_t, 2> original_size{};
  Bytes compressed;  ///< the compressor output
};

/// Reads the variable data (size field through end tag, as FindTextLayout found it) as the
/// compressed form: a size field that counts at least the original-size field, 00 and the end
/// tag, and the 00 before the end tag. False with the reason in *why otherwise. It does not
/// look at the compressor output.
bool SplitCompressedData(Bytes variable_data, CompressedParts* parts, std::string* why);

}  // namespace textfile

#endif  // QUORVEL_TEXTFILE_COMPRESSED_H_
