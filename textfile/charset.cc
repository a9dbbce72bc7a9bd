#include "textfile/charset.h"

#include <memory>

// One declaration of the library's header uses the C keyword `restrict`.
#define restrict __restrict
#include <ticonv.h>
#undef restrict

namespace textfile {

std::string CalculatorToUtf8(std::string_view line) {
  std::string ti(line);
  std::unique_ptr<unsigned short, void (*)(unsigned short*)> wide(
      ticonv_charset_ti_to_utf16(CALC_TI92, ti.c_str()), ticonv_utf16_free);
  if (!wide) return "";
  std::unique_ptr<char, void (*)(char*)> utf8(ticonv_utf16_to_utf8(wide.get()), ticonv_utf8_free);
  return utf8 ? std::string(utf8.get()) : std::string();
}

}  // namespace textfile
