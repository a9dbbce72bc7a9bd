/*
 * Sets up console, file-size and interrupt behaviour at program start; handlers are installed for
 * kRecord alone.
 */
#include "platform/process.h"

#include "platform/console.h"
#include "platform/interrupt.h"

namespace platform {

void PrepareProcess(OnInterrupt on_interrupt) {
  KeepRunningWithoutConsole();
  FailWritesPastFileSizeLimit();
  if (on_interrupt == OnInterrupt::kRecord) InstallInterruptHandlers();
}

}  // namespace platform
