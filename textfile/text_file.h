// Writing a calculator text file: the standard header of a file that holds one text variable,
// and a whole file around a header and variable data, its checksum and file size set.
#ifndef QUORVEL_TEXTFILE_TEXT_FILE_H_
#define QUORVEL_TEXTFILE_TEXT_FILE_H_

#include <cstdint>
#include <string_view>
#include <vector>

#include "textfile/byte_order.h"
#include "textfile/model.h"

namespace textfile {

/// The type of a text variable in a file's entry.
inline constexpr std::uint8_t kTextType = 0x0B;
/// The longest folder and variable name, and the comment's field.
inline constexpr std::size_t kNameField = 8;
inline constexpr std::size_t kCommentField = 40;

/// The 82-byte standard header of a `model` file holding the text variable folder\name: the
/// model's signature, the folder, `comment`, one entry with its data offset, the name, the text
/// type and the file-size field (left zero: BuildUncompressedFile sets it), then the data marker A5
/// 5A. `folder` and `name` are at most kNameField bytes, `comment` kCommentField.
std::vector<std::uint8_t> StandardHeader(Model model, std::string_view folder,
                                         std::string_view name, std::string_view comment);

/// The file: `header` (data marker included) with its file-size field set to the file's
/// length, the reserved word, `variable_data`, and its checksum (little-endian).
std::vector<std::uint8_t> BuildUncompressedFile(Bytes header, Bytes variable_data);

/// The `model` file holding `data` (size field through end tag) as the text variable
/// folder\name, under the standard header.
std::vector<std::uint8_t> BuildTextFile(Model model, std::string_view folder, std::string_view name,
                                        std::string_view comment, Bytes data);

}  // namespace textfile

#endif  // QUORVEL_TEXTFILE_TEXT_FILE_H_
