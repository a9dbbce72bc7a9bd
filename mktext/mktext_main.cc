#include "mktext/maker.h"
#include "platform/command_line.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  // A closed console or a file-size limit makes a write fail, reported like any other, instead
  // of ending the run.
  platform::PrepareProcess();
  return mktext::RunMaker(platform::SystemArguments(argc, argv), platform::SystemFileSystem(),
                          platform::SystemConsole());
}
