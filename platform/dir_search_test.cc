#include "platform/dir_search.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace platform {
namespace {

TEST(MatchWildcard, Table) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
    const char* why;
  };
  const Case kCases[] = {
      {"*.92t", "TEXTE.92T", true, "letters compare ignoring case"},
      {"TEXTE.92T", "texte.92t", true, "no wildcard: the whole name, ignoring case"},
      {"texte.92t", "texte.92", false, "no wildcard: the name must not be shorter"},
      {"*", "a.b.c", true, "a star crosses dots"},
      {"*", "", true, "a star matches the empty run"},
      {"a*", "a", true, "a star at the end matches nothing left"},
      {"**", "x", true, "stars in a row act as one"},
      {"*.*", "abc", false, "a dot in the pattern needs a dot in the name"},
      {"?", "a", true, "a question mark is one character"},
      {"?", "", false, "a question mark needs a character"},
      {"?", "ab", false, "a question mark is no more than one character"},
      {"a?c", "a.c", true, "a question mark matches a dot"},
      {"a*b*c", "aXbYbZc", true, "the later star takes what the earlier one left"},
      {"*a*b", "xaybzab", true, "a failed try moves the star one step on"},
      {"a*b", "aXbY", false, "the pattern must reach the end of the name"},
      {"*x", "", false, "a star cannot make up a missing character"},
      {"*ab", "aab", true, "a star gives back what it took"},
      {"[a]", "a", false, "brackets are ordinary characters"},
      {"[a]", "[A]", true, "brackets match themselves"},
      {"\xC3\xA9*", "\xC3\x89t\xC3\xA9", true, "every letter folds: e-acute is E-acute"},
      {"?.92t", "\xC3\xA9.92t", true, "a question mark is one character, of any length"},
      {"??.92t", "\xC3\xA9.92t", false, "two question marks need two characters"},
      {"*\xC3\xA9", "\xC3\x89t\xC3\x89", true, "a star gives back a whole character"},
      {"?", "\xE9", true, "a byte that is no UTF-8 is a character of its own"},
      {"e*", "\xC3\xA9", false, "an accent is no letter case"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(MatchWildcard(c.pattern, c.name), c.match)
        << c.pattern << " against " << c.name << ": " << c.why;
  }
}

// A scratch directory with regular files, a subdirectory, hidden entries, a pipe and links.
class DirectorySearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (std::filesystem::temp_directory_path() / "dirsearch.XXXXXX").string();
    // mkdtemp overwrites the six X's in place, so templ must be writable and holds the real
    // directory name afterwards.
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    root_ = templ;
    for (const char* file : {"A.92T", "b.92t", "notes.txt", ".hidden.92t", "sub/B.92T",
                             "sub/.h.92t", "two/x", "TWO/y"}) {
      std::filesystem::create_directories((root_ / file).parent_path());
      std::ofstream(root_ / file) << "x";
    }
    ASSERT_EQ(mkfifo((root_ / "pipe.92t").c_str(), 0644), 0);
    // A relative target is looked up from the link's own directory, so this one reaches A.92T in
    // the scratch directory, while "gone" is never created and leaves its link dangling.
    std::filesystem::create_symlink("A.92T", root_ / "link.92t");
    std::filesystem::create_symlink("gone", root_ / "dangling.92t");
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  // Every name that one search finds, sorted, since the directory's own order is arbitrary.
  static std::vector<std::string> FindAll(const std::string& pattern) {
    DirectorySearch& search = SystemDirectorySearch();
    std::vector<std::string> names;
    std::string name;
    if (search.FindFirst(pattern, &name)) {
      // FindFirst has already delivered a name, so it is stored before FindNext overwrites it.
      do names.push_back(name);
      while (search.FindNext(&name));
    }
    // Runs after a FindFirst that found nothing as well, so both ways of ending a search are
    // covered.
    EXPECT_FALSE(search.FindNext(&name)) << "a finished search stays finished";
    std::sort(names.begin(), names.end());
    return names;
  }

  std::filesystem::path root_;
};

