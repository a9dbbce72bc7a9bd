// quorvel as it ships (RunProgram, the same services), with the fault-injection seam around its
// platform: QUORVEL_KILL_AT=k ends the process with SIGKILL just before its k-th file operation;
// QUORVEL_SIGNAL_AT=k sends it SIGTERM there instead, which it handles as the real program does;
// QUORVEL_STOP_BEFORE=OP stops it (SIGSTOP) before the first operation the fault log names OP,
// until it is continued; QUORVEL_COUNT_OPS=1 prints the number of operations of the run on
// standard error at the end; QUORVEL_NO_EXCHANGE=1 runs it as on a system that cannot exchange
// two names in one step; QUORVEL_AS_UNQUORVEL=1 makes it unquorvel.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "cli/driver.h"
#include "cli/program.h"
#include "platform/testing/fault_injection.h"

int main(int argc, char** argv) {
  platform::FaultInjector injector;
  if (const char* k = std::getenv("QUORVEL_KILL_AT")) {
    injector.ActAt(std::atoi(k), [] { std::raise(SIGKILL); });
  } else if (const char* k = std::getenv("QUORVEL_SIGNAL_AT")) {
    injector.ActAt(std::atoi(k), [] { std::raise(SIGTERM); });
  } else if (const char* op = std::getenv("QUORVEL_STOP_BEFORE")) {
    injector.ActOn(op, [] { std::raise(SIGSTOP); });
  }
  if (std::getenv("QUORVEL_NO_EXCHANGE")) injector.WithoutExchange();
  const int code = cli::RunProgram(
      argc, argv, std::getenv("QUORVEL_AS_UNQUORVEL") ? cli::RunRestoreDriver : cli::RunDriver,
      cli::ArgBudget(),
      [&injector](const convert::Services& chosen,
                  const std::function<int(const convert::Services&)>& run) {
        platform::FaultyFileSystem files(chosen.files, injector);
        platform::FaultyCommandRunner runner(chosen.runner, injector);
        return run({files, runner, chosen.console});
      });
  if (std::getenv("QUORVEL_COUNT_OPS")) std::fprintf(stderr, "%d\n", injector.operations());
  return code;
}
