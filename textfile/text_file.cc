/*
 * Builds a file front to back in a byte vector. StandardHeader leaves the file size zero, and
 * BuildUncompressedFile fills it in once everything is appended and the length is known.
 */
#include "textfile/text_file.h"

#include "textfile/layout.h"

namespace textfile {
namespace {

// Writes exactly `field` bytes: a short text is filled up with zeros and a longer one is cut
// without notice, so the offsets after it hold either way.
void AppendPadded(std::vector<std::uint8_t>& out, std::string_view text, std::size_t field) {
  for (std::size_t i = 0; i < field; ++i) {
    out.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
  }
}

}  // namespace

std::vector<std::uint8_t> StandardHeader(Model model, std::string_view folder,
                                         std::string_view name, std::string_view comment) {
  std::vector<std::uint8_t> header;
  header.reserve(kStandardDataOffset);
  AppendPadded(header, Signature(model), Signature(model).size());
  header.insert(header.end(), {0x01, 0x00});
  AppendPadded(header, folder, kNameField);
  AppendPadded(header, comment, kCommentField);
  AppendLittleEndian(header, 1, 2);  // one entry
  AppendLittleEndian(header, kStandardDataOffset, 4);
  AppendPadded(header, name, kNameField);
  header.insert(header.end(), {kTextType, 0x00, 0x00, 0x00});  // type, attribute, two unused
  // A placeholder that keeps the marker in its place, directly after the field.
  AppendLittleEndian(header, 0, kFileSizeFieldLength);
  header.insert(header.end(), {kMarkerFirst, kMarkerSecond});
  return header;
}

// `header` must end with the file-size field and the marker, because the field is located by
// counting back from the header's end.
std::vector<std::uint8_t> BuildUncompressedFile(Bytes header, Bytes variable_data) {
  std::vector<std::uint8_t> out;
  out.reserve(header.size() + kReservedLength + variable_data.size() + kChecksumLength);
  out.assign(header.begin(), header.end());
  out.insert(out.end(), kReservedLength, 0);
  out.insert(out.end(), variable_data.begin(), variable_data.end());
  // Covers the variable data only, so the header can still be patched below.
  AppendLittleEndian(out, Checksum(variable_data), kChecksumLength);
  // All four bytes of the file-size field, so that a file past 64 KB records its true length.
  PutLittleEndian(out.data() + FileSizeFieldAt(header.size()), out.size(), kFileSizeFieldLength);
  return out;
}

std::vector<std::uint8_t> BuildTextFile(Model model, std::string_view folder, std::string_view name,
                                        std::string_view comment, Bytes data) {
  return BuildUncompressedFile(StandardHeader(model, folder, name, comment), data);
}

}  // namespace textfile
