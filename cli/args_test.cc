/*
 * Checks argument splitting, wildcard expansion and the out-of-memory report by comparing whole
 * lists, so that a wrong mark, text, order or count shows up at once. Splitting tests turn a
 * SplitList into Entry values; expansion tests feed a split list to ExpandWildcards and copy the
 * result out as strings. Directory contents come either from fixed listings in FakeSearch, or from
 * a scratch directory read through DosOrderSearch, which deliberately hands names over in the
 * wrong order. The disk tests change the process's current directory, and the fixture restores it
 * after each one.
 */
#include "cli/args.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/dir_search.h"

namespace cli {
namespace {

// Pairs a mark with its text, so that one vector comparison checks both for every entry and also
// catches a missing or extra one.
struct Entry {
  char mark;
  std::string text;
  bool operator==(const Entry&) const = default;
};

// Lets a failed comparison print its entries; a NUL mark is spelled out because the raw byte would
// be invisible in the output.
std::ostream& operator<<(std::ostream& out, const Entry& e) {
  return out << "[" << (e.mark == '\0' ? std::string("NUL") : std::string(1, e.mark)) << "|"
             << e.text << "]";
}

std::vector<Entry> Entries(const SplitList& list) {
  std::vector<Entry> entries;
  for (std::size_t i = 0; i < list.size(); ++i) entries.push_back({list.mark(i), list.text(i)});
  return entries;
}

// The block holds the vector of addresses and each entry's mark, text and NUL, and no more.
std::size_t ExactBlockSize(const std::vector<Entry>& entries) {
  // The extra address is the final null, and the 2 added per entry is its mark byte and its NUL.
  // With 8-byte addresses, kPath alone (14 characters) needs 2 * 8 + 14 + 2 = 32 bytes.
  std::size_t size = (entries.size() + 1) * sizeof(const char*);
  for (const Entry& e : entries) size += e.text.size() + 2;
  return size;
}

constexpr char kPath[] = "C:\\QUORVEL.EXE";

TEST(SplitCommandTail, Table) {
  struct Case {
    std::string tail;
    std::vector<Entry> args;  // after entry 0
    const char* why;
  };
  // A mark is taken from the tail as it stood, before backslashes are halved: one backslash, a
  // quote and "a" give the text "a with a backslash as its mark. For three backslashes, 3 / 2 = 1
  // is stored, and the odd one left over makes the quote ordinary, so the blank after "a" still
  // separates. In the last case the blank is at offset 126, the last byte read, and "y" at 127 is
  // ignored.
  const Case kCases[] = {
      {"", {}, "an empty tail gives entry 0 alone"},
      {" \t \t ", {}, "blanks and tabs alone give no argument"},
      {"\t a  \t b\t ", {{'a', "a"}, {'b', "b"}}, "any run of blanks and tabs is one separator"},
      {"*.92t /b", {{'*', "*.92t"}, {'/', "/b"}}, "the mark is the first character"},
      {R"("a b")", {{'"', "a b"}}, "a blank between quotes stays, the quotes are not stored"},
      {R"(x"a b"y)", {{'"', "xa by"}}, "a quote in mid-argument marks it too"},
      {R"("a" b)", {{'"', "a"}, {'b', "b"}}, "a blank after the closing quote separates"},
      {R"("")", {{'"', ""}}, "two quotes alone: one empty argument, marked"},
      {R"(a "" b)", {{'a', "a"}, {'"', ""}, {'b', "b"}}, "an empty argument between others"},
      {R"("a"" b")", {{'"', "a b"}}, "two quotes inside a stretch add nothing; it goes on"},
      {R"("a b)", {{'"', "a b"}}, "a stretch without its closing quote runs to the end"},
      {"\"a\tb\"", {{'"', "a\tb"}}, "a tab inside a stretch is stored"},
      {R"(a\b\\c\\\d\\\\)",
       {{'a', R"(a\b\\c\\\d\\\\)"}},
       "backslashes not before a quote are stored as they stand"},
      {R"(\"a b)",
       {{'\\', R"("a)"}, {'b', "b"}},
       "one backslash: an ordinary quote, which neither marks nor opens a stretch"},
      {R"(\\"a b")", {{'"', R"(\a b)"}}, "two backslashes: one, and the quote opens a stretch"},
      {R"(\\\"a b)", {{'\\', R"(\"a)"}, {'b', "b"}}, "three backslashes: one and a quote"},
      {R"(\\\\"a")", {{'"', R"(\\a)"}}, "four backslashes: two, and a delimiter"},
      {R"("a\" b")", {{'"', R"(a" b)"}}, "in a stretch, one backslash: a quote, stretch goes on"},
      {R"("a\\" b)", {{'"', R"(a\)"}, {'b', "b"}}, "in a stretch, two: one, the stretch ends"},
      {R"("a\\\" b")", {{'"', R"(a\" b)"}}, "in a stretch, three: one and a quote"},
      {R"("a\\b c")", {{'"', R"(a\\b c)"}}, "in a stretch, a run not before a quote stays whole"},
      {R"("a\\)", {{'"', R"(a\\)"}}, "a run at the end of the tail, in a stretch"},
      {"a b\rc d", {{'a', "a"}, {'b', "b"}}, "the tail ends at a carriage return"},
      {std::string("a\0b", 3), {{'a', "a"}}, "the tail ends at a NUL"},
      {"\"a\rb\"", {{'"', "a"}}, "the end of the tail ends a quoted stretch too"},
      {std::string(130, 'x'), {{'x', std::string(127, 'x')}}, "no more than 127 bytes are read"},
      {std::string(126, 'x') + " y",
       {{'x', std::string(126, 'x')}},
       "the byte at offset 127 is beyond the tail"},
  };
  for (const Case& c : kCases) {
    SplitList list = SplitCommandTail(c.tail, kPath);
    // Entry 0 comes before the case's own arguments, its mark being the first character of kPath.
    std::vector<Entry> expected = {{'C', kPath}};
    expected.insert(expected.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(Entries(list), expected) << c.why;
    EXPECT_EQ(list.block_size(), ExactBlockSize(expected)) << c.why;
    EXPECT_EQ(list.vector()[list.size()], nullptr) << c.why;
  }
}

TEST(SplitCommandTail, ALongerTailHandedOverWholeIsSplitWhole) {
  // The opening quote stands at offset 127, just past the default limit, so the second argument
  // appears only because the tail's own size is passed. The carriage return then keeps "w" out.
  const std::string tail = std::string(126, 'x') + " \"y z\"\r w";
  EXPECT_EQ(Entries(SplitCommandTail(tail, kPath, tail.size())),
            (std::vector<Entry>{{'C', kPath}, {'x', std::string(126, 'x')}, {'"', "y z"}}))
      << "past byte 127, up to the carriage return";
}

TEST(SplitCommandTail, EntryZeroIsTheProgramPath) {
  EXPECT_EQ(Entries(SplitCommandTail("a", "")), (std::vector<Entry>{{'\0', ""}, {'a', "a"}}))
      << "DOS 2 hands over no path: entry 0 is empty, its mark NUL";
  // The length 10 is given so that the string really holds the NUL and what follows it; built from
  // the literal alone, it would already stop at "Q.EXE".
  EXPECT_EQ(Entries(SplitCommandTail("", std::string("Q.EXE\0junk", 10))),
            (std::vector<Entry>{{'Q', "Q.EXE"}}))
      << "the path ends at its NUL";
}

TEST(SplitArgv, EveryArgumentCountsAsUnquoted) {
  const char* argv[] = {"./quorvel", "*.92t", "\"x*\"", "", "/b", nullptr};
  EXPECT_EQ(Entries(SplitArgv(5, argv)),
            (std::vector<Entry>{
                {'.', "./quorvel"}, {'*', "*.92t"}, {'\0', "\"x*\""}, {'\0', ""}, {'/', "/b"}}))
      << "a quote left by the shell is an ordinary character and does not mark";
  // The array still holds its strings here, so this shows that the count alone decides what is
  // read.
  EXPECT_EQ(Entries(SplitArgv(0, argv)), (std::vector<Entry>{{'\0', ""}}))
      << "no argv at all still gives entry 0";
}

// A directory search that answers from fixed listings, in their order, and records what it
// was asked.
class FakeSearch : public platform::DirectorySearch {
 public:
  // The listing keys are whole patterns compared as plain strings, with no wildcard matching, so a
  // test must list a pattern exactly as ExpandWildcards will ask for it, prefix and letter case
  // included.
  explicit FakeSearch(std::map<std::string, std::vector<std::string>> listings)
      : listings_(std::move(listings)) {}

  bool HasDriveLetters() const override { return true; }
  bool FindFirst(std::string_view pattern, std::string* name) override {
    searched.emplace_back(pattern);
    auto it = listings_.find(std::string(pattern));
    // A pattern without a listing leaves a null pointer, which FindNext reports as nothing found.
    // The pointer refers into listings_, which must therefore not change during a search.
    current_ = it == listings_.end() ? nullptr : &it->second;
    next_ = 0;
    // The first name goes through FindNext as well, so an empty listing fails here in the same way
    // as an exhausted one.
    return FindNext(name);
  }
  bool FindNext(std::string* name) override {
    if (current_ == nullptr || next_ == current_->size()) return false;
    *name = (*current_)[next_++];
    return true;
  }

  // Patterns pile up over successive searches; a test that checks them clears this first.
  std::vector<std::string> searched;

 private:
  std::map<std::string, std::vector<std::string>> listings_;
  const std::vector<std::string>* current_ = nullptr;
  std::size_t next_ = 0;
};

// Copies the strings, since the addresses in the list are valid only as long as the list that owns
// them.
std::vector<std::string> Strings(const ArgumentList& list) {
  return {list.entries().begin(), list.entries().end()};
}

std::vector<std::string> Expand(SplitList split, platform::DirectorySearch& search) {
  ArgBudget budget;
  ArgumentList list;
  // The split list is moved because it owns its block through a unique_ptr and cannot be copied.
  // EXPECT is used rather than ASSERT, which may only stand in a function returning void.
  EXPECT_EQ(ExpandWildcards(std::move(split), search, budget, &list), ExpandStatus::kOk);
  EXPECT_EQ(list.vector()[list.count()], nullptr);
  return Strings(list);
}

std::vector<std::string> ExpandArgs(std::vector<const char*> argv,
                                    platform::DirectorySearch& search) {
  // Supplies entry 0, so that the tables name just the real arguments. The vector was passed by
  // value, so the caller's case is left as it was.
  argv.insert(argv.begin(), "quorvel");
  return Expand(SplitArgv(static_cast<int>(argv.size()), argv.data()), search);
}

TEST(ExpandWildcards, DosSearchResults) {
  // Listings as DOS gives them: capitals, "." and ".." first in a subdirectory, and not sorted.
  FakeSearch search({
      {"*.92T", {"B.92T", "A.92T"}},
      {"A:*.92T", {"D.92T", "C.92T"}},
      {"a:\\Sub\\*.*", {".", "..", "Y.92T", "X.92T"}},
      {"*.", {".", ".."}},
      {"E*", {"EB", "EAB", "E", "EA"}},
  });
  struct Case {
    std::vector<const char*> args;
    std::vector<std::string> expected;  // after entry 0
    const char* why;
  };
  // For "X:Y:*" the last colon before the wildcard is at position 3, not 1, so the drive-like
  // start does not count and no search is made.
  const Case kCases[] = {
      {{"*.92T"}, {"A.92T", "B.92T"}, "found in the order B, A; given sorted"},
      {{"A:*.92T"}, {"A:C.92T", "A:D.92T"}, "a drive letter and colon are the prefix"},
      {{"a:\\Sub\\*.*"},
       {"a:\\Sub\\X.92T", "a:\\Sub\\Y.92T"},
       "the prefix keeps its letters as typed; \".\" and \"..\" are passed over"},
      {{"*."}, {"*."}, "only \".\" and \"..\" found: the pattern stays"},
      {{"E*"}, {"E", "EA", "EAB", "EB"}, "a leading part sorts first"},
      {{"*.92T", "/b", "A:*.92T"},
       {"A.92T", "B.92T", "/b", "A:C.92T", "A:D.92T"},
       "each pattern's names sorted among themselves, a plain argument kept between"},
      {{"AB:X?"}, {"AB:X?"}, "a colon elsewhere than position 1: no search"},
      {{"X:Y:*"}, {"X:Y:*"}, "the last colon before the wildcard decides"},
      {{"*.TXT"}, {"*.TXT"}, "nothing found: the pattern stays as typed"},
  };
  for (const Case& c : kCases) {
    search.searched.clear();
    std::vector<std::string> expected = {"quorvel"};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(ExpandArgs(c.args, search), expected) << c.why;
  }
  // Drops what the table's last case recorded, so that the check below sees the searches of these
  // two arguments alone.
  search.searched.clear();
  ExpandArgs({"AB:X?", "a:\\Sub\\*.*"}, search);
  EXPECT_EQ(search.searched, std::vector<std::string>{"a:\\Sub\\*.*"})
      << "no search for AB:X?; the whole pattern, prefix included, is searched for";
}

TEST(ExpandWildcards, SortsBytesAsUnsigned) {
  // As unsigned bytes, \xE9 is 233 and sorts after "z" (122). Compared as signed 8-bit values it
  // would be -23 and come first.
  FakeSearch search({{"*", {"\xE9t\xE9", "zeta", "Zeta"}}});
  EXPECT_EQ(ExpandArgs({"*"}, search),
            (std::vector<std::string>{"quorvel", "Zeta", "zeta", "\xE9t\xE9"}));
}

TEST(ExpandWildcards, QuotedArgumentsAreNeverExpanded) {
  // The second key begins with a quote because the fourth argument, typed with a backslash before
  // its quote, keeps that quote in its text. Its mark is the backslash, so it is searched for and
  // yields Q.92T.
  FakeSearch search({{"*.92T", {"A.92T"}}, {"\"*.92T", {"Q.92T"}}});
  EXPECT_EQ(Expand(SplitCommandTail(R"("*.92T" *.92T x"*.92T" \"*.92T)", "Q"), search),
            (std::vector<std::string>{"Q", "*.92T", "A.92T", "x*.92T", "Q.92T"}))
      << "quoted anywhere: kept; a quote stored after a backslash does not mark";
}

// Expansion through the system's directory search, on a scratch directory, with the search's
// order reversed and "." and ".." reported where their names match, as DOS reports them in a
// subdirectory.
class DosOrderSearch : public platform::DirectorySearch {
 public:
  bool HasDriveLetters() const override { return true; }
  // Reads the real search to its end before answering, since the order can be reversed only once
  // every name is known. Clearing found_ first lets one object serve several patterns, even when
  // an earlier search was not finished.
  bool FindFirst(std::string_view pattern, std::string* name) override {
    found_.clear();
    std::string one;
    platform::DirectorySearch& real = platform::SystemDirectorySearch();
    if (real.FindFirst(pattern, &one)) {
      do found_.push_back(one);
      while (real.FindNext(&one));
    }
    std::sort(found_.begin(), found_.end());
    // Without a separator, find_last_of gives npos, and npos + 1 wraps to 0, so the whole pattern
    // is taken as the last part.
    std::string_view last = pattern.substr(pattern.find_last_of("/\\") + 1);
    // ".." is pushed before "." because names are served from the back: "." must come out first.
    for (const char* dot : {"..", "."}) {
      if (platform::MatchWildcard(last, dot)) found_.push_back(dot);
    }
    return FindNext(name);
  }
  bool FindNext(std::string* name) override {
    if (found_.empty()) return false;
    *name = found_.back();
    found_.pop_back();
    return true;
  }

 private:
  std::vector<std::string> found_;  // served from the back: ".", "..", then descending names
};

class ExpandOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    before_ = std::filesystem::current_path();
    // mkdtemp overwrites the six X's in place, so the template has to be a writable string, which
    // afterwards holds the real path.
    std::string templ = (std::filesystem::temp_directory_path() / "expand.XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    root_ = templ;
    for (const char* file : {"TEXTE.92T", "autre.92t", "B.92T", ".cache.92t", "notes.txt",
                             "sub/b.92t", "sub/A.92T", "DIR.92t/x"}) {
      // Creating each file's parent is what makes the folders "sub" and "DIR.92t"; for files
      // directly under the root it changes nothing.
      std::filesystem::create_directories((root_ / file).parent_path());
      std::ofstream(root_ / file) << "x";
    }
    // The pipe's name matches "*.92t", so only its file type can keep it out of the results.
    ASSERT_EQ(mkfifo((root_ / "pipe.92t").c_str(), 0644), 0);
    // The patterns in the table are relative, so they find these files only from inside the
    // scratch directory.
    std::filesystem::current_path(root_);
  }
  void TearDown() override {
    // Leaves the scratch directory before it is deleted, so that later tests do not run in a
    // directory that no longer exists.
    std::filesystem::current_path(before_);
    std::filesystem::remove_all(root_);
  }

  std::filesystem::path before_;
  std::filesystem::path root_;
};

TEST_F(ExpandOnDisk, Table) {
  struct Case {
    std::vector<const char*> args;
    std::vector<std::string> expected;  // after entry 0
    const char* why;
  };
  // Capitals sort before small letters in byte order, which puts "autre.92t" behind "TEXTE.92T".
  // "?" stands for one character here, so "?.92T" picks B.92T alone.
  const Case kCases[] = {
      {{"*.92t"},
       {"B.92T", "DIR.92t", "TEXTE.92T", "autre.92t"},
       "sorted; a subdirectory found; the hidden file and the pipe not"},
      {{"sub\\*", "/b", "?.92T"},
       {"sub\\A.92T", "sub\\b.92t", "/b", "B.92T"},
       "two patterns, each sorted, a plain argument between them"},
      {{"SUB\\*.92T"}, {"SUB\\A.92T", "SUB\\b.92t"}, "a DOS pattern finds the folder sub"},
      {{"Sub/*.92T"}, {"Sub/A.92T", "Sub/b.92t"}, "a slash prefix, kept as typed"},
      {{"AB:X?"}, {"AB:X?"}, "a colon at position 2: unchanged"},
      {{"*.none", "texte.92t"}, {"*.none", "texte.92t"}, "no match, and no wildcard: as typed"},
      {{".*"}, {".*"}, "only \".\" and \"..\": unchanged"},
      {{"S?B\\*.92T"}, {"S?B\\*.92T"}, "a wildcard in the directory part finds nothing"},
  };
  DosOrderSearch search;
  for (const Case& c : kCases) {
    std::vector<std::string> expected = {"quorvel"};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(ExpandArgs(c.args, search), expected) << c.why;
  }
}

TEST(ExpandWildcards, FailsCleanlyAtEveryAllocation) {
  FakeSearch search({{"*.92T", {"B.92T", "A.92T", "C.92T"}}, {"S\\*", {".", "..", "X"}}});
  const char* argv[] = {"quorvel", "*.92T", "/b", "S\\*", "*.none"};
  // This first run only measures: its peak sets both the range of budgets that must fail and the
  // smallest one that must succeed.
  ArgBudget roomy;
  ArgumentList list;
  ASSERT_EQ(ExpandWildcards(SplitArgv(5, argv), search, roomy, &list), ExpandStatus::kOk);
  const std::vector<std::string> expected = Strings(list);
  // Every budget short of the peak fails at some node, name or the vector; none may crash,
  // leak or leave a partial list behind.
  for (std::size_t bytes = 0; bytes < roomy.peak(); ++bytes) {
    // Each round needs a fresh budget and a fresh split list, because the expansion draws on the
    // one and takes over the other.
    ArgBudget budget(bytes);
    ArgumentList out;
    EXPECT_EQ(ExpandWildcards(SplitArgv(5, argv), search, budget, &out), ExpandStatus::kOutOfMemory)
        << bytes << " bytes";
    EXPECT_EQ(out.count(), 0u);
  }
  // Together with the loop this pins the peak exactly: one byte less fails, and this amount gives
  // the same list as the roomy budget.
  ArgBudget exact(roomy.peak());
  ASSERT_EQ(ExpandWildcards(SplitArgv(5, argv), search, exact, &list), ExpandStatus::kOk);
  EXPECT_EQ(Strings(list), expected);
}

TEST(ExpandWildcards, DefaultBudgetHoldsAHundredThousandTexts) {
  // Spread over patterns of 1,000 names, as a big folder's texts would be.
  std::map<std::string, std::vector<std::string>> listings;
  std::vector<std::string> patterns;
  for (int p = 0; p < 100; ++p) {
    std::string dir = "FOLDER" + std::to_string(p) + "\\";
    patterns.push_back(dir + "*.92T");
    std::vector<std::string>& names = listings[patterns.back()];
    for (int n = 0; n < 1000; ++n)
      names.push_back("A_LONG_TEXT_NAME_" + std::to_string(n) + ".92T");
  }
  FakeSearch search(std::move(listings));
  std::vector<const char*> argv = {"quorvel"};
  // The addresses are taken only once patterns is complete; while it still grew, its strings could
  // move and leave earlier pointers dangling.
  for (const std::string& p : patterns) argv.push_back(p.c_str());
  ArgBudget budget;
  ArgumentList list;
  ASSERT_EQ(
      ExpandWildcards(SplitArgv(static_cast<int>(argv.size()), argv.data()), search, budget, &list),
      ExpandStatus::kOk);
  // 100 patterns of 1,000 names each, plus entry 0.
  EXPECT_EQ(list.count(), 100'001u);
}

// Keeps each write as an element of its own, so a test can check where one call ends and the next
// begins, as well as the text.
class RecordingConsole : public platform::Console {
 public:
  void Out(std::string_view text) override { out.emplace_back(text); }
  void Err(std::string_view text) override { err.emplace_back(text); }
  std::vector<std::string> out;
  std::vector<std::string> err;
};

TEST(ReportArgumentSpaceFailure, WritesTheRunTimeErrorToStandardError) {
  RecordingConsole console;
  ReportArgumentSpaceFailure(console);
  EXPECT_EQ(console.err,
            (std::vector<std::string>{"\r\n", "run-time error ",
                                      "R6008\r\n- not enough space for arguments\r\n"}));
  // Nothing may reach standard output, where it could mix with a program's redirected results.
  EXPECT_TRUE(console.out.empty());
}

}  // namespace
}  // namespace cli
