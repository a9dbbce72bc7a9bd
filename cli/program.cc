#include "cli/program.h"

#include <memory>

#include "platform/dir_search.h"
#include "platform/listing_cache.h"
#include "platform/process.h"

namespace cli {

int RunProgram(int argc, char** argv, Driver driver, ArgBudget budget, const ServicesHook& hook) {
  platform::PrepareProcess(platform::OnInterrupt::kRecord);
  platform::Console& console = platform::SystemConsole();
  // One listing of each folder a run, under the run's lock, however many texts it holds.
  platform::ListingCache files(platform::SystemFileSystem());
  const std::unique_ptr<platform::DirectorySearch> search =
      platform::NewSystemDirectorySearch(files);
  const ArgBudget allowance = budget;
  ArgumentList args;
  if (!ExpandProgramArguments(argc, argv, *search, console, budget, &args)) {
    return kArgumentSpaceExitCode;
  }
  // Made again under the run's lock: a text that another run was renaming then is in place now.
  const Relist relist = [&](Arguments* again) {
    args = ArgumentList();
    ArgBudget fresh = allowance;
    if (!ExpandProgramArguments(argc, argv, *search, console, fresh, &args)) return false;
    *again = args.entries();
    return true;
  };
  const auto run = [&](const convert::Services& services) {
    return driver(args.entries(), services, platform::SystemInterrupts(), relist);
  };
  const convert::Services services{files, platform::SystemCommandRunner(), console};
  return hook ? hook(services, run) : run(services);
}

}  // namespace cli
