#include <string>
#include <vector>

#include "cli/args.h"
#include "cli/restore_driver.h"

int main(int argc, char** argv) {
  platform::KeepRunningWithoutConsole();
  std::vector<std::string> args;
  if (!cli::ExpandProgramArguments(argc, argv, &args)) return cli::kArgumentSpaceExitCode;
  convert::Services services{platform::SystemFileSystem(), platform::SystemCommandRunner(),
                             platform::SystemConsole()};
  return cli::RunRestoreDriver(args, services);
}
