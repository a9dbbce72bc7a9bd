// Running the compressor's command line, in place of the DOS command interpreter.
#ifndef QUORVEL_PLATFORM_COMMAND_H_
#define QUORVEL_PLATFORM_COMMAND_H_

#include <memory>
#include <string>
#include <string_view>

namespace platform {

class FileSystem;

struct RunResult {
  enum class Kind {
    kExited,       ///< the program ran and ended; `code` is its exit status
    kSignaled,     ///< the program was ended by a signal; `code` is the signal number
    kNotFound,     ///< no program of the command's name was found
    kCannotStart,  ///< a program was found but could not be started
  };
  Kind kind = Kind::kCannotStart;
  int code = 0;
  std::string err;  ///< what went wrong, for every kind but a zero exit

  bool Succeeded() const { return kind == Kind::kExited && code == 0; }
};

class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  /// Runs one command line (program name, then arguments separated by blanks) with the
  /// inherited environment and standard handles, and waits until it has ended.
  virtual RunResult Run(std::string_view command_line) = 0;
};

/// The runner of the machine the program runs on.
CommandRunner& SystemCommandRunner();

/// The same runner, looking for the program through `files` (POSIX), so that the program's own
/// file-system seam, and a test's wrapper around it, sees that step too. On Windows the command
/// interpreter looks for it and `files` is not used.
std::unique_ptr<CommandRunner> NewSystemCommandRunner(FileSystem& files);

}  // namespace platform

#endif  // QUORVEL_PLATFORM_COMMAND_H_
