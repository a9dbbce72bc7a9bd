#include "platform/names.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Names, LastComponentAndFolder) {
  struct Case {
    const char* name;
    const char* folder;
    const char* last;
  } cases[] = {
      {"notes.92t", "", "notes.92t"},
      {"sub/notes.92t", "sub/", "notes.92t"},
      {"sub\\notes.92t", "sub\\", "notes.92t"},
      {"a/b\\c", "a/b\\", "c"},
      {"/notes", "/", "notes"},
      {"sub/", "sub/", ""},
      {"", "", ""},
      {"C:notes", "", "C:notes"},  // a drive letter is the file system's to read
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FolderOf(c.name), c.folder) << c.name;
    EXPECT_EQ(LastComponent(c.name), c.last) << c.name;
  }
}

TEST(Names, LowerAsciiChangesAsciiLettersOnly) {
  EXPECT_EQ(LowerAscii("MAIN\\Notes-Z@[`{ÉÜ"), "main\\notes-z@[`{ÉÜ");
}

TEST(Names, LetterCaseIsIgnoredForEveryLetterWithTwoCases) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"TEXTE.92T", "texte.92t", true},
      {"\xC3\x89t\xC3\xA9.92t", "\xC3\xA9T\xC3\x89.92T", true},  // Été, éTÉ
      {"\xC3\x9Cn\xC3\xAF", "\xC3\xBCN\xC3\x8F", true},          // Ünï, üNÏ
      {"\xCE\xA3\xCE\xB9", "\xCF\x83\xCE\x99", true},            // Σι, σΙ
      {"\xE1\xBA\x9E", "\xC3\x9F", true},                        // ẞ, ß
      {"\xE2\x84\xAA", "k", true},                               // the Kelvin sign
      {"\xC3\x9F", "ss", false},                                 // one letter is not two
      {"\xC3\xA9", "e", false},                                  // an accent is no case
      {"\xC4\xB0", "i", false},                                  // İ folds to no one letter
      {"\xE9t\xE9", "\xC9t\xC9", false},  // Latin-1 bytes, no UTF-8: themselves
      {"\xE9T", "\xE9t", true},
      {"a\xC3", "A\xC3", true},  // a sequence cut short
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EqualIgnoringCase(c.a, c.b), c.equal) << c.a << " " << c.b;
    EXPECT_EQ(FoldCase(c.a) == FoldCase(c.b), c.equal) << c.a << " " << c.b;
  }
  EXPECT_EQ(FoldCase("\xC3\x89T\xC3\xA9.92T"), "\xC3\xA9t\xC3\xA9.92t");
  EXPECT_EQ(CharacterLength("\xC3\xA9", 0), 2u);
  EXPECT_EQ(CharacterLength("\xE0\x80\x80", 0), 1u);  // an overlong form
  EXPECT_EQ(CharacterLength("\xED\xA0\x80", 0), 1u);  // a surrogate
  EXPECT_EQ(CharacterLength("\xF0\x9F\x98\x80", 0), 4u);
}

}  // namespace
}  // namespace platform
