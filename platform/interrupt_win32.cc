// Ctrl-C and Ctrl-Break reach the program through a handler that the system runs on a thread
// of its own: it records the event and sets an event object that the compressor's wait also
// waits for. Closing the console window, logging off and shutting down are left to the system,
// which ends the program; the job object of the compressor then ends the compressor with it.
#include <windows.h>

#include <csignal>

#include "platform/interrupt.h"
#include "platform/interrupt_wait.h"

namespace platform {
namespace {

// The console events as the C runtime numbers them.
constexpr int kCtrlC = SIGINT;
constexpr int kCtrlBreak = SIGBREAK;

volatile LONG pending = 0;

HANDLE Event() {
  static HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event;
}

BOOL WINAPI RecordInterrupt(DWORD type) {
  LONG number = 0;
  if (type == CTRL_C_EVENT) {
    number = kCtrlC;
  } else if (type == CTRL_BREAK_EVENT) {
    number = kCtrlBreak;
  } else {
    return FALSE;
  }
  InterlockedCompareExchange(&pending, number, 0);
  SetEvent(Event());
  return TRUE;
}

class Win32Interrupts final : public Interrupts {
 public:
  int Pending() const override {
    return static_cast<int>(InterlockedCompareExchange(&pending, 0, 0));
  }
};

}  // namespace

Interrupts& SystemInterrupts() {
  static Win32Interrupts interrupts;
  return interrupts;
}

void InstallInterruptHandlers() {
  Event();
  SetConsoleCtrlHandler(RecordInterrupt, TRUE);
}

void FailWritesPastFileSizeLimit() {}

std::string InterruptName(int number) {
  if (number == kCtrlC) return "Ctrl-C";
  if (number == kCtrlBreak) return "Ctrl-Break";
  return "interrupt " + std::to_string(number);
}

HANDLE InterruptEvent() { return Event(); }

}  // namespace platform
