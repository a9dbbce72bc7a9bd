/*
 * Wraps compressor output in the frame of a text variable and takes that frame apart again. The
 * original's size field sits where a text keeps its cursor, so the builder for uncompressed files
 * can finish the file. Splitting what was built here gives back the same two inputs.
 */
#include "textfile/compressed.h"

#include "textfile/text_file.h"

namespace textfile {

std::vector<std::uint8_t> CompressedVariableData(std::array<std::uint8_t, 2> original_size,
                                                 Bytes compressed) {
  std::vector<std::uint8_t> data;
  data.reserve(compressed.size() + kPayloadOffset + kFrameTail);
  // The 4 counts the original size field, 00 and the end tag: 3 bytes of output give 7.
  AppendBigEndian16(data, compressed.size() + 4);
  data.insert(data.end(), original_size.begin(), original_size.end());
  data.insert(data.end(), compressed.begin(), compressed.end());
  data.push_back(kBodyEnd);
  data.push_back(kEndTag);
  return data;
}

std::vector<std::uint8_t> BuildCompressedFile(Bytes header,
                                              std::array<std::uint8_t, 2> original_size,
                                              Bytes compressed) {
  return BuildUncompressedFile(header, CompressedVariableData(original_size, compressed));
}

bool SplitCompressedData(Bytes variable_data, CompressedParts* parts, std::string* why) {
  const std::size_t size =
      variable_data.size() < kSizeFieldLength ? 0 : ReadBigEndian16(variable_data, 0);
  // At least 4, or size - 4 below would wrap around.
  if (size < 4 || variable_data.size() != size + kSizeFieldLength) {
    return *why = "its size field does not fit a compressed text", false;
  }
  if (variable_data[variable_data.size() - 2] != kBodyEnd) {
    return *why = "no terminator before the end tag", false;
  }
  parts->original_size = {variable_data[2], variable_data[3]};
  // A view into variable_data, whose bytes must outlive *parts.
  parts->compressed = variable_data.subspan(kPayloadOffset, size - 4);
  return true;
}

}  // namespace textfile
