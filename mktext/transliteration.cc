/*
 * Answers both form lookups by one binary search in a generated table sorted by code point, and
 * hands out a second generated table as a span; everything returned points to static data.
 */
#include "mktext/transliteration.h"

#include <algorithm>
#include <iterator>

namespace mktext {
namespace {

struct Form {
  std::uint32_t code_point;
  const char* close;  ///< nullptr: the calculator has the character, or nothing fits
  const char* ascii;  ///< nullptr: no ASCII form
};

#include "mktext/transliteration_table.inc"

const Form* Find(std::uint32_t c) {
  const Form* found = std::lower_bound(
      std::begin(kForms), std::end(kForms), c,
      [](const Form& form, std::uint32_t code_point) { return form.code_point < code_point; });
  // lower_bound stops at the first row not below c, which may be a later code point or the end.
  return found != std::end(kForms) && found->code_point == c ? found : nullptr;
}

constexpr Decomposed kDecomposed[] = {
#include "mktext/decomposition_table.inc"
};

}  // namespace

std::span<const Decomposed> DecomposedSpellings() { return kDecomposed; }

const char* CloseForm(std::uint32_t c) {
  const Form* form = Find(c);
  return form != nullptr ? form->close : nullptr;
}

const char* AsciiForm(std::uint32_t c) {
  const Form* form = Find(c);
  return form != nullptr ? form->ascii : nullptr;
}

}  // namespace mktext
