// Console output. Every call is written out before it returns, so the progress messages frame
// whatever a child process prints in between, on a terminal, a pipe or a file alike.
#ifndef QUORVEL_PLATFORM_CONSOLE_H_
#define QUORVEL_PLATFORM_CONSOLE_H_

#include <string_view>

namespace platform {

class Console {
 public:
  virtual ~Console() = default;
  /// Standard output. "\n" is the platform's line end.
  virtual void Out(std::string_view text) = 0;
  /// Standard error, bytes as given, but for line ends: on Windows a "\n" not led by "\r"
  /// becomes "\r\n" there too.
  virtual void Err(std::string_view text) = 0;
};

Console& SystemConsole();

/// Called once at start: a console that goes away (a closed pipe) then makes writes fail
/// instead of ending the program in the middle of a file, and on Windows no system error box
/// (a drive without a disk) waits for a user who may not be there.
void KeepRunningWithoutConsole();

}  // namespace platform

#endif  // QUORVEL_PLATFORM_CONSOLE_H_
