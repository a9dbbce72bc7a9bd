// The pure rules of mktext: variable names, and text made into variable data.
#include "mktext/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "mktext/maker.h"
#include "mktext/name.h"

namespace mktext {
namespace {

// Paths with either kind of slash go in, and a name of at most eight characters that starts with a
// letter is expected out. A first character that is no letter gets a "t" before it, as in "t2024"
// and "t_x".
TEST(Name, MadeFromAnyFilesName) {
  // A literal is split after a hex escape when the next character is itself a hex digit: \x9F
  // followed directly by "e" would be read as one longer escape.
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {
      {"notes.txt", "notes"},
      {"dir/Notes.TXT", "notes"},  // lower case, folder left out
      {"C:\\Texts\\ab_1.txt", "ab_1"},
      {"noext", "noext"},
      {"abcdefgh.txt", "abcdefgh"},  // 8: the most
      {"x_.txt", "x_"},              // a name already allowed stays as it is
      {"abcdefghi.txt", "abcdefgh"},
      {"a.b.txt", "a_b"},  // only the last extension goes
      {"2024.txt", "t2024"},
      {"_x.txt", "t_x"},
      {"my notes.txt", "my_notes"},
      {"x - y.txt", "x_y"},  // a run of other characters is one _
      {"\xC3\x89t\xC3\xA9.txt", "ete"},
      {"\xC5\x92uvre \xE2\x82\xAC.txt", "oeuvre_e"},
      {"Stra\xC3\x9F"
       "e.txt",
       "strasse"},
      {"\xE2\x98\x83.txt", "t_"},  // nothing fits the snowman
      {"caf\xE9.txt", "caf_"},     // not UTF-8
      {".txt", "t_txt"},
      // Reserved names are made unique by UniqueName, not here.
      {"xmin.txt", "xmin"},
      {"y100.txt", "y100"},
  };
  for (const Case& c : cases) EXPECT_EQ(NameFromPath(c.path), c.name) << c.path;
}

// The number has to fit within the eight characters, so "abcdefgh" is cut to six before "_1" is
// tried; as "abcdef_1" is taken, "abcdef_2" is expected. "xmin" is not in `taken` and still gets a
// number, so UniqueName has to know the reserved names by itself.
TEST(Name, UniqueAmongReservedAndTakenNames) {
  const std::set<std::string> taken = {"notes", "notes_1", "abcdefgh", "abcdef_1"};
  // The set's default comparison takes no string_view, hence the conversion to std::string for the
  // lookup.
  const auto is_taken = [&taken](std::string_view n) { return taken.count(std::string(n)) > 0; };
  struct Case {
    const char* name;
    const char* unique;
  } cases[] = {
      {"fresh", "fresh"}, {"notes", "notes_2"}, {"xmin", "xmin_1"}, {"main", "main_1"},
      {"y1", "y1_1"},     {"xt99", "xt99_1"},   {"y100", "y100"},   {"abcdefgh", "abcdef_2"},
  };
  for (const Case& c : cases) EXPECT_EQ(UniqueName(c.name, is_taken), c.unique) << c.name;
}

// The reserved names have narrow edges: "y1" is refused while "y0" and "y01" are allowed.
TEST(Name, TheCalculatorsRules) {
  struct Case {
    const char* name;
    const char* problem;  // part of the reason; "" when allowed
  } cases[] = {
      {"notes", ""},
      {"abcdefghi", "has 9 characters"},
      {"2024", "does not start with a letter"},
      {"my notes", "holds a blank"},
      {"x-y", "holds '-'"},
      {"xmin", "keeps for itself"},
      {"main", "keeps for itself"},
      {"y1", "keeps for itself"},
      {"xt99", "keeps for itself"},
      {"y0", ""},
      {"y01", ""},
  };
  for (const Case& c : cases) {
    const std::string problem = VariableNameProblem(c.name);
    // An allowed name needs its own check, since find("") succeeds in any string and would let
    // every message pass.
    if (*c.problem == '\0') {
      EXPECT_EQ(problem, "") << c.name;
    } else {
      EXPECT_NE(problem.find(c.problem), std::string::npos) << c.name << ": " << problem;
    }
  }
  // "main" is refused as a variable name above but is a valid folder, so the two functions cannot
  // share one list of refused names.
  EXPECT_EQ(FolderNameProblem("main"), "");
  EXPECT_NE(FolderNameProblem("xmin"), "");
  EXPECT_NE(FolderNameProblem("toolongname"), "");
}

TEST(OutputName, TheLastExtensionReplaced) {
  EXPECT_EQ(OutputName("notes.txt"), "notes.92t");
  EXPECT_EQ(OutputName("a.b.txt"), "a.b.92t");
  EXPECT_EQ(OutputName("notes"), "notes.92t");
  // A dot in a folder name starts no extension, whichever slash follows it.
  EXPECT_EQ(OutputName("dir.v2/notes"), "dir.v2/notes.92t");
  EXPECT_EQ(OutputName("dir.v2\\notes"), "dir.v2\\notes.92t");
  // A leading dot starts no extension either, so the whole name is kept.
  EXPECT_EQ(OutputName(".profile"), ".profile.92t");
  // The second argument goes between the stem and the new extension.
  EXPECT_EQ(OutputName("gpl.txt", "07"), "gpl07.92t");
}

std::string Bytes(const TextData& made) { return std::string(made.data.begin(), made.data.end()); }

// The variable data around calculator bytes: size field, cursor, the lines, 00, end tag.
std::string Data(const std::string& lines) {
  // Two bytes of cursor, the lines, then 00 and the end tag: the single line " " gives 5.
  const std::size_t size = 2 + lines.size() + 2;
  // The braces select the initializer-list constructor, so the zero bytes become characters of the
  // string instead of a count or a terminator.
  return std::string{static_cast<char>(size >> 8), static_cast<char>(size & 0xFF), 0, 1} + lines +
         std::string{0, '\xE0'};
}

// Each row compares the complete variable data, so a wrong size field or tail fails as well as a
// wrong character. The tab rows show that width is counted in calculator characters: a two-byte
// letter before a tab still leaves seven spaces.
TEST(MakeTextData, LinesCharactersAndTabs) {
  struct Case {
    const char* what;
    std::string utf8;
    std::string lines;  // in the calculator's bytes, command characters included
  } cases[] = {
      {"empty: one empty line", "", " "},
      {"a last line end adds no line", "a\n", " a"},
      {"an empty line inside", "a\n\nb", " a\r \r b"},
      {"CRLF", "a\r\nb\r\n", " a\r b"},
      {"byte-order mark", "\xEF\xBB\xBFhi", " hi"},
      {"a mark later is a character the calculator lacks, and left out", "a\xEF\xBB\xBF", " a"},
      {"French: \xC3\xA0 is E0 like the end tag", "Voil\xC3\xA0 \xC3\xA9t\xC3\xA9",
       " Voil\xE0 \xE9t\xE9"},
      {"calculator symbols", "\xE2\x89\xA4\xE2\x88\x9A\xCF\x80", " \x9C\xA8\x8C"},
      {"two code points, one character", "x\xCC\x85=1", " \x9A=1"},
      {"tabs to the next stop of 8", "a\tb\n\tc\n12345678\tx",
       " a       b\r         c\r 12345678        x"},
      {"a tab after a two-byte character", "\xC3\xA9\tx", " \xE9       x"},
      {"form feed ends a line", "a\fb", " a\r b"},
      {"a page break's line is one empty line", "a\n\f\nb\n\f\r\nc\f", " a\r \r b\r \r c"},
      // The close forms where the calculator lacks a character; its own stay as they are.
      {"quotes, dashes", "\xE2\x80\x99\xE2\x80\x9Cx\xE2\x80\x9D \xE2\x80\x93\xE2\x80\x94",
       " '\"x\" ---"},  // an em dash is two
      {"euro, ligature", "5 \xE2\x82\xAC \xC5\x93uf \xC5\x92", " 5 EUR oeuf OE"},
      {"degrees Celsius, in Latin-1", "\xE2\x84\x83",
       " \xB0"
       "C"},
      {"the calculator's own: ellipsis, accents, minus", "\xE2\x80\xA6\xC3\xA9\xC3\xBF\xE2\x88\x92",
       " \xA0\xE9\xFF\xAD"},
      {"accents written apart, as the letters they stand for",
       "e\xCC\x81t\xC3\xA9 A\xCC\x80 =\xCC\xB8", " \xE9t\xE9 \xC0 \x9D"},
      {"the no-break space and soft hyphen, which it lacks",
       "a\xC2\xA0"
       "b\xC2\xAD",
       " a b-"},
      {"unmappable", "5 \xE2\x98\x83", " 5 ?"},
  };
  for (const Case& c : cases) {
    const TextData made = MakeTextData(c.utf8, Charset::Calculator());
    // Stops the test at the first refused row, as comparing its cleared data would add nothing.
    ASSERT_EQ(made.error, TextError::kNone) << c.what;
    EXPECT_EQ(Bytes(made), Data(c.lines)) << c.what;
  }
}

// Columns count code points and not bytes: the NUL after a two-byte letter is expected in column
// 2. That row gives its length explicitly, because a plain literal would end at the NUL. For
// kNotUtf8 the expected code point is the first byte of the bad sequence, as 0xE2 for the one cut
// short.
TEST(MakeTextData, RefusalsAndReplacementsNamedByLineAndColumn) {
  struct Case {
    const char* what;
    std::string utf8;
    TextError error;
    std::size_t line, column;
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
    EXPECT_TRUE(made.data.empty()) << c.what;
  }
  const TextData made =
      MakeTextData("ok\n\t\xE2\x82\xAC x\xCC\x85 \xE2\x98\x83", Charset::Calculator());
  ASSERT_EQ(made.error, TextError::kNone);
  EXPECT_EQ(made.replaced, 1u);
  EXPECT_EQ(made.first_replaced.line, 2u);
  EXPECT_EQ(made.first_replaced.column, 7u);  // columns count input characters, a tab as one
  // The euro sign has a close form, so it counts here and not in `replaced`.
  EXPECT_EQ(made.transliterated, 1u);
  EXPECT_EQ(made.first_transliterated.line, 2u);
  EXPECT_EQ(made.first_transliterated.column, 2u);
  EXPECT_EQ(made.first_transliterated_code_point, 0x20ACu);
}

TEST(MakeTextData, SizeLimit) {
  // One line of n characters: size field 2 + command character 1 + n + 00 and end tag 2.
  const TextData under = MakeTextData(std::string(kMaxTextSize - 5, 'a'), Charset::Calculator());
  EXPECT_EQ(under.error, TextError::kNone);
  EXPECT_EQ(under.size, kMaxTextSize);
  EXPECT_EQ(under.data[0], 0xFF);
  EXPECT_EQ(under.data[1], 0xFF);
  // One character more makes 65536, which two bytes cannot hold; the size is still reported.
  const TextData over = MakeTextData(std::string(kMaxTextSize - 4, 'a'), Charset::Calculator());
  EXPECT_EQ(over.error, TextError::kTooLong);
  EXPECT_EQ(over.size, kMaxTextSize + 1);
}

// Every text here must be over the limit as a whole, since the loop asserts kTooLong first. That
// is why the two-line rows carry an extra line "c": 32764 characters twice fill one part exactly,
// with 4 + 32765 + 1 + 32765 = 65535, and "c" pushes the text past it.
TEST(SplitAtLineEnds, WholeLinesInPartsThatFit) {
  // A line of n characters takes n + 1 bytes, and one more for the separator before it.
  const std::string line(9999, 'x');  // 10000 bytes with its command character
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::size_t> lines;  // of each part; none when refused
    // Stays 0 where the split succeeds, because SplitAtLineEnds writes *long_line only when it
    // refuses a line.
    std::size_t long_line = 0;
  } cases[] = {
      // 4 + 6 * 10000 + 5 separators = 60009; a seventh line would make 70010.
      {"13 lines in parts of 6",
       [&] {
         std::string t;
         for (int i = 0; i < 13; ++i) t += line + "\n";
         return t;
       }(),
       {6, 6, 1}},
      {"a line that just fits alone",
       std::string("a\n") + std::string(kMaxTextSize - 5, 'b') + "\nc",
       {1, 1, 1}},
      // Two lines of n and m characters take 4 + (n + 1) + 1 + (m + 1) bytes.
      {"two lines that just fit one part",
       std::string(32764, 'a') + "\n" + std::string(32764, 'b') + "\n" + "c",
       {2, 1}},
      {"two lines one byte over one part",
       std::string(32765, 'a') + "\n" + std::string(32764, 'b') + "\n" + "c",
       {1, 2}},
      {"a line too long alone", std::string("a\n") + std::string(kMaxTextSize - 4, 'b'), {}, 2},
  };
  for (const Case& c : cases) {
    // Names the row in each failure below, including those inside the loop over the parts.
    SCOPED_TRACE(c.what);
    const TextData made = MakeTextData(c.text, Charset::Calculator());
    ASSERT_EQ(made.error, TextError::kTooLong);
    std::size_t long_line = 0;
    const std::vector<std::vector<std::uint8_t>> parts = SplitAtLineEnds(made.data, &long_line);
    ASSERT_EQ(parts.size(), c.lines.size());
    EXPECT_EQ(long_line, c.long_line);
    std::string joined;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      const std::vector<std::uint8_t>& part = parts[i];
      ASSERT_LE(part.size() - 2, kMaxTextSize);
      // The size field is stored high byte first and leaves out its own two bytes.
      EXPECT_EQ((part[0] << 8 | part[1]), static_cast<int>(part.size() - 2));
      EXPECT_EQ(std::vector<std::uint8_t>(part.begin() + 2, part.begin() + 4),
                (std::vector<std::uint8_t>{0x00, 0x01}));  // the cursor at the start
      EXPECT_EQ(part.end()[-2], 0x00);
      EXPECT_EQ(part.end()[-1], 0xE0);
      // Separators stand between lines, so there is one fewer than lines. The count covers the
      // whole part, so a new row must not produce a size field with a byte of 0x0D; 60009, for
      // example, is EA 69.
      EXPECT_EQ(static_cast<std::size_t>(std::count(part.begin(), part.end(), 0x0D)) + 1,
                c.lines[i]);
      // Each cut drops the separator between two parts, so it is put back before comparing.
      if (i > 0) joined += '\r';
      // Leaves out the size field and cursor in front and the 00 and end tag behind.
      joined.append(part.begin() + 4, part.end() - 2);
    }
    // Nothing lost or added: the parts' lines are the text's.
    if (!parts.empty()) {
      EXPECT_EQ(joined, std::string(made.data.begin() + 4, made.data.end() - 2));
    }
  }
}

}  // namespace
}  // namespace mktext
