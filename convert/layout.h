// The layout of a calculator text file (.92t) and the rules applied to it: where the file
// header ends, where the variable data ends, the checksum, and the compressed form.
#ifndef QUORVEL_CONVERT_LAYOUT_H_
#define QUORVEL_CONVERT_LAYOUT_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace convert {

using Bytes = std::span<const std::uint8_t>;

inline constexpr std::uint8_t kMarkerFirst = 0xA5;
inline constexpr std::uint8_t kMarkerSecond = 0x5A;
inline constexpr std::uint8_t kEndTag = 0xE0;
inline constexpr std::size_t kFileSizeFieldLength = 4;  ///< just before the data marker
inline constexpr std::size_t kMarkerLength = 2;
inline constexpr std::size_t kReservedLength = 4;  ///< the word after the marker
/// The largest compressor output whose size field (output + 4) still fits 16 bits.
inline constexpr std::size_t kMaxCompressedLength = 0xFFFF - 4;
/// Bytes the compressed form adds to the header and the compressor output: reserved word,
/// size field, original-size field, terminator, end tag, checksum.
inline constexpr std::size_t kCompressedOverhead = 12;

/// Marker scan from `from`: the position just after the first A5 5A pair. The byte after an
/// A5 is consumed with it, so A5 A5 5A is not a marker at its second A5.
std::optional<std::size_t> ScanForMarker(Bytes file, std::size_t from);

/// True when the size field at `size_field` counts exactly up to an end tag inside `file`.
bool SizeFieldPointsAtEndTag(Bytes file, std::size_t size_field);

/// The end tag of the variable data whose size field starts at `size_field`: the byte that the
/// size field points at when that is an end tag, otherwise the first end tag from the size
/// field on. None when there is no end tag.
std::optional<std::size_t> LocateEndTag(Bytes file, std::size_t size_field);

enum class LayoutError { kNone, kNoMarker, kMarkerTooEarly, kTruncated, kNoEndTag };

/// The reason, as the console states it.
const char* Describe(LayoutError error);

struct TextLayout {
  std::size_t header_end = 0;  ///< one past the data marker: the header's length
  std::size_t data_begin = 0;  ///< the size field
  std::size_t data_end = 0;    ///< one past the end tag
};

/// Finds the header and the variable data. The header ends at the first data marker after
/// which the variable data is consistent (its size field points at an end tag); when no marker
/// is, at the first marker, with the end tag located by LocateEndTag. A size field that counts
/// past the end of the file makes it kTruncated.
LayoutError FindTextLayout(Bytes file, TextLayout* layout);

/// The sum modulo 65536 of `bytes`, each taken as 0 to 255.
std::uint16_t Checksum(Bytes bytes);

/// The compressed file: `header` (data marker included) with its file-size field set to the
/// new file's length, the reserved word, the size field (output + 4, big-endian), the original
/// size field as read, the compressor output, 00, the end tag, and the checksum (little-endian)
/// of everything from the size field through the end tag. Its length is
/// header + output + kCompressedOverhead. `compressed` is at most kMaxCompressedLength bytes.
std::vector<std::uint8_t> BuildCompressedFile(Bytes header,
                                              std::array<std::uint8_t, 2> original_size,
                                              Bytes compressed);

/// Appends ".92t" unless the name is at least four characters long with a '.' fourth from the
/// end.
std::string CompleteName(std::string_view name);

/// The completed name without its last three characters, followed by "bak".
std::string BackupName(std::string_view completed);

}  // namespace convert

#endif  // QUORVEL_CONVERT_LAYOUT_H_
