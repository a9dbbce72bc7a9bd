/*
 * Finds where a text file's variable data begins and ends, and accepts it only when the whole file
 * is consistent. The data offset comes from the standard header if that header holds up, otherwise
 * from the markers that a scan finds. Either way the same frame check decides, and it fills the
 * layout only on success, so a refused candidate leaves no trace there.
 */
#include "textfile/layout.h"

namespace textfile {
namespace {

// The data offset of a standard one-variable header, when the file has one.
std::optional<std::size_t> StandardDataOffset(Bytes file) {
  // This length also covers the two header fields read below, which end at 0x40.
  if (file.size() < kStandardDataOffset) return std::nullopt;
  if (ReadLittleEndian(file, kEntryCountAt, 2) != 1) return std::nullopt;
  const std::size_t offset = ReadLittleEndian(file, kDataOffsetAt, 4);
  // The lower bound keeps offset - 2 inside the file. An offset equal to the file's length passes
  // here and is refused later as truncated.
  if (offset < kStandardDataOffset || offset > file.size()) return std::nullopt;
  if (file[offset - 2] != kMarkerFirst || file[offset - 1] != kMarkerSecond) return std::nullopt;
  return offset;
}

// The checks of the variable data behind the marker that ends at `header_end`.
LayoutError CheckFrame(Bytes file, std::size_t header_end, TextLayout* layout) {
  // With fewer than 6 bytes, FileSizeFieldAt would wrap below zero.
  if (header_end < kFileSizeFieldLength + kMarkerLength) return LayoutError::kMarkerTooEarly;
  const std::size_t data_begin = header_end + kReservedLength;
  if (data_begin + kSizeFieldLength > file.size()) return LayoutError::kTruncated;
  // With header_end 8 and a size field of 7, the data runs from 12 to 21 and the file must be 23
  // bytes long.
  const std::size_t data_end = data_begin + kSizeFieldLength + ReadBigEndian16(file, data_begin);
  if (data_end + kChecksumLength > file.size()) return LayoutError::kTruncated;
  if (data_end + kChecksumLength < file.size()) return LayoutError::kTrailingBytes;
  // A size field of 0 leaves no room for an end tag, and data_end - 1 would be the field's own low
  // byte.
  if (data_end == data_begin + kSizeFieldLength || file[data_end - 1] != kEndTag) {
    return LayoutError::kNoEndTag;
  }
  // The checksum covers only the variable data, so the reserved word needs its own check.
  for (std::size_t i = header_end; i < data_begin; ++i) {
    if (file[i] != 0) return LayoutError::kReservedNotZero;
  }
  const Bytes data = file.subspan(data_begin, data_end - data_begin);
  if (ReadLittleEndian(file, data_end, kChecksumLength) != Checksum(data)) {
    return LayoutError::kBadChecksum;
  }
  if (ReadLittleEndian(file, FileSizeFieldAt(header_end), kFileSizeFieldLength) != file.size()) {
    return LayoutError::kBadFileSize;
  }
  *layout = {header_end, data_begin, data_end};
  return LayoutError::kNone;
}

}  // namespace

std::optional<std::size_t> ScanForMarker(Bytes file, std::size_t from) {
  std::size_t i = from;
  while (i < file.size()) {
    if (file[i] != kMarkerFirst) {
      ++i;
      continue;
    }
    // An A5 as the last byte has no partner to read.
    if (i + 1 >= file.size()) return std::nullopt;
    if (file[i + 1] == kMarkerSecond) return i + 2;
    i += 2;
  }
  return std::nullopt;
}

const char* Describe(LayoutError error) {
  switch (error) {
    case LayoutError::kNone:
      return "no error";
    case LayoutError::kNoMarker:
      return "no data marker (A5 5A), not a text file";
    case LayoutError::kMarkerTooEarly:
      return "data marker too close to the start, no room for the file size";
    case LayoutError::kTruncated:
      return "the file ends before the end of its text, it was cut short";
    case LayoutError::kTrailingBytes:
      return "bytes follow its checksum";
    case LayoutError::kNoEndTag:
      return "no end tag (E0) before its checksum";
    case LayoutError::kReservedNotZero:
      return "its reserved word is not zero";
    case LayoutError::kBadChecksum:
      return "its checksum does not match its text";
    case LayoutError::kBadFileSize:
      return "its file-size field does not hold its length";
  }
  return "unknown layout error";
}

// A standard offset is final: if its data fails, that error is returned and no other marker is
// tried.
LayoutError FindTextLayout(Bytes file, TextLayout* layout) {
  if (std::optional<std::size_t> offset = StandardDataOffset(file)) {
    return CheckFrame(file, *offset, layout);
  }
  // Another header: the first marker whose data passes every check, so that a marker in the
  // header (a file of 0x5AA5 bytes holds one in its file-size field) is passed over.
  std::optional<std::size_t> first = ScanForMarker(file, 0);
  if (!first) return LayoutError::kNoMarker;
  for (std::optional<std::size_t> m = ScanForMarker(file, *first); m; m = ScanForMarker(file, *m)) {
    if (CheckFrame(file, *m, layout) == LayoutError::kNone) return LayoutError::kNone;
  }
  return CheckFrame(file, *first, layout);
}

// The sum wraps at 16 bits: 300 bytes of 0xFF add up to 76,500 and give 10,964.
std::uint16_t Checksum(Bytes bytes) {
  std::uint16_t sum = 0;
  for (std::uint8_t b : bytes) sum = static_cast<std::uint16_t>(sum + b);
  return sum;
}

}  // namespace textfile
