// The platform services a conversion works with, chosen once by the program (or by a test).
#ifndef QUORVEL_CONVERT_SERVICES_H_
#define QUORVEL_CONVERT_SERVICES_H_

#include "platform/command.h"
#include "platform/console.h"
#include "platform/files.h"

namespace convert {

struct Services {
  platform::FileSystem& files;
  platform::CommandRunner& runner;
  platform::Console& console;
};

}  // namespace convert

#endif  // QUORVEL_CONVERT_SERVICES_H_
