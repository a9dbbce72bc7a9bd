// A compressed text as quorvel makes it: recognising our compressor's stream, and decoding the
// compressed form (textfile/compressed.h) back to the variable data it was made from.
#ifndef QUORVEL_CONVERT_COMPRESSED_H_
#define QUORVEL_CONVERT_COMPRESSED_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "convert/outcome.h"
#include "textfile/compressed.h"

namespace convert {

using textfile::Bytes;

/// True when `output` starts as a stream of our own compressor does (its format byte), so that
/// it must decode to the text it was made from.
bool InOurFormat(Bytes output);

/// Checks that `file` (whose layout FindTextLayout found) is a compressed text as quorvel writes
/// it: the size field counting the original-size field, the compressed data, 00 and the end
/// tag; the compressed data in our format, decoding to variable data whose size field is the
/// original-size field and counts exactly the decoded bytes after it, and whose last byte is the
/// end tag. On success *variable_data holds the original variable data (size field through end
/// tag); otherwise *why says what did not match. *checked (when given) tells whether the
/// compressed data carried a check value that the decoded text matched: false for the methods
/// of an older quorvel, whose damage may decode to a wrong text.
bool DecodeCompressedText(Bytes file, const textfile::TextLayout& layout,
                          std::vector<std::uint8_t>* variable_data, std::string* why,
                          bool* checked = nullptr);

/// True when `file` is a compressed text as quorvel writes it (DecodeCompressedText) that gives
/// exactly `variable_data` back.
bool DecodesTo(Bytes file, Bytes variable_data);

/// The check of quorvel's finished file, before it is written: a whole text, which unquorvel
/// reads back to `variable_data` when `output` (the compressor's) is in our format;
/// another compressor's output (a user may use one whose format their viewer reads) is taken as
/// it is.
Outcome CheckCompressedFile(Bytes file, Bytes output, Bytes variable_data);

/// The check of unquorvel's restored file, before it is written: a whole text holding
/// `variable_data`, the decoded data.
Outcome CheckRestoredFile(Bytes file, Bytes variable_data);

/// What unquorvel says after a text whose compressed data carried no check value, naming
/// `kept`, the compressed file that it keeps whatever /b says.
std::string UncheckedNote(std::string_view kept);

}  // namespace convert

#endif  // QUORVEL_CONVERT_COMPRESSED_H_
