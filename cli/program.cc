#include "cli/program.h"

#include "platform/dir_search.h"
#include "platform/listing_cache.h"

namespace cli {

int RunProgram(int argc, char** argv, Driver driver, ArgBudget budget) {
  platform::KeepRunningWithoutConsole();
  platform::FailWritesPastFileSizeLimit();
  platform::InstallInterruptHandlers();
  platform::Console& console = platform::SystemConsole();
  // One listing of each folder a run, under the run's lock, however many texts it holds.
  platform::ListingCache files(platform::SystemFileSystem());
  ArgumentList args;
  if (!ExpandProgramArguments(argc, argv, *platform::NewSystemDirectorySearch(files), console,
                              budget, &args)) {
    return kArgumentSpaceExitCode;
  }
  const std::unique_ptr<platform::CommandRunner> runner = platform::NewSystemCommandRunner(files);
  const convert::Services services{files, *runner, console};
  return driver(args.entries(), services, platform::SystemInterrupts());
}

}  // namespace cli
