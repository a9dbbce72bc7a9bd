// What every program of the project does first.
#ifndef QUORVEL_PLATFORM_PROCESS_H_
#define QUORVEL_PLATFORM_PROCESS_H_

namespace platform {

/// What an interrupt (interrupt.h) does to the program.
enum class OnInterrupt {
  kEnd,     ///< the system's default: the program ends at once
  kRecord,  ///< recorded for the program to stop at its next safe point (InstallInterruptHandlers)
};

/// Called once at start, before anything else: a console that goes away makes writes fail
/// (KeepRunningWithoutConsole), a write past the file-size limit fails like any other
/// (FailWritesPastFileSizeLimit), and interrupts do what `on_interrupt` says.
void PrepareProcess(OnInterrupt on_interrupt = OnInterrupt::kEnd);

}  // namespace platform

#endif  // QUORVEL_PLATFORM_PROCESS_H_
