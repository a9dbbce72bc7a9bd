// Getting the original back from a compressed text file that quorvel wrote.
#ifndef QUORVEL_CONVERT_RESTORE_H_
#define QUORVEL_CONVERT_RESTORE_H_

#include <string_view>

#include "convert/replace.h"
#include "convert/services.h"

namespace convert {

/// Restores the compressed file that `name` names (".92t" appended as quorvel does) to its
/// uncompressed original, keeping the compressed file as the backup unless the batch was told
/// not to. The checked new file goes to `batch`, which puts it in place. Reports on the
/// console; a failure leaves the file as it was. True when the new file went to the batch.
/// Hold a RunLock around the calls and the batch.
bool RestoreFile(std::string_view name, ReplacementBatch& batch, const Services& services);

}  // namespace convert

#endif  // QUORVEL_CONVERT_RESTORE_H_
