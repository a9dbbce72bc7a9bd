// The platform services a conversion works with, chosen once by the program (or by a test).
#ifndef QUORVEL_CONVERT_SERVICES_H_
#define QUORVEL_CONVERT_SERVICES_H_

#include <string_view>

#include "platform/command.h"
#include "platform/console.h"
#include "platform/files.h"

namespace convert {

/// Who names the reasons of a failure on standard error, and what it does to a text.
struct Teller {
  std::string_view program;  ///< what every reason line begins with
  std::string_view does;     ///< "texts are `does` where they are"
};
inline constexpr Teller kQuorvelTeller = {"quorvel", "converted"};
inline constexpr Teller kUnquorvelTeller = {"unquorvel", "restored"};
inline constexpr Teller kShowTeller = {"unquorvel", "shown"};

struct Services {
  platform::FileSystem& files;
  platform::CommandRunner& runner;
  platform::Console& console;
  Teller teller = kQuorvelTeller;
};

}  // namespace convert

#endif  // QUORVEL_CONVERT_SERVICES_H_
