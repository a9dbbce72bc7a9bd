// The decomposed spellings that every build reads as the calculator's accented letters are
// those of ICU's NFD, for every letter of the calculator's set that has one.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "mktext/tools/icu_decompositions.h"
#include "mktext/transliteration.h"

namespace mktext {
namespace {

TEST(DecompositionTable, EveryAccentedLetterAsIcuSpellsIt) {
  std::vector<std::pair<std::string, std::uint32_t>> table;
  for (const Decomposed& form : DecomposedSpellings()) {
    table.emplace_back(form.spelling, form.code_point);
  }
  EXPECT_EQ(table, tools::IcuDecompositions())
      << "remake decomposition_table.inc with make_decomposition_table";
}

}  // namespace
}  // namespace mktext
