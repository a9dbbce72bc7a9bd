// The file converter: turns one uncompressed .92t file into its compressed form through the
// external compressor, keeping the original as a backup unless told not to.
#ifndef QUORVEL_CONVERT_CONVERTER_H_
#define QUORVEL_CONVERT_CONVERTER_H_

#include <string_view>

#include "convert/replace.h"
#include "convert/services.h"

namespace convert {

/// Converts the file that `name` names (".92t" appended when its last component has no
/// extension), reporting progress and failures on the console. A failure leaves the file as it
/// was, under its own name, and no work file behind. The compressor's output is checked before
/// the file is replaced: empty, it is refused; in our format, it must decode to exactly the
/// variable data that was cut out. The finished, checked new file goes to `batch`, which puts
/// it in place (and deletes the backup when told to) with the texts around it. Returns true
/// when the new file went to the batch; the batch tells how that ended. Hold a RunLock around
/// the calls and the batch.
bool ConvertFile(std::string_view name, ReplacementBatch& batch, const Services& services);

}  // namespace convert

#endif  // QUORVEL_CONVERT_CONVERTER_H_
