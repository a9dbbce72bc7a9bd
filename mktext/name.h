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

/// The variable name made from the text file `path`: its last component up to its last '.',
/// in lower case. A name that breaks the spelling rules is made into one: each character in
/// its ASCII form (AsciiForm: "e" for an e with an accent), a run of other characters as one
/// '_', a 't' before it where it does not start with a letter, and cut to 8 ("Été" is "ete",
/// "my notes" "my_notes", "2024" "t2024"). It may still be a reserved name: see UniqueName.
std::string NameFromPath(std::string_view path);

/// `name` where it is no reserved name and `taken` does not hold it; else the first of
/// name_1, name_2, ... (name cut to leave room) that is neither.
template <typename Taken>
std::string UniqueName(std::string_view name, const Taken& taken) {
  std::string unique(name);
  for (int number = 1; IsReservedName(unique) || taken(unique); ++number) {
    std::string suffix(1, '_');
    suffix += std::to_string(number);
    unique.assign(name.substr(0, kMaxNameLength - suffix.size()));
    unique.append(suffix);
  }
  return unique;
}

}  // namespace mktext

#endif  // QUORVEL_MKTEXT_NAME_H_
