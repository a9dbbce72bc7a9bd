// The frame of a calculator text file (.92t) as the calculator file library reads it: where the
// variable data starts, where it ends, and the checks that make a file whole; and the names a
// text and its backup have.
#ifndef QUORVEL_CONVERT_LAYOUT_H_
#define QUORVEL_CONVERT_LAYOUT_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "huffman/text_frame.h"

namespace convert {

using Bytes = std::span<const std::uint8_t>;

inline constexpr std::uint8_t kMarkerFirst = 0xA5;
inline constexpr std::uint8_t kMarkerSecond = 0x5A;
/// The variable data's end tag and its size field are the text frame the compressor codes.
inline constexpr std::uint8_t kEndTag = huffman::kEndTag;
inline constexpr std::size_t kFileSizeFieldLength = 4;  ///< just before the data marker
inline constexpr std::size_t kMarkerLength = 2;
inline constexpr std::size_t kReservedLength = 4;  ///< the word after the marker
inline constexpr std::size_t kSizeFieldLength = huffman::kSizeFieldBytes;
inline constexpr std::size_t kChecksumLength = 2;

/// The standard header of a one-variable file: the number of entries (16 bits, little-endian)
/// at kEntryCountAt, the one entry's data offset (32 bits, little-endian) at kDataOffsetAt, and
/// the data at kStandardDataOffset, just after the file-size field and the data marker.
inline constexpr std::size_t kEntryCountAt = 0x3A;
inline constexpr std::size_t kDataOffsetAt = 0x3C;
inline constexpr std::size_t kStandardDataOffset = 0x52;

/// Marker scan from `from`: the position just after the first A5 5A pair. The byte after an
/// A5 is consumed with it, so A5 A5 5A is not a marker at its second A5.
std::optional<std::size_t> ScanForMarker(Bytes file, std::size_t from);

enum class LayoutError {
  kNone,
  kNoMarker,         ///< no data marker where the data must start
  kMarkerTooEarly,   ///< no room for the file-size field in front of the marker
  kTruncated,        ///< the size field counts past the end of the file
  kTrailingBytes,    ///< bytes after the checksum
  kNoEndTag,         ///< the byte before the checksum is not the end tag
  kReservedNotZero,  ///< the reserved word after the marker is not zero
  kBadChecksum,      ///< the stored checksum is not the sum of the variable data
  kBadFileSize,      ///< the file-size field does not hold the file's length
};

/// The reason, as the console states it.
const char* Describe(LayoutError error);

struct TextLayout {
  std::size_t header_end = 0;  ///< one past the data marker: the header's length
  std::size_t data_begin = 0;  ///< the size field
  std::size_t data_end = 0;    ///< one past the end tag; the checksum follows and ends the file
};

/// Reads the frame as the calculator file library does. The data starts at the data offset of
/// the standard header's one entry, when it points just past a data marker; only a header that
/// is not the standard one falls back to the first marker of the marker scan. The variable
/// data (size field through end tag) then runs to the checksum that ends the file, and is taken
/// only when the file is whole and consistent: reserved word zero, size field equal to the
/// data's length, end tag before the checksum, checksum right, file-size field equal to the
/// file's length. Anything else is refused with its own reason, so that every byte of an
/// accepted file is accounted for.
LayoutError FindTextLayout(Bytes file, TextLayout* layout);

/// Reads the big-endian 16-bit value at `at`.
std::uint16_t ReadBigEndian16(Bytes bytes, std::size_t at);

/// The sum modulo 65536 of `bytes`, each taken as 0 to 255.
std::uint16_t Checksum(Bytes bytes);

/// The variable data of a file whose layout was found.
inline Bytes VariableData(Bytes file, const TextLayout& layout) {
  return file.subspan(layout.data_begin, layout.data_end - layout.data_begin);
}

/// Appends ".92t" unless the name's last component is at least four characters long with a
/// '.' fourth from its end.
std::string CompleteName(std::string_view name);

/// The completed name with the last three characters of its last component replaced by "bak":
/// always in the same folder as the text.
std::string BackupName(std::string_view completed);

}  // namespace convert

#endif  // QUORVEL_CONVERT_LAYOUT_H_
