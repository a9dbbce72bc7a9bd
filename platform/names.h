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

/// The ASCII letter's lower-case form; every other byte as it is.
char LowerAscii(char c);

/// The text with its ASCII letters in lower case; every other byte as it is.
std::string LowerAscii(std::string_view text);

/// The last component of a name: what follows its last "/" or "\" (all of it when there is
/// none). A path that the file system gives back has "/" alone between its components, and no
/// component of it holds a "\" unless it came from a listing of every entry.
std::string_view LastComponent(std::string_view name);

/// What comes before the last component: "" or a folder ending in its separator ("/" alone
/// for a name at the root).
std::string_view FolderOf(std::string_view name);

}  // namespace platform

#endif  // QUORVEL_PLATFORM_NAMES_H_
