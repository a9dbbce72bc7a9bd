/*
 * Runs typed names through completion and then backup naming, with rows whose folders contain
 * dots.
 */
#include "convert/names.h"

#include <gtest/gtest.h>

namespace convert {
namespace {

TEST(Names, CompletionAndBackupLookAtTheLastComponentOnly) {
  struct Case {
    const char* typed;
    const char* completed;
    const char* backup;
  } cases[] = {
      {"TEXTE", "TEXTE.92t", "TEXTE.bak"},
      {"TEXTE.92T", "TEXTE.92T", "TEXTE.bak"},
      {"texte.92t", "texte.92t", "texte.bak"},
      {"TEXTE.TXT", "TEXTE.TXT", "TEXTE.bak"},
      {"ab", "ab.92t", "ab.bak"},
      {".92", ".92.92t", ".92.bak"},
      {"/B", "/B.92t", "/B.bak"},
      {"SUB\\T.92T", "SUB\\T.92T", "SUB\\T.bak"},
      {"a.b.c", "a.b.c", "a.bak"},  // a dot fourth from the end counts as an extension
      {"../ab", "../ab.92t", "../ab.bak"},
      {"a.b/c", "a.b/c.92t", "a.b/c.bak"},
      {"x.92t/y", "x.92t/y.92t", "x.92t/y.bak"},
      {"sub\\a.b", "sub\\a.b.92t", "sub\\a.b.bak"},
  };
  // In ../ab and a.b/c the dot is fourth from the end of the whole name but not within the last
  // component, so counting over the whole name would wrongly leave off .92t.
  for (const Case& c : cases) {
    EXPECT_EQ(CompleteName(c.typed), c.completed) << c.typed;
    EXPECT_EQ(BackupName(CompleteName(c.typed)), c.backup) << c.typed;
  }
}

}  // namespace
}  // namespace convert
