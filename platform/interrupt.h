// Interrupts: the signals by which a user or the system asks a run to stop (SIGINT, SIGTERM,
// SIGHUP; on Windows Ctrl-C and Ctrl-Break). They are recorded, not acted on at once: the
// compressor is stopped, the current file ends through its ordinary failure path, and the
// drivers process no further file.
#ifndef QUORVEL_PLATFORM_INTERRUPT_H_
#define QUORVEL_PLATFORM_INTERRUPT_H_

#include <string>

namespace platform {

class Interrupts {
 public:
  virtual ~Interrupts() = default;
  /// The number of the first interrupt that arrived (SIGTERM, or on Windows SIGINT for Ctrl-C
  /// and SIGBREAK for Ctrl-Break), or 0 while none has.
  virtual int Pending() const = 0;
};

/// The interrupts of this process, recorded from the moment InstallInterruptHandlers has run.
Interrupts& SystemInterrupts();

/// Called once at start. A signal that the program was started with ignored (as nohup ignores
/// SIGHUP) stays ignored.
void InstallInterruptHandlers();

/// Called once at start: a write past the file-size limit (ulimit -f) then fails with an error
/// like any other write, instead of the kernel's SIGXFSZ ending the program in the middle of a
/// file. The compressor inherits this.
void FailWritesPastFileSizeLimit();

/// How a user knows interrupt `number`: "SIGTERM", or on Windows "Ctrl-C".
std::string InterruptName(int number);

}  // namespace platform

#endif  // QUORVEL_PLATFORM_INTERRUPT_H_
