// The file converter: turns one uncompressed .92t file into its compressed form through the
// external compressor, keeping the original as a backup unless told not to.
#ifndef QUORVEL_CONVERT_CONVERTER_H_
#define QUORVEL_CONVERT_CONVERTER_H_

#include "convert/replace.h"
#include "convert/services.h"

namespace convert {

/// quorvel's job on a text (ReplaceText): the text as Read found it (".92t" appended when its
/// last component has no extension), its variable data compressed through the external
/// compressor, the new file built around the output. The compressor's output is checked before
/// the file is replaced: empty, it is refused; in our format, it must decode to exactly the
/// variable data that was cut out. The original becomes the backup.
Outcome CompressText(TextReplacement& text, const Services& services);

}  // namespace convert

#endif  // QUORVEL_CONVERT_CONVERTER_H_
