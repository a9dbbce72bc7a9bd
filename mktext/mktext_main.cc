#include "mktext/maker.h"
#include "platform/command_line.h"
#include "platform/interrupt.h"

int main(int argc, char** argv) {
  platform::KeepRunningWithoutConsole();
  // A file-size limit makes a write fail, reported like any other, instead of ending the run.
  platform::FailWritesPastFileSizeLimit();
  return mktext::RunMaker(platform::SystemArguments(argc, argv), platform::SystemFileSystem(),
                          platform::SystemConsole());
}
