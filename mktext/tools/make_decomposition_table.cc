// Writes mktext/decomposition_table.inc from ICU (see transliteration.h):
//   build/bin/make_decomposition_table > mktext/decomposition_table.inc
#include <cstdio>
#include <exception>
#include <string>

#include "mktext/tools/icu_decompositions.h"

int main() try {
  std::printf(
      "// Made by mktext/tools/make_decomposition_table from ICU's NFD; decomposition_table_test\n"
      "// checks it against ICU. The decomposed spelling of each accented letter of the\n"
      "// calculator's character set, and the letter.\n");
  for (const auto& [spelling, code_point] : mktext::tools::IcuDecompositions()) {
    std::string literal = "\"";
    // Unsigned, so that bytes from 0x80 up are not negative in the comparisons or the octal
    // output.
    for (unsigned char c : spelling) {
      char escaped[8];
      if (c == '"' || c == '\\') {
        std::snprintf(escaped, sizeof escaped, "\\%c", c);
      } else if (c >= 0x20 && c < 0x7F) {
        std::snprintf(escaped, sizeof escaped, "%c", c);
      } else {
        // Three octal digits end the escape by themselves, so a digit after it cannot be taken in;
        // an "e" with a combining acute accent becomes e\314\201.
        std::snprintf(escaped, sizeof escaped, "\\%03o", c);
      }
      literal += escaped;
    }
    // The format supplies the closing quote of `literal`.
    std::printf("    {%s\", 0x%04X},\n", literal.c_str(), static_cast<unsigned>(code_point));
  }
  return 0;
} catch (const std::exception& e) {
  // Goes to stderr because stdout is redirected into the table.
  std::fprintf(stderr, "make_decomposition_table: %s\n", e.what());
  return 1;
}
