// quorvel with the fault-injection seam around its platform: QUORVEL_KILL_AT=k ends the
// process with SIGKILL just before its k-th file operation; QUORVEL_SIGNAL_AT=k sends it SIGTERM
// there instead, which it handles as the real program does; QUORVEL_COUNT_OPS=1 prints the
// number of operations of the run on standard error at the end; QUORVEL_NO_EXCHANGE=1 runs it
// as on a system that cannot exchange two names in one step.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/driver.h"
#include "platform/interrupt.h"
#include "platform/testing/fault_injection.h"

int main(int argc, char** argv) {
  platform::KeepRunningWithoutConsole();
  platform::FailWritesPastFileSizeLimit();
  platform::InstallInterruptHandlers();
  platform::FaultInjector injector;
  if (const char* k = std::getenv("QUORVEL_KILL_AT")) {
    injector.ActAt(std::atoi(k), [] { std::raise(SIGKILL); });
  } else if (const char* k = std::getenv("QUORVEL_SIGNAL_AT")) {
    injector.ActAt(std::atoi(k), [] { std::raise(SIGTERM); });
  }
  if (std::getenv("QUORVEL_NO_EXCHANGE")) injector.WithoutExchange();
  platform::FaultyFileSystem files(platform::SystemFileSystem(), injector);
  platform::FaultyCommandRunner runner(platform::SystemCommandRunner(), injector);
  int code = cli::RunDriver({argv, static_cast<std::size_t>(argc)},
                            {files, runner, platform::SystemConsole()});
  if (std::getenv("QUORVEL_COUNT_OPS")) std::fprintf(stderr, "%d\n", injector.operations());
  return code;
}
