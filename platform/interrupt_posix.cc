/*
 * Keeps the first stop signal in one flag, which Pending reads whenever the drivers ask. The
 * handler only stores a number, as little else is permitted inside a signal handler. Installation
 * and AddInterruptSignals share one signal list, so the waits watch for just what is recorded.
 */
#include <signal.h>

#include <string>

#include "platform/interrupt.h"
#include "platform/interrupt_wait.h"

namespace platform {
namespace {

constexpr int kInterruptSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile sig_atomic_t pending = 0;

extern "C" void RecordInterrupt(int number) {
  // The first signal stays: SIGTERM after SIGINT leaves SIGINT pending.
  if (pending == 0) pending = number;
}

class PosixInterrupts final : public Interrupts {
 public:
  int Pending() const override { return pending; }
};

}  // namespace

Interrupts& SystemInterrupts() {
  static PosixInterrupts interrupts;
  return interrupts;
}

void InstallInterruptHandlers() {
  for (int number : kInterruptSignals) {
    struct sigaction old {};
    if (sigaction(number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = RecordInterrupt;
    sigemptyset(&action.sa_mask);
    // Blocks the other two while one is handled, so on one thread they cannot come between the
    // handler's test and its store.
    for (int other : kInterruptSignals) sigaddset(&action.sa_mask, other);
    // File operations in progress carry on; the waits that must wake use ppoll, which a signal
    // always ends.
    action.sa_flags = SA_RESTART;
    sigaction(number, &action, nullptr);
  }
}

void FailWritesPastFileSizeLimit() { signal(SIGXFSZ, SIG_IGN); }

std::string InterruptName(int number) {
  switch (number) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
  }
  return "signal " + std::to_string(number);
}

void AddInterruptSignals(sigset_t* set) {
  for (int number : kInterruptSignals) sigaddset(set, number);
}

}  // namespace platform
