/*
 * Splits names into components, joins them again and compares them, without touching the file
 * system. Splitting and joining turns "\a//b\" into "/a/b".
 */
#include "platform/names.h"

namespace platform {
namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

PathParts SplitPath(std::string_view name) {
  PathParts parts;
  parts.absolute = !name.empty() && (name.front() == '/' || name.front() == '\\');
  std::string current;
  for (char c : name) {
    if (c == '/' || c == '\\') {
      if (!current.empty()) parts.components.push_back(std::move(current));
      // A moved-from string holds an unspecified value, so it is emptied before the next component
      // is gathered.
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) parts.components.push_back(std::move(current));
  return parts;
}

std::string JoinPath(const PathParts& parts) {
  std::string out = parts.absolute ? "/" : "";
  for (std::size_t i = 0; i < parts.components.size(); ++i) {
    if (i > 0) out.push_back('/');
    out += parts.components[i];
  }
  return out;
}

// Bytes outside A to Z must match exactly, so accented letters in different cases differ.
bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

}  // namespace platform
