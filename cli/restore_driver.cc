/*
 * Runs the restoring program, which either shows texts or replaces files. Both ways share the
 * option scan and the early answers; showing then loops over the names here, while restoring goes
 * through RunReplacement with RestoreText as its job.
 */
#include <utility>

#include "cli/driver.h"
#include "convert/replace.h"
#include "convert/restore.h"
#include "convert/show.h"
#include "platform/version.h"

namespace cli {

int RunRestoreDriver(Arguments args, const convert::Services& given,
                     const platform::Interrupts& interrupts, const Relist& relist) {
  convert::Services services = given;
  // Set on the copy before anything is called with it, so showing and restoring both work with
  // this teller.
  services.teller = convert::kUnquorvelTeller;
  static constexpr std::string_view kUsage[] = {
      "\nUNQUORVEL ",
      platform::kVersion,
      " :  restores the texts that QUORVEL compressed\n",
      "\nuse :  unquorvel  [ file1 ]  [file2 ] ... [option ]",
      "\n        'files' are the compressed .92t file(s) you wish to restore",
      "\n        Wildcards are allowed  ( ex : unquorvel *.92t )",
      "\n        The compressed .92t files are stored as .bak",
      "\noption :",
      "\n        /b        Don't create backfile",
      "\n        /c        Show the texts on the screen, change no file",
      "\n        -c, --stdout   the same as /c",
      "\n        -h, --help     Show this text",
      "\n        --version      Show the version",
      "\n        --        Every argument after it is a file name\n",
  };
  if (args.size() < 2) {
    PrintUsage(services.console, kUsage);
    return kExitOk;
  }
  CommandLine line = ScanOptions(args, kUnquorvelOptions);
  if (int code; AnswerWithoutRunning(line, "unquorvel", kUsage, services.console, &code)) {
    return code;
  }
  // Decided before the banner is printed, which would otherwise end up among the shown texts on
  // standard output. `no_backup` and `relist` play no part on this path.
  if (line.show) {
    int exit_code = kExitOk;
    // Shown text goes to standard output alone; showing changes nothing, so it needs no lock.
    for (const std::string& name : line.names) {
      if (interrupts.Pending() != 0) break;
      if (!convert::ShowFile(name, services)) exit_code = kExitFailure;
    }
    // The last argument sends the interrupt line to standard error, so redirected output holds no
    // message of it.
    return EndOfRun(exit_code, interrupts, services.console, true);
  }
  services.console.Out("\nUNQUORVEL : restore texts compressed by QUORVEL \n");
  return RunReplacement(std::move(line), kUnquorvelOptions, convert::RestoreText, services,
                        interrupts, relist);
}

}  // namespace cli
