// The calculator's rules for the names of variables and folders, and the variable name made
// from a text file's name.
#ifndef QUORVEL_MKTEXT_NAME_H_
#define QUORVEL_MKTEXT_NAME_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace mktext {

inline constexpr std::size_t kMaxNameLength = 8;
/// The folder a new text goes to unless told otherwise, as on the calculator.
inline constexpr std::string_view kDefaultFolder = "main";

/// Why `name` cannot name a variable, or "" when it can: 1 to 8 of the lower-case letters a
/// to z, the digits and '_', starting with a letter, and none of the calculator's reserved
/// names (its system variables, such as xmin, y1 or main).
std::string VariableNameProblem(std::string_view name);

/// The same for a folder, where "main" is the calculator's own folder and allowed.
std::string FolderNameProblem(std::string_view name);

/// True for the names the calculator keeps for its own variables.
bool IsReservedName(std::string_view name);

/// The variable name for the text file `path`: its last component up to its last '.', in
/// lower case. False with the reason in *why when that is no allowed name.
bool NameFromPath(std::string_view path, std::string* name, std::string* why);

}  // namespace mktext

#endif  // QUORVEL_MKTEXT_NAME_H_
