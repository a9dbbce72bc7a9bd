// The program's own command line, as the system hands it over.
#ifndef QUORVEL_PLATFORM_COMMAND_LINE_H_
#define QUORVEL_PLATFORM_COMMAND_LINE_H_

#include <string>
#include <vector>

namespace platform {

/// What the system gives a program that splits its arguments itself, as DOS gives it the
/// command tail.
struct RawCommandLine {
  /// False where a shell has already split (and perhaps expanded) the arguments before the
  /// program starts (POSIX): then only the program's argv exists, and the other fields are
  /// empty.
  bool available = false;
  /// The path of the program file (entry 0 of the argument list).
  std::string program_path;
  /// The command line after the program's own name, as typed: unsplit, quotes and all.
  std::string tail;
};

/// The raw command line of the running program.
///
/// Windows: GetCommandLineW, less the program's name as the C runtime skips it (up to the
/// first blank or tab outside double quotes, a double quote toggling quoting), as UTF-8; the
/// program path from GetModuleFileNameW.
RawCommandLine ProgramCommandLine();

/// The arguments split by the system's own rules, entry 0 first, for a program that expands
/// no wildcards: argv itself on POSIX; on Windows the command line split as CommandLineToArgvW
/// splits it, as UTF-8 (argv holds them in the ANSI code page, which may lack characters of a
/// name).
std::vector<std::string> SystemArguments(int argc, const char* const* argv);

}  // namespace platform

#endif  // QUORVEL_PLATFORM_COMMAND_LINE_H_
