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

}  // namespace
}  // namespace platform
