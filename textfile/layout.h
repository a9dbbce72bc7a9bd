// A calculator text file as the calculator file library reads it: the header, ended by the data
// marker; a reserved word; the variable data (frame.h); the checksum. Where the variable data
// starts, where it ends, and the checks that make a file whole.
#ifndef QUORVEL_TEXTFILE_LAYOUT_H_
#define QUORVEL_TEXTFILE_LAYOUT_H_

#include <cstddef>
#include <cstdint>
#include <optional>

#include "textfile/byte_order.h"
#include "textfile/frame.h"

namespace textfile {

inline constexpr std::uint8_t kMarkerFirst = 0xA5;
inline constexpr std::uint8_t kMarkerSecond = 0x5A;
inline constexpr std::size_t kFileSizeFieldLength = 4;  ///< just before the data marker
inline constexpr std::size_t kMarkerLength = 2;
inline constexpr std::size_t kReservedLength = 4;  ///< the word after the marker
inline constexpr std::size_t kSizeFieldLength = kSizeFieldBytes;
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

/// Where the file-size field of a header of `header_length` bytes (data marker included) is.
constexpr std::size_t FileSizeFieldAt(std::size_t header_length) {
  return header_length - kMarkerLength - kFileSizeFieldLength;
}

/// The sum modulo 65536 of `bytes`, each taken as 0 to 255.
std::uint16_t Checksum(Bytes bytes);

/// The variable data of a file whose layout was found.
inline Bytes VariableData(Bytes file, const TextLayout& layout) {
  return file.subspan(layout.data_begin, layout.data_end - layout.data_begin);
}

}  // namespace textfile

#endif  // QUORVEL_TEXTFILE_LAYOUT_H_
