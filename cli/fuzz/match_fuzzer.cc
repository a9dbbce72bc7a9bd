// The wildcard matcher against a plain dynamic-programming matcher of the same rules. The
// first byte says how many of the following bytes are the pattern; the rest is the name.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dir_search.h"
#include "platform/names.h"

namespace {

// The characters of a text, letter case aside.
std::vector<std::string> Characters(std::string_view text) {
  const std::string folded = platform::FoldCase(text);
  std::vector<std::string> characters;
  for (std::size_t at = 0; at < folded.size();) {
    const std::size_t length = platform::CharacterLength(folded, at);
    characters.push_back(folded.substr(at, length));
    at += length;
  }
  return characters;
}

// at[i][j]: the first i pattern characters match the first j name characters.
bool ReferenceMatch(std::string_view typed_pattern, std::string_view typed_name) {
  const std::vector<std::string> pattern = Characters(typed_pattern);
  const std::vector<std::string> name = Characters(typed_name);
  std::vector<std::vector<bool>> at(pattern.size() + 1, std::vector<bool>(name.size() + 1));
  at[0][0] = true;
  for (std::size_t i = 1; i <= pattern.size(); ++i) {
    const std::string& p = pattern[i - 1];
    for (std::size_t j = 0; j <= name.size(); ++j) {
      if (p == "*") {
        at[i][j] = at[i - 1][j] || (j > 0 && at[i][j - 1]);
      } else {
        at[i][j] = j > 0 && at[i - 1][j - 1] && (p == "?" || p == name[j - 1]);
      }
    }
  }
  return at[pattern.size()][name.size()];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 512) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::size_t split = data[0] < rest.size() ? data[0] : rest.size();
  std::string_view pattern = rest.substr(0, split);
  std::string_view name = rest.substr(split);
  if (platform::MatchWildcard(pattern, name) != ReferenceMatch(pattern, name)) {
    std::fprintf(stderr, "match fuzzer: the matchers disagree\n");
    std::abort();
  }
  return 0;
}
