// The program's main routine: banner or usage text, the compressor's presence, the option, and
// one conversion per file argument.
#ifndef QUORVEL_CLI_DRIVER_H_
#define QUORVEL_CLI_DRIVER_H_

#include <string>
#include <string_view>
#include <vector>

#include "convert/converter.h"

namespace cli {

/// The option: an argument that is exactly these two characters.
inline constexpr std::string_view kNoBackupOption = "/b";
/// The compressor the converter runs, looked for in the current directory.
inline constexpr std::string_view kCompressorFile = "HUFFMAN.EXE";

/// Exit codes.
inline constexpr int kExitOk = 0;       ///< every file converted, or nothing to do
inline constexpr int kExitFailure = 1;  ///< the compressor is missing, or a file was not converted

/// Runs the program on `args` (entry 0 is the program's own name, never used) and returns the
/// exit code.
int RunDriver(const std::vector<std::string>& args, const convert::Services& services);

/// Prints the usage text.
void PrintUsage(platform::Console& console);

}  // namespace cli

#endif  // QUORVEL_CLI_DRIVER_H_
