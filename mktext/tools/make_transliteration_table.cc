// Writes mktext/transliteration_table.inc from glibc's iconv (see transliteration.h):
//   build/bin/make_transliteration_table > mktext/transliteration_table.inc
#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "mktext/text.h"
#include "mktext/tools/iconv_forms.h"

namespace {

// An absent form becomes the bare word nullptr and an empty one a pair of quotes, so the table
// keeps "no form" apart from "left out".
std::string Literal(const std::optional<std::string>& text) {
  if (!text) return "nullptr";
  std::string literal = "\"";
  for (unsigned char c : *text) {
    char escaped[8];
    if (c == '"' || c == '\\') {
      std::snprintf(escaped, sizeof escaped, "\\%c", c);
    } else if (c >= 0x20 && c < 0x7f) {
      std::snprintf(escaped, sizeof escaped, "%c", c);
    } else {
      // Three digits are the most an octal escape takes, so a digit that follows in the text stays
      // a character of its own: byte 0xE9 and then "1" give \3511.
      std::snprintf(escaped, sizeof escaped, "\\%03o", c);
    }
    literal += escaped;
  }
  return literal + "\"";
}

}  // namespace

int main() try {
  const mktext::tools::IconvForms iconv;
  const mktext::Charset& charset = mktext::Charset::Calculator();
  std::printf(
      "// Made by mktext/tools/make_transliteration_table from glibc's iconv //TRANSLIT in the\n"
      "// C.UTF-8 locale; transliteration_table_test checks it against iconv. For each code\n"
      "// point above U+007F that has one: its close form in the calculator's characters (where\n"
      "// the calculator lacks it) and its ASCII form.\n"
      "constexpr Form kForms[] = {\n");
  // The rows must come out in ascending order, since Find in transliteration.cc searches them by
  // halving.
  for (std::uint32_t c = 0xA0; c < 0x110000; ++c) {
    if (c >= 0xD800 && c < 0xE000) continue;
    const std::optional<std::string> close = iconv.Close(c, charset);
    const std::optional<std::string> ascii = iconv.Ascii(c);
    // A code point without a row reads back as nullptr for both forms, so leaving it out loses
    // nothing.
    if (!close && !ascii) continue;
    std::printf("    {0x%04X, %s, %s},\n", static_cast<unsigned>(c), Literal(close).c_str(),
                Literal(ascii).c_str());
  }
  std::printf("};\n");
  return 0;
} catch (const std::exception& e) {
  // Standard output holds the table, so the message goes to stderr.
  std::fprintf(stderr, "make_transliteration_table: %s\n", e.what());
  return 1;
}
