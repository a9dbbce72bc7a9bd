// Getting the original back from a compressed text file that quorvel wrote.
#ifndef QUORVEL_CONVERT_RESTORE_H_
#define QUORVEL_CONVERT_RESTORE_H_

#include "convert/replace.h"
#include "convert/services.h"

namespace convert {

/// unquorvel's job on a text (ReplaceText): the compressed file quorvel wrote (".92t" appended
/// as quorvel does) restored to its uncompressed original; the compressed file becomes the
/// backup.
Outcome RestoreText(TextReplacement& text, const Services& services);

}  // namespace convert

#endif  // QUORVEL_CONVERT_RESTORE_H_
