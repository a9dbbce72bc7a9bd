/*
 * Text goes to the two standard descriptors by plain write calls, with no buffer between, and a
 * failed write other than an interrupted one silently drops the rest.
 */
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/console.h"

namespace platform {
namespace {

void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // a closed console is no reason to stop converting
    }
    // One write may take only part of the text, so the remainder goes round again.
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

class PosixConsole final : public Console {
 public:
  void Out(std::string_view text) override { WriteAll(STDOUT_FILENO, text); }
  void Err(std::string_view text) override { WriteAll(STDERR_FILENO, text); }
};

}  // namespace

Console& SystemConsole() {
  static PosixConsole console;
  return console;
}

void KeepRunningWithoutConsole() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace platform
