// The composition root of both programs: the one place that picks the system's services. It
// keeps the program running without a console, takes interrupts and file-size limits as
// failures to report, expands the arguments (or ends with the run-time error when they do not
// fit) and runs the driver on the machine's own platform.
#ifndef QUORVEL_CLI_PROGRAM_H_
#define QUORVEL_CLI_PROGRAM_H_

#include <functional>

#include "cli/args.h"
#include "cli/driver.h"

namespace cli {

using Driver = int (*)(Arguments args, const convert::Services& services,
                       const platform::Interrupts& interrupts, const Relist& relist);

/// A test build's seam around the services the program chose: it runs the driver through
/// `run`, with services of its own that wrap `chosen` (faults injected, operations counted).
using ServicesHook = std::function<int(const convert::Services& chosen,
                                       const std::function<int(const convert::Services&)>& run)>;

/// The body of main: returns the exit code. `budget` is the memory argument expansion may
/// take (each time the arguments are expanded); a test build of the program may choose
/// another, and wrap the services with `hook`.
int RunProgram(int argc, char** argv, Driver driver, ArgBudget budget = ArgBudget(),
               const ServicesHook& hook = {});

}  // namespace cli

#endif  // QUORVEL_CLI_PROGRAM_H_
