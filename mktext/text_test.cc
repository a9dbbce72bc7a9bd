// The pure rules of mktext: variable names, and text made into variable data.
#include "mktext/text.h"

#include <gtest/gtest.h>

#include <string>

#include "mktext/maker.h"
#include "mktext/name.h"

namespace mktext {
namespace {

// Refused paths carry an empty name and a piece of the expected reason; accepted ones carry the
// name and leave the reason empty.
TEST(Name, FromTheFilesNameByTheCalculatorsRules) {
  struct Case {
    const char* path;
    const char* name;     // "" when refused
    const char* problem;  // part of the reason when refused
  } cases[] = {
      {"notes.txt", "notes", ""},
      {"dir/Notes.TXT", "notes", ""},  // lower case, folder left out
      {"C:\\Texts\\ab_1.txt", "ab_1", ""},
      {"a.b.txt", "", "holds '.'"},  // only the last extension goes
      {"noext", "noext", ""},
      {"abcdefgh.txt", "abcdefgh", ""},  // 8: the most
      {"abcdefghi.txt", "", "has 9 characters"},
      {"2024.txt", "", "does not start with a letter"},
      {"_x.txt", "", "does not start with a letter"},
      {"my notes.txt", "", "holds a blank"},
      {"caf\xC3\xA9.txt", "", "holds another character"},
      {"x-y.txt", "", "holds '-'"},
      {".txt", "", "holds '.'"},
      {"xmin.txt", "", "keeps for itself"},
      {"main.txt", "", "keeps for itself"},
      {"y1.txt", "", "keeps for itself"},
      {"xt99.txt", "", "keeps for itself"},
      {"y100.txt", "y100", ""},  // the numbered names stop at 99
      {"y0.txt", "y0", ""},
      {"y01.txt", "y01", ""},
  };
  for (const Case& c : cases) {
    std::string name;
    std::string why;
    const bool made = NameFromPath(c.path, &name, &why);
    // The empty name in the table stands for a refusal, so this one comparison catches both a
    // wrongly accepted path and a wrongly refused one.
    EXPECT_EQ(made, *c.name != '\0') << c.path << ": " << why;
    if (made) {
      EXPECT_EQ(name, c.name) << c.path;
    } else {
      // Matching a fragment leaves the rest of the message free to change.
      EXPECT_NE(why.find(c.problem), std::string::npos) << c.path << ": " << why;
      // Whatever the cause, a refusal has to mention the option -n NAME.
      EXPECT_NE(why.find("-n NAME"), std::string::npos) << why;
    }
  }
  // An empty answer means the name is fine. A folder may be called main although a variable may
  // not, while xmin is refused for both.
  EXPECT_EQ(FolderNameProblem("main"), "");
  EXPECT_NE(FolderNameProblem("xmin"), "");
  EXPECT_NE(FolderNameProblem("toolongname"), "");
}

// Only a dot after the last separator, slash or backslash, starts an extension, so dir.v2 stays
// whole; a dot that opens the name does not count either.
TEST(OutputName, TheLastExtensionReplaced) {
  EXPECT_EQ(OutputName("notes.txt"), "notes.92t");
  EXPECT_EQ(OutputName("a.b.txt"), "a.b.92t");
  EXPECT_EQ(OutputName("notes"), "notes.92t");
  EXPECT_EQ(OutputName("dir.v2/notes"), "dir.v2/notes.92t");
  EXPECT_EQ(OutputName("dir.v2\\notes"), "dir.v2\\notes.92t");
  EXPECT_EQ(OutputName(".profile"), ".profile.92t");
}

// Built from a range, so the zero bytes in the data are kept and compared too.
std::string Bytes(const TextData& made) { return std::string(made.data.begin(), made.data.end()); }

// The variable data around calculator bytes: size field, cursor, the lines, 00, end tag.
std::string Data(const std::string& lines) {
  // The size field does not count itself: cursor 2, lines, then 00 and end tag 2. Empty text has
  // the single line " ", so the size is 5 and the bytes are 00 05 00 01 20 00 E0.
  const std::size_t size = 2 + lines.size() + 2;
  // High byte first. The braces list single characters, so the zeros become bytes of the string.
  return std::string{static_cast<char>(size >> 8), static_cast<char>(size & 0xFF), 0, 1} + lines +
         std::string{0, '\xE0'};
}

TEST(MakeTextData, LinesCharactersAndTabs) {
  struct Case {
    const char* what;
    std::string utf8;
    // A line opens with a blank as its command character, and \r separates lines. Tab stops are
    // counted without that blank: "a" and a tab give 7 blanks, eight characters and a tab give 8.
    std::string lines;  // in the calculator's bytes, command characters included
  } cases[] = {
      {"empty: one empty line", "", " "},
      {"a last line end adds no line", "a\n", " a"},
      {"an empty line inside", "a\n\nb", " a\r \r b"},
      {"CRLF", "a\r\nb\r\n", " a\r b"},
      {"byte-order mark", "\xEF\xBB\xBFhi", " hi"},
      {"a mark later is a character the calculator lacks", "a\xEF\xBB\xBF", " a?"},
      {"French: \xC3\xA0 is E0 like the end tag", "Voil\xC3\xA0 \xC3\xA9t\xC3\xA9",
       " Voil\xE0 \xE9t\xE9"},
      {"calculator symbols", "\xE2\x89\xA4\xE2\x88\x9A\xCF\x80", " \x9C\xA8\x8C"},
      {"two code points, one character", "x\xCC\x85=1", " \x9A=1"},
      {"tabs to the next stop of 8", "a\tb\n\tc\n12345678\tx",
       " a       b\r         c\r 12345678        x"},
      {"a tab after a two-byte character", "\xC3\xA9\tx", " \xE9       x"},
      {"unmappable", "5 \xE2\x82\xAC", " 5 ?"},
  };
  for (const Case& c : cases) {
    const TextData made = MakeTextData(c.utf8, Charset::Calculator());
    // Stops at the first refusal, since comparing the bytes would then say nothing useful.
    ASSERT_EQ(made.error, TextError::kNone) << c.what;
    EXPECT_EQ(Bytes(made), Data(c.lines)) << c.what;
  }
}

TEST(MakeTextData, RefusalsAndReplacementsNamedByLineAndColumn) {
  struct Case {
    const char* what;
    // A std::string, because the NUL case needs an explicit length of 3 to keep its last byte.
    std::string utf8;
    TextError error;
    // Both count from 1, and columns count characters, not bytes: the NUL after the two-byte
    // \xC3\xA9 is in column 2.
    std::size_t line, column;
    // For kNotUtf8 this is the first byte of the bad sequence, as no code point could be decoded.
    std::uint32_t code_point;
  } cases[] = {
      {"bell", "ok\nab\acd", TextError::kControlCharacter, 2, 3, 0x07},
      {"lone CR", "a\rb", TextError::kControlCharacter, 1, 2, 0x0D},
      {"NUL", std::string("\xC3\xA9\0", 3), TextError::kControlCharacter, 1, 2, 0x00},
      {"DEL", "\x7F", TextError::kControlCharacter, 1, 1, 0x7F},
      {"C1 control", "\xC2\x85", TextError::kControlCharacter, 1, 1, 0x85},
      {"Latin-1", "caf\xE9", TextError::kNotUtf8, 1, 4, 0xE9},
      {"overlong", "\xC0\xAF", TextError::kNotUtf8, 1, 1, 0xC0},
      {"surrogate", "\xED\xA0\x80", TextError::kNotUtf8, 1, 1, 0xED},
      {"cut short", "ab\xE2\x82", TextError::kNotUtf8, 1, 3, 0xE2},
  };
  for (const Case& c : cases) {
    const TextData made = MakeTextData(c.utf8, Charset::Calculator());
    EXPECT_EQ(made.error, c.error) << c.what;
    EXPECT_EQ(made.where.line, c.line) << c.what;
    EXPECT_EQ(made.where.column, c.column) << c.what;
    EXPECT_EQ(made.code_point, c.code_point) << c.what;
    // A refusal leaves no partial data behind.
    EXPECT_TRUE(made.data.empty()) << c.what;
  }
  // The euro sign and the snowman are replaced; x with its overline has a calculator character and
  // is not counted.
  const TextData made =
      MakeTextData("ok\n\t\xE2\x82\xAC x\xCC\x85 \xE2\x98\x83", Charset::Calculator());
  ASSERT_EQ(made.error, TextError::kNone);
  EXPECT_EQ(made.replaced, 2u);
  EXPECT_EQ(made.first_replaced.line, 2u);
  EXPECT_EQ(made.first_replaced.column, 2u);  // columns count input characters, a tab as one
}

TEST(MakeTextData, SizeLimit) {
  // One line of n characters: size field 2 + command character 1 + n + 00 and end tag 2.
  const TextData under = MakeTextData(std::string(kMaxTextSize - 5, 'a'), Charset::Calculator());
  EXPECT_EQ(under.error, TextError::kNone);
  EXPECT_EQ(under.size, kMaxTextSize);
  // Both bytes FF make 65535, the most a two-byte size field can hold.
  EXPECT_EQ(under.data[0], 0xFF);
  EXPECT_EQ(under.data[1], 0xFF);
  const TextData over = MakeTextData(std::string(kMaxTextSize - 4, 'a'), Charset::Calculator());
  EXPECT_EQ(over.error, TextError::kTooLong);
  // The size is reported in full even when refused, not wrapped round to 0.
  EXPECT_EQ(over.size, kMaxTextSize + 1);
}

}  // namespace
}  // namespace mktext
