/*
 * Finds the variable data inside a calculator text file, builds the compressed form of such a
 * file, and derives the names of a text and its backup. FindTextLayout tries each marker that
 * ScanForMarker yields until a size field leads to an end tag, and otherwise falls back to the
 * first marker. BuildCompressedFile writes the same frame, so its header must end with a marker
 * that has the file-size field in front of it.
 */
#include "convert/layout.h"

namespace convert {
namespace {

// The high byte comes first: 01 2C gives 300. Both bytes must lie inside the file, which callers
// check beforehand.
std::uint16_t ReadBigEndian16(Bytes file, std::size_t at) {
  return static_cast<std::uint16_t>(file[at] << 8 | file[at + 1]);
}

// Overwrites bytes that `out` must already hold. With a length of 4, 300 is written as 2C 01 00
// 00.
void PutLittleEndian(std::vector<std::uint8_t>& out, std::size_t at, std::uint64_t value,
                     std::size_t length) {
  for (std::size_t i = 0; i < length; ++i)
    out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

std::optional<std::size_t> ScanForMarker(Bytes file, std::size_t from) {
  std::size_t i = from;
  while (i < file.size()) {
    if (file[i] != kMarkerFirst) {
      ++i;
      continue;
    }
    // An A5 as the last byte has no partner, so no marker can follow.
    if (i + 1 >= file.size()) return std::nullopt;
    if (file[i + 1] == kMarkerSecond) return i + 2;
    // Skips the pair: in A5 A5 5A the scan goes from index 0 to the 5A at index 2 and finds
    // nothing.
    i += 2;
  }
  return std::nullopt;
}

bool SizeFieldPointsAtEndTag(Bytes file, std::size_t size_field) {
  if (size_field + 2 > file.size()) return false;
  // The size field counts the bytes after it through the end tag.
  std::size_t last = size_field + 1 + ReadBigEndian16(file, size_field);
  // With the size field at 12 and a count of 10, the end tag must be at 23. A count of zero is
  // refused, because `last` would then be the size field's own low byte.
  return last < file.size() && last > size_field + 1 && file[last] == kEndTag;
}

std::optional<std::size_t> LocateEndTag(Bytes file, std::size_t size_field) {
  if (SizeFieldPointsAtEndTag(file, size_field)) {
    return size_field + 1 + ReadBigEndian16(file, size_field);
  }
  // The count does not lead to an end tag, so the first E0 found from here on is taken instead.
  for (std::size_t i = size_field; i < file.size(); ++i) {
    if (file[i] == kEndTag) return i;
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
    case LayoutError::kNoEndTag:
      return "no end tag (E0) after the data marker";
  }
  return "unknown layout error";
}

LayoutError FindTextLayout(Bytes file, TextLayout* layout) {
  // The marker's end must be at 6 or later: four bytes for the file size and two for the marker
  // itself.
  const std::size_t kFieldRoom = kFileSizeFieldLength + kMarkerLength;
  std::optional<std::size_t> first = ScanForMarker(file, 0);
  if (!first) return LayoutError::kNoMarker;
  // A5 5A may also occur by chance in the header, so a marker counts here only if its size field
  // leads to an end tag. Each new scan resumes just past the previous marker.
  for (std::optional<std::size_t> marker = first; marker; marker = ScanForMarker(file, *marker)) {
    std::size_t size_field = *marker + kReservedLength;
    if (*marker >= kFieldRoom && SizeFieldPointsAtEndTag(file, size_field)) {
      layout->header_end = *marker;
      layout->data_begin = size_field;
      // Safe to dereference: the size field was just found to point at an end tag, so LocateEndTag
      // returns that position.
      layout->data_end = *LocateEndTag(file, size_field) + 1;
      return LayoutError::kNone;
    }
  }
  // No marker was consistent, so the first one decides which error is reported, or which layout is
  // used.
  if (*first < kFieldRoom) return LayoutError::kMarkerTooEarly;
  std::size_t size_field = *first + kReservedLength;
  if (size_field + 2 > file.size()) return LayoutError::kTruncated;
  // A size field that counts past the end of the file belongs to a file cut short: an end tag
  // found earlier would silently drop the rest of the text.
  if (size_field + 1 + ReadBigEndian16(file, size_field) >= file.size()) {
    return LayoutError::kTruncated;
  }
  // The count stays within the file but does not land on an end tag, so this call ends up
  // searching for one.
  std::optional<std::size_t> end_tag = LocateEndTag(file, size_field);
  if (!end_tag) return LayoutError::kNoEndTag;
  layout->header_end = *first;
  layout->data_begin = size_field;
  layout->data_end = *end_tag + 1;
  return LayoutError::kNone;
}

std::uint16_t Checksum(Bytes bytes) {
  std::uint16_t sum = 0;
  for (std::uint8_t b : bytes) sum = static_cast<std::uint16_t>(sum + b);
  return sum;
}

std::vector<std::uint8_t> BuildCompressedFile(Bytes header,
                                              std::array<std::uint8_t, 2> original_size,
                                              Bytes compressed) {
  std::vector<std::uint8_t> out(header.begin(), header.end());
  out.insert(out.end(), kReservedLength, 0);
  const std::size_t data_begin = out.size();
  // The count covers the two original-size bytes, the 00 and the end tag besides the compressed
  // data: 20 bytes give 24, stored as 00 18. Two bytes hold at most 65535, so the compressed data
  // may not exceed 65531.
  const std::size_t size_value = compressed.size() + 4;
  out.push_back(static_cast<std::uint8_t>(size_value >> 8));
  out.push_back(static_cast<std::uint8_t>(size_value));
  out.push_back(original_size[0]);
  out.push_back(original_size[1]);
  out.insert(out.end(), compressed.begin(), compressed.end());
  out.push_back(0x00);
  out.push_back(kEndTag);
  // Taken after the end tag is in place and before the checksum is appended, so it sums the size
  // field through the end tag.
  const std::uint16_t sum = Checksum(Bytes(out).subspan(data_begin));
  out.push_back(static_cast<std::uint8_t>(sum));
  out.push_back(static_cast<std::uint8_t>(sum >> 8));
  // The file-size field records the true length, all four bytes.
  const std::size_t field = header.size() - kMarkerLength - kFileSizeFieldLength;
  // Written last because out.size() must include the checksum. An 8-byte header and 20 compressed
  // bytes make 40 bytes in all.
  PutLittleEndian(out, field, out.size(), kFileSizeFieldLength);
  return out;
}

std::string CompleteName(std::string_view name) {
  std::string completed(name);
  // "notes" becomes "notes.92t" and "a.c" becomes "a.c.92t", while "a.txt" stays as it is: any
  // three characters after the dot will do.
  if (completed.size() < 4 || completed[completed.size() - 4] != '.') completed += ".92t";
  return completed;
}

std::string BackupName(std::string_view completed) {
  // "notes.92t" keeps "notes." and becomes "notes.bak"; a name shorter than three characters
  // becomes just "bak".
  std::string backup(completed.substr(0, completed.size() < 3 ? 0 : completed.size() - 3));
  return backup + "bak";
}

}  // namespace convert
