/*
 * Builds and takes apart the frame around a compressed text. Both builders copy the header, add
 * the reserved word and the variable data, and leave the checksum and the file-size field to one
 * shared helper, which must run last because both values depend on what was written before.
 * Decoding goes the other way: it checks the frame, decompresses the payload, then compares the
 * result with the size recorded beside it.
 */
#include "convert/compressed.h"

#include "huffman/format.h"
#include "huffman/huffman.h"

namespace convert {
namespace {

// The longest variable data a text holds: its 16-bit size field plus the field itself.
constexpr std::size_t kMaxVariableData = 0xFFFF + kSizeFieldLength;

// Overwrites bytes already in `out`, which must hold at least `at + length` of them; 23 over four
// bytes becomes 17 00 00 00 in hexadecimal.
void PutLittleEndian(std::vector<std::uint8_t>& out, std::size_t at, std::uint64_t value,
                     std::size_t length) {
  for (std::size_t i = 0; i < length; ++i)
    out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Closes a file whose header and variable data are in `out`: the checksum of the variable data
// that starts at `data_begin`, and the file-size field, all four bytes, set to the length.
void Finish(std::vector<std::uint8_t>& out, std::size_t header_length, std::size_t data_begin) {
  const std::uint16_t sum = Checksum(Bytes(out).subspan(data_begin));
  out.push_back(static_cast<std::uint8_t>(sum));
  out.push_back(static_cast<std::uint8_t>(sum >> 8));
  // Done after the checksum bytes are appended so that out.size() counts them. The field lies in
  // the header, outside the summed range, so the sum stays right.
  PutLittleEndian(out, header_length - kMarkerLength - kFileSizeFieldLength, out.size(),
                  kFileSizeFieldLength);
}

}  // namespace

std::vector<std::uint8_t> BuildCompressedFile(Bytes header,
                                              std::array<std::uint8_t, 2> original_size,
                                              Bytes compressed) {
  std::vector<std::uint8_t> out(header.begin(), header.end());
  out.insert(out.end(), kReservedLength, 0);
  const std::size_t data_begin = out.size();
  // The 4 counts the original-size field, the terminator and the end tag: 3 bytes of output give
  // 7.
  const std::size_t size_value = compressed.size() + 4;
  out.push_back(static_cast<std::uint8_t>(size_value >> 8));
  out.push_back(static_cast<std::uint8_t>(size_value));
  out.push_back(original_size[0]);
  out.push_back(original_size[1]);
  out.insert(out.end(), compressed.begin(), compressed.end());
  out.push_back(huffman::kBodyEnd);
  out.push_back(kEndTag);
  Finish(out, header.size(), data_begin);
  return out;
}

bool InOurFormat(Bytes output) { return !output.empty() && huffman::IsFormatByte(output[0]); }

bool DecodeCompressedText(Bytes file, const TextLayout& layout,
                          std::vector<std::uint8_t>* variable_data, std::string* why) {
  variable_data->clear();
  const std::size_t begin = layout.data_begin;
  const std::size_t size = ReadBigEndian16(file, begin);
  // Below 4, the payload length `size - 4` further down would wrap around to a huge unsigned
  // value.
  if (size < 4) return *why = "its size field does not fit a compressed text", false;
  if (file[layout.data_end - 2] != huffman::kBodyEnd)
    return *why = "no terminator before the end tag", false;
  Bytes compressed = file.subspan(begin + kPayloadOffset, size - 4);
  if (!InOurFormat(compressed)) return *why = "not compressed by quorvel", false;
  huffman::Error error = huffman::Decompress(compressed, variable_data, kMaxVariableData);
  if (error != huffman::Error::kOk) {
    return *why = std::string("not compressed by quorvel (") + huffman::ErrorMessage(error) + ")",
           false;
  }
  const std::vector<std::uint8_t>& data = *variable_data;
  // The length test comes first so that the reads of bytes 0 and 1 stay inside the data. A size
  // field of 10 goes with 12 decoded bytes.
  if (data.size() < 3 || data[0] != file[begin + 2] || data[1] != file[begin + 3] ||
      ReadBigEndian16(data, 0) + kSizeFieldLength != data.size() || data.back() != kEndTag) {
    variable_data->clear();
    return *why = "its decoded text does not match its original-size field", false;
  }
  return true;
}

std::vector<std::uint8_t> BuildUncompressedFile(Bytes header, Bytes variable_data) {
  std::vector<std::uint8_t> out(header.begin(), header.end());
  out.insert(out.end(), kReservedLength, 0);
  out.insert(out.end(), variable_data.begin(), variable_data.end());
  Finish(out, header.size(), header.size() + kReservedLength);
  return out;
}

}  // namespace convert
