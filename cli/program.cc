#include "cli/program.h"

#include "cli/args.h"

namespace cli {

int RunProgram(int argc, char** argv, Driver driver) {
  platform::KeepRunningWithoutConsole();
  platform::FailWritesPastFileSizeLimit();
  platform::InstallInterruptHandlers();
  std::vector<std::string> args;
  if (!ExpandProgramArguments(argc, argv, &args)) return kArgumentSpaceExitCode;
  convert::Services services{platform::SystemFileSystem(), platform::SystemCommandRunner(),
                             platform::SystemConsole()};
  return driver(args, services, platform::SystemInterrupts());
}

}  // namespace cli
