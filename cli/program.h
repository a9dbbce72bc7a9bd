// What both programs do before and after their driver: keep running without a console, expand
// the arguments (or end with the run-time error when they do not fit), and run the driver on the
// machine's own platform.
#ifndef QUORVEL_CLI_PROGRAM_H_
#define QUORVEL_CLI_PROGRAM_H_

#include <string>
#include <vector>

#include "convert/services.h"

namespace cli {

using Driver = int (*)(const std::vector<std::string>& args, const convert::Services& services);

/// The body of main: returns the exit code.
int RunProgram(int argc, char** argv, Driver driver);

}  // namespace cli

#endif  // QUORVEL_CLI_PROGRAM_H_
