// Name rules shared by every implementation of the platform layer: DOS-style paths, where "/"
// and "\" both separate components and letters compare ignoring ASCII case.
#ifndef QUORVEL_PLATFORM_NAMES_H_
#define QUORVEL_PLATFORM_NAMES_H_

#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct PathParts {
  bool absolute = false;                ///< the name started with a separator
  std::vector<std::string> components;  ///< empty components (doubled separators) dropped
};

/// Splits a name at every "/" and "\".
PathParts SplitPath(std::string_view name);

/// The components joined by "/", with a leading "/" when absolute.
std::string JoinPath(const PathParts& parts);

/// True when the two names are equal ignoring the case of ASCII letters.
bool EqualIgnoringCase(std::string_view a, std::string_view b);

}  // namespace platform

#endif  // QUORVEL_PLATFORM_NAMES_H_
