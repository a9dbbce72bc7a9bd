// The options of both programs and what a command line asks for once they are read: quorvel
// keeps the DOS command line (its one option and file names, whatever they look like), unquorvel
// also takes the options that a user of today types out of habit, and refuses what looks like
// an option it does not know rather than take it for a file.
#ifndef QUORVEL_CLI_OPTIONS_H_
#define QUORVEL_CLI_OPTIONS_H_

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"

namespace cli {

/// The option of both programs: an argument that is exactly these two characters.
inline constexpr std::string_view kNoBackupOption = "/b";
/// unquorvel's: writes the text of each file to standard output instead, touching nothing.
inline constexpr std::string_view kShowOption = "/c";

enum class Option {
  kNoBackup,      ///< no backup is kept
  kShow,          ///< the texts are shown, no file is changed
  kHelp,          ///< the usage text on standard output, and nothing else
  kVersion,       ///< the program's name and version on standard output, and nothing else
  kEndOfOptions,  ///< every argument after it is a file name
};

struct OptionSpelling {
  std::string_view text;  ///< the whole argument, letter case included
  Option option;
};

/// A program's options.
struct OptionRules {
  std::span<const OptionSpelling> spellings;
  /// An argument that looks like an option (it begins with "-", or is "/" and one character)
  /// and is none of `spellings` is refused rather than taken as a file name. quorvel's DOS
  /// command line has no such rule: there, any other argument is a file name.
  bool refuse_unknown = false;
};

/// quorvel: "/b" exactly; "--help" and "--version" (a file of either name is the price).
inline constexpr OptionSpelling kQuorvelSpellings[] = {
    {kNoBackupOption, Option::kNoBackup},
    {"--help", Option::kHelp},
    {"--version", Option::kVersion},
};
inline constexpr OptionRules kQuorvelOptions = {kQuorvelSpellings, false};

/// unquorvel: quorvel's, and "/c" with its spellings of today; "--" ends the options.
inline constexpr OptionSpelling kUnquorvelSpellings[] = {
    {kNoBackupOption, Option::kNoBackup}, {kShowOption, Option::kShow},  {"-c", Option::kShow},
    {"--stdout", Option::kShow},          {"--help", Option::kHelp},     {"-h", Option::kHelp},
    {"--version", Option::kVersion},      {"--", Option::kEndOfOptions},
};
inline constexpr OptionRules kUnquorvelOptions = {kUnquorvelSpellings, true};

/// A command line after the option scan. An option applies to every file, wherever it stands.
struct CommandLine {
  enum class Ask {
    kRun,        ///< the files, with the options
    kHelp,       ///< --help came first of the three
    kVersion,    ///< --version did
    kBadOption,  ///< `refused` looks like an option and is none of the program's
  };
  Ask ask = Ask::kRun;
  std::string refused;
  bool no_backup = false;
  bool show = false;
  std::vector<std::string> names;  ///< in order
};

/// Reads `args` (entry 0, the program's own name, is skipped) by `rules`.
CommandLine ScanOptions(std::span<const char* const> args, const OptionRules& rules);

/// The exit code of a run refused over its command line: nothing was done.
inline constexpr int kExitBadOption = 2;

/// Answers a command line that asks for no run: the usage text (`usage`, as its lines) or the
/// version on standard output, exit code 0, or the refusal on standard error, kExitBadOption.
/// False, writing nothing, when it asks for a run.
bool AnswerWithoutRunning(const CommandLine& line, std::string_view program,
                          std::span<const std::string_view> usage, platform::Console& console,
                          int* exit_code);

/// Prints a program's usage text, given as its lines.
void PrintUsage(platform::Console& console, std::span<const std::string_view> lines);

}  // namespace cli

#endif  // QUORVEL_CLI_OPTIONS_H_
