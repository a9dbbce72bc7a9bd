#include "cli/program.h"

#include "platform/dir_search.h"

namespace cli {

int RunProgram(int argc, char** argv, Driver driver, ArgBudget budget) {
  platform::KeepRunningWithoutConsole();
  platform::Console& console = platform::SystemConsole();
  ArgumentList args;
  if (!ExpandProgramArguments(argc, argv, platform::SystemDirectorySearch(), console, budget,
                              &args)) {
    return kArgumentSpaceExitCode;
  }
  const convert::Services services{platform::SystemFileSystem(), platform::SystemCommandRunner(),
                                   console};
  return driver(args.entries(), services);
}

}  // namespace cli
