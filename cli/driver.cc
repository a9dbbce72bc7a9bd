#include "cli/driver.h"

#include "convert/text_job.h"

namespace cli {

void PrintUsage(platform::Console& console) {
  static constexpr std::string_view kUsage[] = {
      "\nQUORVEL 1.0 :  ( uses Orvek Brunsk's HUFFMAN )\n",
      "        Compression of 92T files for Zanthrel 2.0",
      "\n\nuse :  quorvel  [ file1 ]  [file2 ] ... [option ]",
      "\n        'files' are the .92t file(s) you wish to compress",
      "\n        Wildcards are allowed  ( ex : quorvel *.92t )",
      "\n        The old .92t files are stored as .bak",
      "\noption :",
      "\n        /b        Don't create backfile\n",
  };
  for (std::string_view line : kUsage) console.Out(line);
}

int EndOfRun(int exit_code, const platform::Interrupts& interrupts, platform::Console& console,
             bool on_error_stream) {
  int number = interrupts.Pending();
  if (number == 0) return exit_code;
  std::string line = convert::ErrorMessage("interrupted by " + platform::InterruptName(number) +
                                           " ; the files not yet begun were left as they were");
  on_error_stream ? console.Err(line) : console.Out(line);
  return kExitInterruptedBase + number;
}

int RunDriver(const std::vector<std::string>& args, const convert::Services& services,
              const platform::Interrupts& interrupts) {
  if (args.size() < 2) {
    PrintUsage(services.console);
    return kExitOk;
  }
  services.console.Out("\nQUORVEL : compress texts for ZANTHREL 2.0 \n");
  if (!platform::NameTaken(services.files, kCompressorFile)) {
    services.console.Out("\n ERROR : Can't find HUFFMAN.EXE ! \n\a");
    return kExitFailure;
  }
  // The option applies to every file, wherever it stands, so it is looked for first.
  bool no_backup = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == kNoBackupOption) no_backup = true;
  }
  int exit_code = kExitOk;
  for (std::size_t i = 1; i < args.size() && interrupts.Pending() == 0; ++i) {
    if (args[i] == kNoBackupOption) continue;
    if (!convert::ConvertFile(args[i], no_backup, services)) exit_code = kExitFailure;
  }
  return EndOfRun(exit_code, interrupts, services.console);
}

}  // namespace cli
