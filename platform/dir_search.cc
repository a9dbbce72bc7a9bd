#include "platform/dir_search.h"

#include "platform/names.h"

namespace platform {

bool MatchWildcard(std::string_view pattern, std::string_view name) {
  // Greedy scan that, on a mismatch, lets the latest "*" swallow one more character. Only the
  // latest star needs revisiting: any match found through an earlier one is also found through
  // it, so the cost stays within pattern length times name length.
  constexpr std::size_t kNoStar = std::string_view::npos;
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = kNoStar;
  std::size_t star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_n = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || LowerAscii(pattern[p]) == LowerAscii(name[n]))) {
      ++p;
      ++n;
    } else if (star != kNoStar) {
      p = star + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace platform
