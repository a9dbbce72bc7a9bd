// The programs' main routines: banner or usage text, the compressor's presence, the options,
// and one conversion (or restoration) per file argument.
#ifndef QUORVEL_CLI_DRIVER_H_
#define QUORVEL_CLI_DRIVER_H_

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"
#include "convert/replace.h"
#include "convert/services.h"
#include "platform/interrupt.h"

namespace cli {

/// The compressor the converter runs, looked for in the current directory.
inline constexpr std::string_view kCompressorFile = "HUFFMAN.EXE";

/// Exit codes.
inline constexpr int kExitOk = 0;       ///< every file converted, or nothing to do
inline constexpr int kExitFailure = 1;  ///< the compressor is missing, or a file was not converted
/// Added to an interrupt's number: the run was stopped by it.
inline constexpr int kExitInterruptedBase = 128;

/// The argument list as argument expansion made it: entry 0 is the program's own name, never
/// used.
using Arguments = std::span<const char* const>;

/// Expands the command line again, its patterns looked up in their folders as they are now,
/// into *args; the list the driver was given is gone afterwards. False when the names no longer
/// fit in memory (reported as at start-up). An empty Relist: the list stays as it was given.
using Relist = std::function<bool(Arguments* args)>;

/// The run of a program that replaces texts, after its banner: locks the folders `line` names
/// (RunLock), then lists the patterns again under the lock (`relist`), so that a text another
/// run had between its two renames when this one started is found in its place; then `job`
/// on every name, in one batch (ReplaceText), committed at the end, an interrupt or not. Once
/// an interrupt is pending, no further file is begun. `options` are the program's, for the
/// list made again: what its patterns find there is a file name, whatever it looks like.
int RunReplacement(CommandLine line, const OptionRules& options, convert::TextJob job,
                   const convert::Services& services, const platform::Interrupts& interrupts,
                   const Relist& relist);

/// The exit code of a run whose files gave `exit_code`: that, unless an interrupt is pending;
/// then the line that says so goes to the console (to standard error with `on_error_stream`),
/// and the code is 128 + its number.
int EndOfRun(int exit_code, const platform::Interrupts& interrupts, platform::Console& console,
             bool on_error_stream = false);

/// Runs quorvel on `args` (entry 0 is the program's own name, never used) and returns the
/// exit code. Once an interrupt is pending, no further file is begun.
int RunDriver(Arguments args, const convert::Services& services,
              const platform::Interrupts& interrupts = platform::SystemInterrupts(),
              const Relist& relist = {});

/// Runs unquorvel on `args` and returns the exit code: kExitOk when every file was restored
/// (or shown), kExitFailure otherwise; as RunDriver once an interrupt is pending.
int RunRestoreDriver(Arguments args, const convert::Services& services,
                     const platform::Interrupts& interrupts = platform::SystemInterrupts(),
                     const Relist& relist = {});

}  // namespace cli

#endif  // QUORVEL_CLI_DRIVER_H_
