#include "mktext/maker.h"
#include "platform/command_line.h"

int main(int argc, char** argv) {
  platform::KeepRunningWithoutConsole();
  return mktext::RunMaker(platform::SystemArguments(argc, argv), platform::SystemFileSystem(),
                          platform::SystemConsole());
}
