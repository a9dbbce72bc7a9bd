// The close and ASCII forms of one code point as glibc's iconv //TRANSLIT gives them in the
// C.UTF-8 locale: what tools/make_transliteration_table writes into the table, and what
// transliteration_table_test holds the table to.
#ifndef QUORVEL_MKTEXT_TOOLS_ICONV_FORMS_H_
#define QUORVEL_MKTEXT_TOOLS_ICONV_FORMS_H_

#include <iconv.h>

#include <clocale>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "mktext/text.h"

namespace mktext::tools {

class IconvForms {
 public:
  /// Sets the C.UTF-8 locale, whose transliterations the table holds.
  IconvForms() {
    if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) throw std::runtime_error("no C.UTF-8");
    latin1_ = iconv_open("ISO-8859-1//TRANSLIT", "UTF-8");
    ascii_ = iconv_open("ASCII//TRANSLIT", "UTF-8");
    from_latin1_ = iconv_open("UTF-8", "ISO-8859-1");
    if (latin1_ == kNone || ascii_ == kNone || from_latin1_ == kNone) {
      throw std::runtime_error("iconv_open failed");
    }
  }
  ~IconvForms() {
    iconv_close(latin1_);
    iconv_close(ascii_);
    iconv_close(from_latin1_);
  }
  IconvForms(const IconvForms&) = delete;
  IconvForms& operator=(const IconvForms&) = delete;

  /// The close form of `c` in the calculator's characters: iconv's Latin-1 form where the
  /// calculator has every character of it (U+2103 as "°C"), else its ASCII form where it has
  /// those; none where `charset` has `c` itself or iconv knows no form ('?').
  std::optional<std::string> Close(std::uint32_t c, const Charset& charset) const {
    const std::string utf8 = EncodeUtf8(c);
    std::uint8_t byte;
    if (charset.Match(utf8, &byte) == utf8.size()) return std::nullopt;
    if (std::optional<std::string> latin1 = Convert(latin1_, utf8)) {
      if (std::optional<std::string> shown = Convert(from_latin1_, *latin1)) {
        if (AllMatch(*shown, charset)) return shown;
      }
    }
    std::optional<std::string> ascii = Ascii(c);
    if (ascii && !AllMatch(*ascii, charset)) return std::nullopt;
    return ascii;
  }

  /// The ASCII form of `c`; none where iconv knows none ('?').
  std::optional<std::string> Ascii(std::uint32_t c) const { return Convert(ascii_, EncodeUtf8(c)); }

 private:
  static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);

  // iconv's answer, or none where it fails or writes the '?' that stands for "no form".
  static std::optional<std::string> Convert(iconv_t cd, const std::string& in) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char out[64];
    char* in_at = const_cast<char*>(in.data());
    std::size_t in_left = in.size();
    char* out_at = out;
    std::size_t out_left = sizeof out;
    if (iconv(cd, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1)) {
      return std::nullopt;
    }
    std::string converted(out, out_at);
    if (converted.find('?') != std::string::npos) return std::nullopt;
    return converted;
  }

  static bool AllMatch(std::string_view text, const Charset& charset) {
    while (!text.empty()) {
      std::uint8_t byte;
      const std::size_t matched = charset.Match(text, &byte);
      if (matched == 0 || byte < 0x20) return false;
      text.remove_prefix(matched);
    }
    return true;
  }

  iconv_t latin1_;
  iconv_t ascii_;
  iconv_t from_latin1_;
};

}  // namespace mktext::tools

#endif  // QUORVEL_MKTEXT_TOOLS_ICONV_FORMS_H_
