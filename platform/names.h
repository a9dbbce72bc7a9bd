// Name rules shared by every implementation of the platform layer: DOS-style paths, where "/"
// and "\" both separate components and letters compare ignoring their case.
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

/// The one rule of letter case for names, in every program and on every system: `name` with
/// each letter in the one form that stands for all its cases (Unicode's simple case folding of
/// UTF-8: "É" and "é" alike, "ẞ" and "ß", but never one letter for two, so "ß" is not "ss").
/// Bytes that are not UTF-8 stand for themselves.
std::string FoldCase(std::string_view name);

/// True when the two names are equal letter case aside (FoldCase).
bool EqualIgnoringCase(std::string_view a, std::string_view b);

/// The length of the character that starts at `at` in `text`: 1 for ASCII and for a byte that
/// starts no UTF-8 character, else the length of its UTF-8 sequence.
std::size_t CharacterLength(std::string_view text, std::size_t at);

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

/// The words of `line`, split at runs of blanks (spaces and tabs).
std::vector<std::string> SplitAtBlanks(std::string_view line);

}  // namespace platform

#endif  // QUORVEL_PLATFORM_NAMES_H_
