/*
 * Turns an argument list into a CommandLine and answers the lines that ask for no run. ScanOptions
 * only records and prints nothing, so a refusal reaches the user through AnswerWithoutRunning,
 * which has to be called before the names are acted on. The programs differ only in the
 * OptionRules they pass.
 */
#include "cli/options.h"

#include <algorithm>

#include "platform/version.h"

namespace cli {
namespace {

// A slash counts only with exactly one character after it: "/q" looks like an option, "/tmp/a" is
// a path.
bool LooksLikeAnOption(std::string_view arg) {
  return arg.starts_with('-') || (arg.size() == 2 && arg[0] == '/');
}

}  // namespace

CommandLine ScanOptions(std::span<const char* const> args, const OptionRules& rules) {
  CommandLine line;
  bool options_end = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    auto spelling = std::find_if(rules.spellings.begin(), rules.spellings.end(),
                                 [arg](const OptionSpelling& s) { return s.text == arg; });
    // After the end-of-options argument a known spelling is a name too: "-- --help" yields the
    // file "--help".
    if (options_end || spelling == rules.spellings.end()) {
      // The first request wins, since `ask` only ever changes from kRun: "-x --help" is refused
      // over "-x", while "--help -x" shows the help.
      if (!options_end && rules.refuse_unknown && LooksLikeAnOption(arg) &&
          line.ask == CommandLine::Ask::kRun) {
        line.ask = CommandLine::Ask::kBadOption;
        line.refused = arg;
      }
      line.names.emplace_back(arg);
      continue;
    }
    switch (spelling->option) {
      case Option::kNoBackup:
        line.no_backup = true;
        break;
      case Option::kShow:
        line.show = true;
        break;
      case Option::kHelp:
        if (line.ask == CommandLine::Ask::kRun) line.ask = CommandLine::Ask::kHelp;
        break;
      case Option::kVersion:
        if (line.ask == CommandLine::Ask::kRun) line.ask = CommandLine::Ask::kVersion;
        break;
      case Option::kEndOfOptions:
        options_end = true;
        break;
    }
  }
  return line;
}

bool AnswerWithoutRunning(const CommandLine& line, std::string_view program,
                          std::span<const std::string_view> usage, platform::Console& console,
                          int* exit_code) {
  switch (line.ask) {
    case CommandLine::Ask::kRun:
      return false;
    case CommandLine::Ask::kHelp:
      PrintUsage(console, usage);
      *exit_code = 0;
      return true;
    case CommandLine::Ask::kVersion:
      console.Out(platform::VersionLine(program));
      *exit_code = 0;
      return true;
    case CommandLine::Ask::kBadOption: {
      const std::string& arg = line.refused;
      // Both suggestions get past LooksLikeAnOption: "./-x" no longer begins with "-", and
      // "/q.92t" is longer than two characters.
      const std::string file = arg.starts_with('-') ? "./" + arg + ", or after --" : arg + ".92t";
      console.Err(std::string(program) + ": " + arg + ": no such option; nothing was changed (" +
                  std::string(program) + " --help lists the options; a file of that name is " +
                  file + ")\n");
      *exit_code = kExitBadOption;
      return true;
    }
  }
  return false;
}

// Nothing is added between the entries, so each carries its own line breaks and one printed line
// may be built from several.
void PrintUsage(platform::Console& console, std::span<const std::string_view> lines) {
  for (std::string_view line : lines) console.Out(line);
}

}  // namespace cli
