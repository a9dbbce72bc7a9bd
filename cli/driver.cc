/*
 * Takes a run that replaces texts from its argument list to its exit code. RunDriver first settles
 * the cases that need no compressor, then checks that the compressor is there and hands the
 * scanned line to RunReplacement. That function knows nothing of compression: the conversion comes
 * in as `job`, so a restoring run can use it too. The lock, the second listing, the batch and its
 * commit must come in that order.
 */
#include "cli/driver.h"

#include <algorithm>
#include <utility>

#include "cli/args.h"
#include "convert/converter.h"
#include "convert/outcome.h"
#include "convert/replace.h"

namespace cli {

// A pending interrupt replaces success and failure alike: number 2 gives 130, whatever `exit_code`
// was.
int EndOfRun(int exit_code, const platform::Interrupts& interrupts, platform::Console& console,
             bool on_error_stream) {
  int number = interrupts.Pending();
  if (number == 0) return exit_code;
  std::string line = convert::ErrorMessage("interrupted by " + platform::InterruptName(number) +
                                           " ; the files not yet begun were left as they were");
  on_error_stream ? console.Err(line) : console.Out(line);
  return kExitInterruptedBase + number;
}

int RunReplacement(CommandLine line, const OptionRules& options, convert::TextJob job,
                   const convert::Services& services, const platform::Interrupts& interrupts,
                   const Relist& relist) {
  // Declared before the batch, so it is destroyed after it and the folders stay locked until the
  // batch is gone.
  const convert::RunLock lock(services, line.names, services.console);
  if (!lock.held()) return EndOfRun(kExitFailure, interrupts, services.console);
  if (relist) {
    line.names = {};
    Arguments again;
    if (!relist(&again)) return kArgumentSpaceExitCode;
    // The whole line is replaced, `no_backup` included, so the batch has to be built after this.
    // `ask` is not read again: a newly found name such as "-x" is in `names` even where the rules
    // refuse it.
    line = ScanOptions(again, options);
  }
  int exit_code = kExitOk;
  convert::ReplacementBatch batch(services, line.no_backup);
  for (const std::string& name : line.names) {
    if (interrupts.Pending() != 0) break;
    // A failure does not end the loop: if the second of three names fails, the third is still
    // tried and the code is 1.
    if (!convert::ReplaceText(name, job, batch, services)) exit_code = kExitFailure;
  }
  // The texts whose new files were written are put in place, an interrupt or not.
  if (!batch.Commit()) exit_code = kExitFailure;
  return EndOfRun(exit_code, interrupts, services.console);
}

int RunDriver(Arguments args, const convert::Services& services,
              const platform::Interrupts& interrupts, const Relist& relist) {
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
  if (args.size() < 2) {
    PrintUsage(services.console, kUsage);
    return kExitOk;
  }
  CommandLine line = ScanOptions(args, kQuorvelOptions);
  if (int code; AnswerWithoutRunning(line, "quorvel", kUsage, services.console, &code)) return code;
  services.console.Out("\nQUORVEL : compress texts for ZANTHREL 2.0 \n");
  // Tested before any folder is locked or any text is opened.
  if (!platform::NameTaken(services.files, kCompressorFile)) {
    services.console.Out("\n ERROR : Can't find HUFFMAN.EXE ! \n\a");
    services.console.Err(
        "quorvel: HUFFMAN.EXE: no such file in the current folder (in any letter case); the "
        "compressor must be there\n");
    return kExitFailure;
  }
  return RunReplacement(std::move(line), kQuorvelOptions, convert::CompressText, services,
                        interrupts, relist);
}

}  // namespace cli
