// Writes textfile/charset_table.inc: each byte of the calculator's character set as UTF-8, read
// from the calculator charset library, for builds that lack the library (Windows).
//   build/bin/make_charset_table > textfile/charset_table.inc
#include <cstdio>
#include <string>

#include "textfile/charset.h"

int main() {
  std::printf(
      "// Made by textfile/tools/make_charset_table from the calculator charset library; the test\n"
      "// charset_table_test checks it against the library. Each byte of the calculator's\n"
      "// character set as UTF-8 (byte 0 ends a string and has none).\n"
      "inline constexpr const char* kCalculatorCharset[256] = {\n");
  for (int b = 0; b < 256; ++b) {
    std::string utf8 =
        b == 0 ? "" : textfile::CalculatorToUtf8(std::string(1, static_cast<char>(b)));
    std::string literal = "\"";
    for (unsigned char c : utf8) {
      char escaped[8];
      if (c == '"' || c == '\\') {
        std::snprintf(escaped, sizeof escaped, "\\%c", c);
      } else if (c >= 0x20 && c < 0x7f) {
        std::snprintf(escaped, sizeof escaped, "%c", c);
      } else {
        std::snprintf(escaped, sizeof escaped, "\\%03o", c);
      }
      literal += escaped;
    }
    literal += "\"";
    std::printf("    %s,  // 0x%02X\n", literal.c_str(), b);
  }
  std::printf("};\n");
  return 0;
}
