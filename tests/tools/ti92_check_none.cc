// The half of ti92_check that stands in when the build has no calculator file library: every
// call fails with the reason, and tests skip on TifilesAvailable().
#include "tests/tools/ti92_check.h"

namespace tools {
namespace {

bool Missing(std::string* why) {
  *why = "built without the calculator file library (Debian package libtifiles-dev)";
  return false;
}

}  // namespace

bool TifilesAvailable() { return false; }

bool ReadWithTifiles(const std::string&, Variable*, std::string* why, std::string_view) {
  return Missing(why);
}

bool Utf8ToTi92(std::string_view, std::string*, std::string* why) { return Missing(why); }

bool WriteTextWithTifiles(const std::string&, const std::string&, const std::string&,
                          std::span<const std::uint8_t>, std::string* why) {
  return Missing(why);
}

}  // namespace tools
