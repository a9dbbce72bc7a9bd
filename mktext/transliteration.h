// Close forms of the characters the calculator does not have, and the ASCII forms that file
// names are made into variable names with.
//
// Both come from glibc's iconv //TRANSLIT (in the C.UTF-8 locale), the transliteration that
// Debian's own tools use: it is kept with the C library, knows the quotes, dashes, ligatures,
// currency signs and accented letters of every script's Latin forms, and needs nothing beside
// the system. The Windows programs have no iconv, and a locale would change its answers, so
// the forms are a table made once from it (tools/make_transliteration_table) and checked in;
// transliteration_table_test holds the table to iconv's answers on Linux, so that both systems
// write the same bytes.
#ifndef QUORVEL_MKTEXT_TRANSLITERATION_H_
#define QUORVEL_MKTEXT_TRANSLITERATION_H_

#include <cstdint>
#include <span>

namespace mktext {

/// How the code point `c`, which the calculator does not have, is written with characters it
/// has: "'" for U+2019, "EUR" for U+20AC, "oe" for U+0153, "" for one that is left out (a
/// combining accent, a soft hyphen); nullptr where nothing fits (a snowman, an emoji).
const char* CloseForm(std::uint32_t c);

/// A letter with accents written as its base letter and combining accents, as some systems
/// write file names and texts (Unicode's decomposed form, NFD), and the letter it stands for.
struct Decomposed {
  const char* spelling;
  std::uint32_t code_point;
};

/// The decomposed spellings of the calculator's own accented letters, from ICU's NFD (a table
/// made by tools/make_decomposition_table; decomposition_table_test holds it to ICU).
std::span<const Decomposed> DecomposedSpellings();

/// The ASCII form of the code point `c` above U+007F: "e" for U+00E9, "EUR" for U+20AC;
/// nullptr where there is none.
const char* AsciiForm(std::uint32_t c);

}  // namespace mktext

#endif  // QUORVEL_MKTEXT_TRANSLITERATION_H_
