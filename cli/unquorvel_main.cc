#include <string>
#include <vector>

#include "cli/restore_driver.h"

int main(int argc, char** argv) {
  platform::KeepRunningWithoutConsole();
  std::vector<std::string> args(argv, argv + argc);
  convert::Services services{platform::SystemFileSystem(), platform::SystemCommandRunner(),
                             platform::SystemConsole()};
  return cli::RunRestoreDriver(args, services);
}
