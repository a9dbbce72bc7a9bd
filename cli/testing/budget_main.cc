// quorvel built for the tests with the argument budget that the environment variable
// QUORVEL_ARG_BUDGET gives, when it holds a decimal byte count and nothing else (anything else
// is ignored), so that a test of the binary can make the arguments run out of memory. The
// shipped programs read no variable of their own.
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "cli/program.h"

int main(int argc, char** argv) {
  cli::ArgBudget budget;
  if (const char* value = std::getenv("QUORVEL_ARG_BUDGET"); value != nullptr && *value != '\0') {
    const char* end = value + std::strlen(value);
    std::size_t bytes = 0;
    auto [stop, error] = std::from_chars(value, end, bytes);
    if (error == std::errc() && stop == end) budget = cli::ArgBudget(bytes);
  }
  return cli::RunProgram(argc, argv, cli::RunDriver, budget);
}
