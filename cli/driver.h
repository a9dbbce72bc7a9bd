// The program's main routine: banner or usage text, the compressor's presence, the option, and
// one conversion per file argument.
#ifndef QUORVEL_CLI_DRIVER_H_
#define QUORVEL_CLI_DRIVER_H_

#include <string>
#include <string_view>
#include <vector>

#include "convert/converter.h"
#include "platform/interrupt.h"

namespace cli {

/// The option: an argument that is exactly these two characters.
inline constexpr std::string_view kNoBackupOption = "/b";
/// The compressor the converter runs, looked for in the current directory.
inline constexpr std::string_view kCompressorFile = "HUFFMAN.EXE";

/// Exit codes.
inline constexpr int kExitOk = 0;       ///< every file converted, or nothing to do
inline constexpr int kExitFailure = 1;  ///< the compressor is missing, or a file was not converted
/// Added to an interrupt's number: the run was stopped by it.
inline constexpr int kExitInterruptedBase = 128;

/// Runs the program on `args` (entry 0 is the program's own name, never used) and returns the
/// exit code. Once an interrupt is pending, no further file is begun.
int RunDriver(const std::vector<std::string>& args, const convert::Services& services,
              const platform::Interrupts& interrupts = platform::SystemInterrupts());

/// The exit code of a run whose files gave `exit_code`: that, unless an interrupt is pending;
/// then the line that says so goes to the console (to standard error with `on_error_stream`),
/// and the code is 128 + its number.
int EndOfRun(int exit_code, const platform::Interrupts& interrupts, platform::Console& console,
             bool on_error_stream = false);

/// Prints the usage text.
void PrintUsage(platform::Console& console);

}  // namespace cli

#endif  // QUORVEL_CLI_DRIVER_H_
