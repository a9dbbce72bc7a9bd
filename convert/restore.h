// Getting the original back from a compressed text file: recognising a file that quorvel wrote,
// decoding its variable data, and rebuilding the uncompressed file around it.
#ifndef QUORVEL_CONVERT_RESTORE_H_
#define QUORVEL_CONVERT_RESTORE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "convert/converter.h"
#include "convert/layout.h"

namespace convert {

/// Checks that `file` (whose layout FindTextLayout found) is a compressed text as quorvel writes
/// it: the reserved word zero, the size field counting exactly the original-size field, the
/// compressed data, 00 and the end tag, the stored checksum right, nothing after it; and that
/// the compressed data decodes to variable data whose first two bytes are the original-size
/// field and whose last byte is the end tag. On success *variable_data holds the original
/// variable data (size field through end tag); otherwise *why says what did not match.
bool DecodeCompressedText(Bytes file, const TextLayout& layout,
                          std::vector<std::uint8_t>* variable_data, std::string* why);

/// The uncompressed file: `header` (data marker included) with its file-size field set to the
/// file's length, the reserved word, `variable_data`, and its checksum (little-endian).
std::vector<std::uint8_t> BuildUncompressedFile(Bytes header, Bytes variable_data);

/// The lines of a text variable's data (size field, cursor, lines separated by 0x0D, 00, end
/// tag), each without its leading command character, in the calculator's character set.
std::vector<std::string> TextLines(Bytes variable_data);

/// Restores the compressed file that `name` names (".92t" appended as quorvel does) to its
/// uncompressed original, keeping the compressed file as the backup unless `no_backup`.
/// Reports on the console; a failure leaves the file as it was. True when restored.
bool RestoreFile(std::string_view name, bool no_backup, const Services& services);

/// Writes the text of the file that `name` names, compressed or not, to standard output as
/// UTF-8 lines; touches no file. Failures go to standard error. True when shown.
bool ShowFile(std::string_view name, const Services& services);

}  // namespace convert

#endif  // QUORVEL_CONVERT_RESTORE_H_
