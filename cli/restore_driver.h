// unquorvel's main routine: restores compressed texts, or shows them.
#ifndef QUORVEL_CLI_RESTORE_DRIVER_H_
#define QUORVEL_CLI_RESTORE_DRIVER_H_

#include <string>
#include <string_view>
#include <vector>

#include "convert/converter.h"
#include "platform/interrupt.h"

namespace cli {

/// Writes the text of each file to standard output instead, touching nothing.
inline constexpr std::string_view kShowOption = "/c";

/// Runs unquorvel on `args` (entry 0 is the program's own name) and returns the exit code:
/// kExitOk when every file was restored (or shown), kExitFailure otherwise. Once an interrupt is
/// pending, no further file is begun.
int RunRestoreDriver(const std::vector<std::string>& args, const convert::Services& services,
                     const platform::Interrupts& interrupts = platform::SystemInterrupts());

}  // namespace cli

#endif  // QUORVEL_CLI_RESTORE_DRIVER_H_
