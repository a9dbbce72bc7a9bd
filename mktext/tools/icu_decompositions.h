// The decomposed spellings of the calculator's accented letters as ICU's NFD gives them: what
// tools/make_decomposition_table writes into the table, and what decomposition_table_test
// holds the table to.
#ifndef QUORVEL_MKTEXT_TOOLS_ICU_DECOMPOSITIONS_H_
#define QUORVEL_MKTEXT_TOOLS_ICU_DECOMPOSITIONS_H_

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "mktext/text.h"
#include "textfile/charset.h"

namespace mktext::tools {

/// For each byte of the calculator's character set that shows as one code point with another
/// NFD spelling: that spelling and the code point, in the order of the bytes.
inline std::vector<std::pair<std::string, std::uint32_t>> IcuDecompositions() {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  if (U_FAILURE(status)) throw std::runtime_error("no NFD normalizer");
  std::vector<std::pair<std::string, std::uint32_t>> forms;
  for (int b = 1; b < 256; ++b) {
    const std::string shown = textfile::CalculatorToUtf8(std::string(1, static_cast<char>(b)));
    std::uint32_t c = 0;
    if (shown.empty() || DecodeUtf8(shown, &c) != shown.size()) continue;
    icu::UnicodeString decomposed = nfd->normalize(icu::UnicodeString::fromUTF8(shown), status);
    if (U_FAILURE(status)) throw std::runtime_error("NFD failed");
    std::string spelling;
    decomposed.toUTF8String(spelling);
    if (spelling != shown) forms.emplace_back(spelling, c);
  }
  return forms;
}

}  // namespace mktext::tools

#endif  // QUORVEL_MKTEXT_TOOLS_ICU_DECOMPOSITIONS_H_
