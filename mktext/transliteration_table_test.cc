// The transliteration table that every build uses gives, code point by code point, what glibc's
// iconv gives on this system, and writes the characters the calculator has as themselves.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "mktext/text.h"
#include "mktext/tools/iconv_forms.h"
#include "mktext/transliteration.h"

namespace mktext {
namespace {

std::optional<std::string> Optional(const char* form) {
  return form != nullptr ? std::optional<std::string>(form) : std::nullopt;
}

TEST(TransliterationTable, EveryCodePointAsIconvGivesIt) {
  const tools::IconvForms iconv;
  const Charset& charset = Charset::Calculator();
  int differences = 0;
  for (std::uint32_t c = 0xA0; c < 0x110000 && differences < 20; ++c) {
    if (c >= 0xD800 && c < 0xE000) continue;
    const std::optional<std::string> close = iconv.Close(c, charset);
    const std::optional<std::string> ascii = iconv.Ascii(c);
    if (Optional(CloseForm(c)) != close || Optional(AsciiForm(c)) != ascii) {
      ++differences;
      ADD_FAILURE() << "U+" << std::hex << c << ": iconv gives " << close.value_or("(none)")
                    << " / " << ascii.value_or("(none)")
                    << ": remake transliteration_table.inc with make_transliteration_table";
    }
  }
}

}  // namespace
}  // namespace mktext
