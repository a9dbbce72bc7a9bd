// For the platform's own waits, which must wake when an interrupt arrives.
#ifndef QUORVEL_PLATFORM_INTERRUPT_WAIT_H_
#define QUORVEL_PLATFORM_INTERRUPT_WAIT_H_

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#endif

namespace platform {

#ifdef _WIN32
/// A manual-reset event, set when the first interrupt arrives.
HANDLE InterruptEvent();
#else
/// Adds the signals that interrupt a run to `set`.
void AddInterruptSignals(sigset_t* set);
#endif

}  // namespace platform

#endif  // QUORVEL_PLATFORM_INTERRUPT_WAIT_H_
