#include "cli/program.h"

#include "cli/args.h"

namespace cli {

int RunProgram(int argc, char** argv, Driver driver) {
  platform::KeepRunningWithoutConsole();
  std::vector<std::string> args;
  if (!ExpandProgramArguments(argc, argv, &args)) return kArgumentSpaceExitCode;
  convert::Services services{platform::SystemFileSystem(), platform::SystemCommandRunner(),
                             platform::SystemConsole()};
  return driver(args, services);
}

}  // namespace cli
