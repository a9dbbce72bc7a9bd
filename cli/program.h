// The composition root of both programs: the one place that picks the system's services. It
// keeps the program running without a console, takes interrupts and file-size limits as
// failures to report, expands the arguments (or ends with the run-time error when they do not
// fit) and runs the driver on the machine's own platform.
#ifndef QUORVEL_CLI_PROGRAM_H_
#define QUORVEL_CLI_PROGRAM_H_

#include "cli/args.h"
#include "cli/driver.h"

namespace cli {

using Driver = int (*)(Arguments args, const convert::Services& services,
                       const platform::Interrupts& interrupts);

/// The body of main: returns the exit code. `budget` is the memory argument expansion may
/// take; a test build of the program may choose another.
int RunProgram(int argc, char** argv, Driver driver, ArgBudget budget = ArgBudget());

}  // namespace cli

#endif  // QUORVEL_CLI_PROGRAM_H_
