/*
 * Decodes compressed texts and checks newly built files against the data they must hold.
 * DecodeCompressedText does the decoding, and DecodesTo wraps it to compare the result with known
 * data. CheckCompressedFile and CheckRestoredFile both start from the file's layout and return an
 * empty Outcome when nothing is wrong.
 */
#include "convert/compressed.h"

#include <algorithm>

#include "huffman/format.h"
#include "huffman/huffman.h"

namespace convert {

bool InOurFormat(Bytes output) { return !output.empty() && huffman::IsFormatByte(output[0]); }

// `layout` must come from a successful FindTextLayout on the same file. On false, `*why` holds the
// reason and `*checked` is left unset; `checked` may be null.
bool DecodeCompressedText(Bytes file, const textfile::TextLayout& layout,
                          std::vector<std::uint8_t>* variable_data, std::string* why,
                          bool* checked) {
  variable_data->clear();
  textfile::CompressedParts parts;
  if (!textfile::SplitCompressedData(textfile::VariableData(file, layout), &parts, why)) {
    return false;
  }
  if (!InOurFormat(parts.compressed)) return *why = "not compressed by quorvel", false;
  huffman::Error error =
      huffman::Decompress(parts.compressed, variable_data, textfile::kMaxDataSize);
  if (error != huffman::Error::kOk) {
    return *why = std::string("damaged (") + huffman::ErrorMessage(error) + ")", false;
  }
  const std::vector<std::uint8_t>& data = *variable_data;
  // Decoding without an error is not enough. The size test comes first because the others read
  // bytes 0 and 1 and the last one. The size field does not count itself: with a field of two
  // bytes, 12 bytes of data must begin with 0 and 10.
  if (data.size() < 3 || data[0] != parts.original_size[0] || data[1] != parts.original_size[1] ||
      textfile::ReadBigEndian16(data, 0) + textfile::kSizeFieldLength != data.size() ||
      data.back() != textfile::kEndTag) {
    variable_data->clear();
    return *why = "its decoded text does not match its original-size field", false;
  }
  // The low four bits of the first compressed byte give the method; InOurFormat has already ruled
  // out empty data.
  if (checked) {
    *checked = huffman::CarriesCheck(static_cast<huffman::Method>(parts.compressed[0] & 0xF));
  }
  return true;
}

std::string UncheckedNote(std::string_view kept) {
  return " ; its compressed data carries no check value (an older quorvel wrote it), so damage "
         "would not show: the compressed file is kept in " +
         std::string(kept);
}

// The layout must be found before decoding can use it, and the comparison covers length as well as
// content.
bool DecodesTo(Bytes file, Bytes variable_data) {
  textfile::TextLayout layout;
  std::vector<std::uint8_t> decoded;
  std::string why;
  return textfile::FindTextLayout(file, &layout) == textfile::LayoutError::kNone &&
         DecodeCompressedText(file, layout, &decoded, &why) &&
         std::equal(decoded.begin(), decoded.end(), variable_data.begin(), variable_data.end());
}

Outcome CheckCompressedFile(Bytes file, Bytes output, Bytes variable_data) {
  textfile::TextLayout layout;
  textfile::LayoutError error = textfile::FindTextLayout(file, &layout);
  if (error != textfile::LayoutError::kNone)
    return {Reason::kNewFileWrong, textfile::Describe(error)};
  // The decoding starts from the finished file, not from `output`, so a mistake in assembling the
  // file shows up too. Output in another format cannot be decoded here and passes on its layout
  // alone.
  if (InOurFormat(output) && !DecodesTo(file, variable_data)) return {Reason::kOutputWrong};
  return {};
}

Outcome CheckRestoredFile(Bytes file, Bytes variable_data) {
  textfile::TextLayout layout;
  textfile::LayoutError error = textfile::FindTextLayout(file, &layout);
  if (error != textfile::LayoutError::kNone)
    return {Reason::kNewFileWrong, textfile::Describe(error)};
  Bytes restored = textfile::VariableData(file, layout);
  if (!std::equal(restored.begin(), restored.end(), variable_data.begin(), variable_data.end())) {
    return {Reason::kNewFileWrong, "its text is not the decoded one"};
  }
  return {};
}

}  // namespace convert
