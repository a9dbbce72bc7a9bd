/*
 * Lays out the file front to back by appending to one vector. Nothing is patched afterwards, so
 * the total length is computed before the first byte, and the order of the appends is the file
 * format itself.
 */
#include "mktext/text_file.h"

#include "convert/layout.h"

namespace mktext {
namespace {

constexpr std::string_view kSignature = "**TI92**";
constexpr std::uint8_t kTextType = 0x0B;
constexpr std::size_t kHeaderLength = 0x52;  // through the data marker
constexpr std::size_t kNameField = 8;
constexpr std::size_t kCommentField = 40;

void PutLittleEndian(std::vector<std::uint8_t>* out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A text as long as the field fills it with no closing zero, and a longer one is cut.
void PutPadded(std::vector<std::uint8_t>* out, std::string_view text, std::size_t field) {
  for (std::size_t i = 0; i < field; ++i) {
    out->push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
  }
}

}  // namespace

std::vector<std::uint8_t> BuildTextFile(std::string_view folder, std::string_view name,
                                        std::span<const std::uint8_t> data) {
  // The last 2 are the checksum. For the text "new" the data is 10 bytes, so the file has 82 + 4 +
  // 10 + 2 = 98.
  const std::size_t length = kHeaderLength + convert::kReservedLength + data.size() + 2;
  std::vector<std::uint8_t> file;
  file.reserve(length);
  PutPadded(&file, kSignature, kSignature.size());
  file.insert(file.end(), {0x01, 0x00});
  PutPadded(&file, folder, kNameField);
  PutPadded(&file, kComment, kCommentField);
  PutLittleEndian(&file, 1, 2);  // one entry
  PutLittleEndian(&file, kHeaderLength, 4);
  PutPadded(&file, name, kNameField);
  file.insert(file.end(), {kTextType, 0x00, 0x00, 0x00});  // type, attribute, two unused bytes
  PutLittleEndian(&file, static_cast<std::uint32_t>(length), convert::kFileSizeFieldLength);
  file.insert(file.end(), {convert::kMarkerFirst, convert::kMarkerSecond});
  file.insert(file.end(), convert::kReservedLength, 0x00);
  file.insert(file.end(), data.begin(), data.end());
  // The sum covers the data with its size field, but not the zero bytes written before it.
  PutLittleEndian(&file, convert::Checksum(data), 2);
  return file;
}

}  // namespace mktext
