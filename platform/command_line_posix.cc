/*
 * Copies argv as it stands, a null entry becoming an empty argument, and offers no raw command
 * line.
 */
#include "platform/command_line.h"

namespace platform {

RawCommandLine ProgramCommandLine() { return {}; }

std::vector<std::string> SystemArguments(int argc, const char* const* argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] != nullptr ? argv[i] : "");
  return args;
}

}  // namespace platform