TEST_F(DirectorySearchTest, FindsWhatDosWouldFind) {
  struct Case {
    const char* pattern;  // after the scratch directory and a "/"
    std::vector<std::string> names;
    const char* why;
  };
  const Case kCases[] = {
      {"*",
       {"A.92T", "b.92t", "link.92t", "notes.txt", "sub", "two", "TWO"},
       "files, subdirectories and links to files; never hidden entries, pipes, dangling links"},
      {"*.92T", {"A.92T", "b.92t", "link.92t"}, "names ignore case and come as on disk"},
      {"SUB\\*", {"B.92T"}, "a backslash separates a directory part that ignores case"},
      {"Sub/?.92t", {"B.92T"}, "a slash does too"},
      {"sub//*", {"B.92T"}, "a doubled separator is one"},
      {".*", {}, "hidden entries, \".\" and \"..\" are never found"},
      {"s?b/*", {}, "a wildcard in the directory part finds nothing"},
      {"missing/*", {}, "a directory that does not exist finds nothing"},
      {"A.92T/*", {}, "a file is no directory"},
      {"Two/*", {}, "two directories that differ only in case: neither is guessed"},
      {"two/*", {"x"}, "the exact spelling wins"},
      {"sub\\", {}, "an empty last part matches no name"},
      {"*.none", {}, "no match"},
  };
  for (const Case& c : kCases) {
    std::vector<std::string> expected = c.names;
    // FindAll sorts by byte value, capitals first, while the table is in reading order: the first
    // row becomes A.92T, TWO, b.92t, link.92t, notes.txt, sub, two.
    std::sort(expected.begin(), expected.end());
    // A backslash is an ordinary character to std::filesystem on POSIX, so a pattern such as
    // "SUB\*" reaches the search unchanged and is split there.
    EXPECT_EQ(FindAll((root_ / c.pattern).string()), expected) << c.pattern << ": " << c.why;
  }
}

TEST_F(DirectorySearchTest, PatternWithoutDirectoryPartSearchesTheCurrentDirectory) {
  // The current directory belongs to the whole process, so it is put back at the end, before
  // TearDown deletes the scratch directory.
  std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(root_);
  EXPECT_EQ(FindAll("?.92t"), (std::vector<std::string>{"A.92T", "b.92t"}));
  // Goes up out of the scratch directory and back in by its own name, so "..", backslashes and the
  // differently cased "SUB" are resolved in one pattern.
  EXPECT_EQ(FindAll("..\\" + root_.filename().string() + "\\SUB\\*"),
            std::vector<std::string>{"B.92T"})
      << "\"..\" as a directory part";
  std::filesystem::current_path(before);
}

TEST_F(DirectorySearchTest, DevicesAreNeverFound) {
  // The pattern matches the name "null", so it is the entry's type, a character device, that keeps
  // it out.
  EXPECT_EQ(FindAll("/dev/nul?"), std::vector<std::string>{});
}

TEST_F(DirectorySearchTest, FindFirstStartsAfresh) {
  DirectorySearch& search = SystemDirectorySearch();
  std::string name;
  ASSERT_TRUE(search.FindFirst((root_ / "*.txt").string(), &name));
  // The "*.txt" search is still open here, since FindNext has not yet run to its end. The only
  // visible entry of "sub" is B.92T, so a further name could only come from the old search.
  ASSERT_TRUE(search.FindFirst((root_ / "sub/*").string(), &name));
  EXPECT_EQ(name, "B.92T");
  EXPECT_FALSE(search.FindNext(&name)) << "nothing of the abandoned search is left over";
  EXPECT_FALSE(search.FindFirst((root_ / "*.none").string(), &name));
  EXPECT_FALSE(search.FindNext(&name));
}

}  // namespace
}  // namespace platform
