// Splitting must accept any tail, size its block exactly (the splitter aborts otherwise), and
// agree with its own quoting rules: each argument, quoted the way the rules read back, splits
// to itself again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "cli/args.h"

namespace {

void Fail(const char* what) {
  std::fprintf(stderr, "split fuzzer: %s\n", what);
  std::abort();
}

// Quotes `text` so that splitting gives it back: backslashes double before a quote (the
// closing one included), and a quote in the text gets one more backslash.
std::string Quote(std::string_view text) {
  std::string out = "\"";
  std::size_t i = 0;
  while (i <= text.size()) {
    std::size_t run = 0;
    while (i < text.size() && text[i] == '\\') {
      ++run;
      ++i;
    }
    if (i == text.size()) {
      out.append(2 * run, '\\');
      break;
    }
    if (text[i] == '"') {
      out.append(2 * run + 1, '\\');
    } else {
      out.append(run, '\\');
    }
    out.push_back(text[i++]);
  }
  out.push_back('"');
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view tail(reinterpret_cast<const char*>(data), size);
  cli::SplitList list = cli::SplitCommandTail(tail, "Q");
  if (list.size() == 0 || std::strcmp(list.text(0), "Q") != 0) Fail("entry 0 is not the path");
  if (list.size() > 1 + (cli::kMaxTailBytes + 1) / 2) Fail("more arguments than separators allow");
  if (list.vector()[list.size()] != nullptr) Fail("the vector is not closed by a null");

  std::string requoted;
  for (std::size_t i = 1; i < list.size(); ++i) {
    std::string_view text = list.text(i);
    if (list.mark(i) != cli::kQuotedMark && text.find_first_of(" \t") != std::string_view::npos) {
      Fail("an unquoted argument holds a blank or tab");
    }
    requoted += ' ';
    requoted += Quote(text);
  }
  if (requoted.size() > cli::kMaxTailBytes) return 0;
  cli::SplitList again = cli::SplitCommandTail(requoted, "Q");
  if (again.size() != list.size()) Fail("the quoted arguments split into a different count");
  for (std::size_t i = 1; i < list.size(); ++i) {
    if (std::strcmp(again.text(i), list.text(i)) != 0) Fail("a quoted argument changed");
    if (again.mark(i) != cli::kQuotedMark) Fail("a quoted argument is not marked");
  }
  return 0;
}
