// The calculator text file (.92t) that holds one text variable.
#ifndef QUORVEL_MKTEXT_TEXT_FILE_H_
#define QUORVEL_MKTEXT_TEXT_FILE_H_

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace mktext {

/// The comment every file gets: the same input always makes the same file.
inline constexpr std::string_view kComment = "Text made by mktext";

/// The file holding `data` (size field through end tag, as MakeTextData makes it) as the text
/// variable folder\name: the 82-byte header (signature "**TI92**", the folder, the comment,
/// one entry with its data offset, name, the text type 0x0B, and the file's length, then the
/// data marker A5 5A), four zero bytes, the data, and the checksum of the data, little-endian.
/// `folder` and `name` are at most 8 bytes.
std::vector<std::uint8_t> BuildTextFile(std::string_view folder, std::string_view name,
                                        std::span<const std::uint8_t> data);

}  // namespace mktext

#endif  // QUORVEL_MKTEXT_TEXT_FILE_H_
