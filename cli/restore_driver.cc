#include "cli/restore_driver.h"

#include <algorithm>

#include "cli/driver.h"
#include "convert/restore.h"

namespace cli {
namespace {

void PrintRestoreUsage(platform::Console& console) {
  static constexpr std::string_view kUsage[] = {
      "\nUNQUORVEL 1.0 :  restores the texts that QUORVEL compressed\n",
      "\nuse :  unquorvel  [ file1 ]  [file2 ] ... [option ]",
      "\n        'files' are the compressed .92t file(s) you wish to restore",
      "\n        Wildcards are allowed  ( ex : unquorvel *.92t )",
      "\n        The compressed .92t files are stored as .bak",
      "\noption :",
      "\n        /b        Don't create backfile",
      "\n        /c        Show the texts on the screen, change no file\n",
  };
  for (std::string_view line : kUsage) console.Out(line);
}

}  // namespace

int RunRestoreDriver(const std::vector<std::string>& args, const convert::Services& services,
                     const platform::Interrupts& interrupts) {
  if (args.size() < 2) {
    PrintRestoreUsage(services.console);
    return kExitOk;
  }
  auto given = [&args](std::string_view option) {
    return std::find(args.begin() + 1, args.end(), option) != args.end();
  };
  const bool no_backup = given(kNoBackupOption);
  const bool show = given(kShowOption);
  // Shown text goes to standard output alone.
  if (!show) services.console.Out("\nUNQUORVEL : restore texts compressed by QUORVEL \n");
  int exit_code = kExitOk;
  for (std::size_t i = 1; i < args.size() && interrupts.Pending() == 0; ++i) {
    if (args[i] == kNoBackupOption || args[i] == kShowOption) continue;
    bool done = show ? convert::ShowFile(args[i], services)
                     : convert::RestoreFile(args[i], no_backup, services);
    if (!done) exit_code = kExitFailure;
  }
  return EndOfRun(exit_code, interrupts, services.console, show);
}

}  // namespace cli
