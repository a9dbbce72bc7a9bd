// Getting the original back from a compressed text file that quorvel wrote.
#ifndef QUORVEL_CONVERT_RESTORE_H_
#define QUORVEL_CONVERT_RESTORE_H_

#include <string_view>

#include "convert/services.h"

namespace convert {

/// Restores the compressed file that `name` names (".92t" appended as quorvel does) to its
/// uncompressed original, keeping the compressed file as the backup unless `no_backup`.
/// Reports on the console; a failure leaves the file as it was. True when restored. Hold a
/// RunLock around the calls.
bool RestoreFile(std::string_view name, bool no_backup, const Services& services);

}  // namespace convert

#endif  // QUORVEL_CONVERT_RESTORE_H_
