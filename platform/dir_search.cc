#include "platform/dir_search.h"

#include "platform/names.h"

namespace platform {

bool MatchWildcard(std::string_view typed_pattern, std::string_view typed_name) {
  // Letter case aside: both folded, then matched character by character ("?" is one character,
  // however many bytes it takes).
  const std::string pattern = FoldCase(typed_pattern);
  const std::string name = FoldCase(typed_name);
  // Greedy scan that, on a mismatch, lets the latest "*" swallow one more character. Only the
  // latest star needs revisiting: any match found through an earlier one is also found through
  // it, so the cost stays within pattern length times name length.
  constexpr std::size_t kNoStar = std::string_view::npos;
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = kNoStar;
  std::size_t star_n = 0;
  while (n < name.size()) {
    const std::size_t length = CharacterLength(name, n);
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_n = n;
    } else if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      n += length;
    } else if (p < pattern.size() && CharacterLength(pattern, p) == length &&
               pattern.compare(p, length, name, n, length) == 0) {
      p += length;
      n += length;
    } else if (star != kNoStar) {
      p = star + 1;
      star_n += CharacterLength(name, star_n);
      n = star_n;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace platform
