// mktext as users run it: each text made into a .92t file that the calculator file library
// reads as the named text variable, that quorvel compresses and unquorvel /c shows as the text
// again; refusals named, with nothing written.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "tests/scratch.h"
#include "tests/tools/ti92_check.h"
#include "textfile/charset.h"

namespace {

using testing_support::Bytes;
using testing_support::ProgramPath;
using testing_support::RunOutput;
using testing_support::Scratch;

class MktextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(symlink(ProgramPath("huffman").c_str(), dir_.Path("HUFFMAN.EXE").c_str()), 0);
  }

  RunOutput Mktext(const std::vector<std::string>& args) {
    return dir_.Run(ProgramPath("mktext"), args);
  }

  // Writes `text` as `file` and runs mktext on it with `options`.
  RunOutput MakeFrom(const std::string& file, const std::string& text,
                     std::vector<std::string> options) {
    dir_.WriteText(file, text);
    options.push_back(file);
    return Mktext(options);
  }

  // The library reads `file` as folder\name holding `data` (when given); then quorvel compresses
  // it and unquorvel /c shows `shown`.
  void ExpectMadeAndShown(const std::string& file, const std::string& folder,
                          const std::string& name, const std::string& shown,
                          const Bytes* data = nullptr) {
    SCOPED_TRACE(file);
    if (tools::TifilesAvailable()) {
      tools::Variable var;
      std::string why;
      ASSERT_TRUE(tools::CheckWithTifiles(dir_.Path(file), &why, &var)) << why;
      EXPECT_EQ(var.folder, folder);
      EXPECT_EQ(var.name, name);
      EXPECT_EQ(var.type_name, "TEXT");
      if (data != nullptr) {
        EXPECT_EQ(var.data, *data);
      }
    }
    RunOutput q = dir_.Run(ProgramPath("quorvel"), {file, "/b"});
    ASSERT_EQ(q.exit_code, 0) << q.out;
    testing_support::ExpectAcceptedByLibrary(dir_.Path(file));
    RunOutput u = dir_.Run(ProgramPath("unquorvel"), {"/c", file});
    ASSERT_EQ(u.exit_code, 0) << u.err;
    EXPECT_EQ(u.out, shown);
  }

  Scratch dir_;
};

TEST_F(MktextTest, TextsMade) {
  struct Case {
    const char* what;
    std::string file;
    std::string text;
    std::vector<std::string> options;
    std::string output, folder, name;
    std::string shown;    // what unquorvel /c prints
    std::string warning;  // standard error, "" when nothing is said
  } cases[] = {
      // clang-format off
      {"empty text", "empty.txt", "", {}, "empty.92t", "main", "empty", "\n", ""},
      {"one line", "one.txt", "Hello", {}, "one.92t", "main", "one", "Hello\n", ""},
      {"CRLF", "crlf.txt", "a\r\n\r\nb\r\n", {}, "crlf.92t", "main", "crlf", "a\n\nb\n", ""},
      {"byte-order mark", "bom.txt", "\xEF\xBB\xBF" "Voil\xC3\xA0 !\n", {}, "bom.92t", "main",
       "bom", "Voil\xC3\xA0 !\n", ""},
      {"tabs", "tabs.txt", "a\tb\n\tc\n", {}, "tabs.92t", "main", "tabs",
       "a       b\n        c\n", ""},
      {"unmappable", "snow.txt", "ok\n5 \xE2\x98\x83 \xF0\x9F\x98\x80\n", {}, "snow.92t",
       "main", "snow", "ok\n5 ? ?\n",
       "mktext: snow.txt: 2 characters the calculator cannot show, written as '?' (the first at "
       "line 2, column 3)\n"},
      // The close forms where the calculator lacks a character; its own (the ellipsis, é) stay.
      {"close forms", "quotes.txt",
       "l\xE2\x80\x99\xC3\xA9t\xC3\xA9 \xE2\x80\x9C" "5 \xE2\x82\xAC\xE2\x80\x9D "
       "\xE2\x80\x93 \xC5\x93uf\xE2\x80\xA6 \xE2\x98\x83\n", {}, "quotes.92t", "main",
       "quotes", "l'\xC3\xA9t\xC3\xA9 \"5 EUR\" - oeuf\xE2\x80\xA6 ?\n",
       "mktext: quotes.txt: 6 characters the calculator does not have, written in a close form (the "
       "first, U+2019 as \"'\", at line 1, column 2)\n"
       "mktext: quotes.txt: 1 character the calculator cannot show, written as '?' (the first at "
       "line 1, column 20)\n"},
      {"accents written apart", "nfd.txt", "e\xCC\x81t\xC3\xA9\n", {}, "nfd.92t", "main", "nfd",
       "\xC3\xA9t\xC3\xA9\n", ""},
      {"form feeds", "ff.txt", "a\n\f\nb\fc\f", {}, "ff.92t", "main", "ff", "a\n\nb\nc\n", ""},
      {"capitals and a folder", "Notes.TXT", "x", {"--folder", "Books"}, "Notes.92t", "books",
       "notes", "x\n", ""},
      // Any file's name makes a variable's name, and the run says which.
      {"accents", "\xC3\x89t\xC3\xA9.txt", "x", {}, "\xC3\x89t\xC3\xA9.92t", "main", "ete", "x\n",
       "mktext: \xC3\x89t\xC3\xA9.txt: the variable is named ete, a calculator name made from the "
       "file's name (-n NAME gives another)\n"},
      {"a blank", "my notes.txt", "x", {}, "my notes.92t", "main", "my_notes", "x\n",
       "mktext: my notes.txt: the variable is named my_notes, a calculator name made from the "
       "file's name (-n NAME gives another)\n"},
      {"digits first", "2024.txt", "x", {}, "2024.92t", "main", "t2024", "x\n",
       "mktext: 2024.txt: the variable is named t2024, a calculator name made from the file's name "
       "(-n NAME gives another)\n"},
      {"nine characters", "chapter10.txt", "x", {}, "chapter10.92t", "main", "chapter1", "x\n",
       "mktext: chapter10.txt: the variable is named chapter1, a calculator name made from the "
       "file's name (-n NAME gives another)\n"},
      {"reserved", "xmin.txt", "x", {}, "xmin.92t", "main", "xmin_1", "x\n",
       "mktext: xmin.txt: the variable is named xmin_1, a calculator name made from the file's name "
       "(-n NAME gives another)\n"},
      {"digits first, named", "2024.txt", "x", {"-n", "year2024"}, "2024.92t", "main",
       "year2024", "x\n", ""},
      // One line of n characters takes n + 5 bytes after the size field, at most 65535.
      {"just under the size limit", "big.txt", std::string(65530, 'a'), {}, "big.92t", "main",
       "big", std::string(65530, 'a') + "\n", ""},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunOutput r = MakeFrom(c.file, c.text, c.options);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, c.warning);
    ExpectMadeAndShown(c.output, c.folder, c.name, c.shown);
    EXPECT_EQ(unlink(dir_.Path(c.output).c_str()), 0);
    EXPECT_EQ(unlink(dir_.Path(c.file).c_str()), 0);
  }
}

TEST_F(MktextTest, TextsRefused) {
  struct Case {
    const char* what;
    std::string file;
    std::string text;
    std::vector<std::string> options;
    std::string message;  // part of standard error
  } cases[] = {
      // clang-format off
      {"a calculator file as the text", "text.92T", "x", {},
       "text.92T: is a calculator file already; its text needs another extension"},
      {"control character", "bell.txt", "ok\nab\acd\n", {},
       "bell.txt: line 2, column 3: the control character U+0007 has no place in a calculator "
       "text; nothing written"},
      {"not UTF-8", "latin.txt", "caf\xE9\n", {},
       "latin.txt: line 1, column 4: not UTF-8 text (the byte 0xE9)"},
      {"just over the size limit", "big.txt", std::string(65531, 'a'), {},
       "big.txt: too long for one text variable: it needs 65536 bytes, and a variable holds at "
       "most 65535 (--split cuts it at line ends into several); nothing written"},
      {"past what is read", "huge.txt", std::string((1 << 20) + 1, '\n'), {},
       "huge.txt: too long for one text variable: more than 1048576 bytes"},
      {"past what is read to split", "huge.txt", std::string((4 << 20) + 1, '\n'), {"--split"},
       "huge.txt: more than 4194304 bytes, the most that --split reads: more than a calculator "
       "holds; nothing written"},
      {"one line too long to split", "big.txt", "a\n" + std::string(65531, 'b'), {"--split"},
       "big.txt: line 2 alone is too long for one text variable, which holds at most 65535 bytes: "
       "--split cuts only at line ends; nothing written"},
      {"reserved, given", "t.txt", "x", {"-n", "y1"}, "-n: \"y1\" is a name"},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunOutput r = MakeFrom(c.file, c.text, c.options);
    // A wrong option is a wrong command line; a text that cannot be made is a failed file.
    EXPECT_EQ(r.exit_code, c.options.empty() || c.options[0] == "--split" ? 1 : 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    std::vector<std::string> left = {"HUFFMAN.EXE", c.file};
    std::sort(left.begin(), left.end());
    EXPECT_EQ(dir_.List(), left);
    EXPECT_EQ(unlink(dir_.Path(c.file).c_str()), 0);
  }
}

TEST_F(MktextTest, AnExistingFileStandsUnlessReplacingIsAsked) {
  dir_.WriteText("notes.txt", "new");
  const Bytes old = testing_support::MakeTextFile("notes", "old");
  dir_.Write("NOTES.92T", old);
  RunOutput r = Mktext({"notes.txt"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("NOTES.92T exists (-f replaces it); nothing written"), std::string::npos)
      << r.err;
  EXPECT_EQ(dir_.Read("NOTES.92T"), old);

  r = Mktext({"-f", "notes.txt"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "notes.txt: NOTES.92T holds main\\notes, 1 line, 98 bytes\n");
  // The existing spelling is replaced.
  EXPECT_EQ(dir_.List(), (std::vector<std::string>{"HUFFMAN.EXE", "NOTES.92T", "notes.txt"}));
  ExpectMadeAndShown("NOTES.92T", "main", "notes", "new\n");
}

TEST_F(MktextTest, AFailedWriteLeavesWhatWasThere) {
  dir_.WriteText("new.txt", std::string(500, 'n'));
  dir_.WriteText("old.txt", std::string(500, 'o'));
  const Bytes old = testing_support::MakeTextFile("old", "the old one");
  dir_.Write("old.92t", old, 0600);
  testing_support::RunOptions small;
  small.file_size_limit = 300;  // room for the old file, not for the new ones
  RunOutput r = dir_.Run(ProgramPath("mktext"), {"--force", "new.txt", "old.txt"}, small);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("mktext: new.txt: cannot write new.92t: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("mktext: old.txt: cannot write old.92t: "), std::string::npos) << r.err;
  EXPECT_EQ(dir_.List(),
            (std::vector<std::string>{"HUFFMAN.EXE", "new.txt", "old.92t", "old.txt"}));
  EXPECT_EQ(dir_.Read("old.92t"), old);

  // Replaced, the file keeps the permissions the old one had.
  r = Mktext({"-f", "old.txt"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  struct stat st;
  ASSERT_EQ(stat(dir_.Path("old.92t").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(MktextTest, EveryFileOfTheCommandLineIsTried) {
  dir_.WriteText("a.txt", "one");
  dir_.WriteText("b.txt", "two\a");
  dir_.WriteText("c.txt", "three");
  RunOutput r = Mktext({"a.txt", "b.txt", "missing.txt", "c.txt"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("mktext: missing.txt: cannot read it"), std::string::npos) << r.err;
  EXPECT_EQ(dir_.List(),
            (std::vector<std::string>{"HUFFMAN.EXE", "a.92t", "a.txt", "b.txt", "c.92t", "c.txt"}));
}

TEST_F(MktextTest, CommandLineMistakes) {
  dir_.WriteText("a.txt", "one");
  dir_.WriteText("b.txt", "two");
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{}, "mktext: no text file given\nusage: mktext"},
      {{"-x", "a.txt"}, "mktext: unknown option -x\n"},
      {{"a.txt", "-n"}, "mktext: -n needs a name after it\n"},
      {{"-n", "ab", "a.txt", "b.txt"}, "mktext: -n names one variable"},
      {{"--folder", "9x", "a.txt"}, "mktext: --folder: \"9x\" does not start with a letter"},
      {{"-o", "a.txt"}, "mktext: unknown option -o\n"},  // -f replaces
      {{"-"}, "mktext: standard input (-) has no file name"},
  };
  for (const auto& c : cases) {
    RunOutput r = Mktext(c.args);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
  }
  EXPECT_EQ(dir_.List(), (std::vector<std::string>{"HUFFMAN.EXE", "a.txt", "b.txt"}));
  RunOutput help = Mktext({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.out.rfind("usage: mktext", 0), 0u);
}

// The names of one run's files are made unique among themselves.
TEST_F(MktextTest, NamesOfOneRunAreUnique) {
  dir_.WriteText("my notes.txt", "one");
  dir_.WriteText("my_notes.txt", "two");
  dir_.WriteText("My-Notes.txt", "three");
  RunOutput r = Mktext({"my notes.txt", "my_notes.txt", "My-Notes.txt"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ExpectMadeAndShown("my notes.92t", "main", "my_notes", "one\n");
  ExpectMadeAndShown("my_notes.92t", "main", "my_not_1", "two\n");
  ExpectMadeAndShown("My-Notes.92t", "main", "my_not_2", "three\n");
}

// The licences Debian ships hold form feeds (page breaks), each on a line of its own.
TEST_F(MktextTest, DebiansLicences) {
  const struct {
    const char* licence;
    const char* name;
  } cases[] = {{"GPL-1", "gpl_1"}, {"LGPL-2", "lgpl_2"}, {"LGPL-2.1", "lgpl_2_1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.licence);
    const std::string path = std::string("/usr/share/common-licenses/") + c.licence;
    if (access(path.c_str(), R_OK) != 0) GTEST_SKIP() << path << " is not installed";
    const Bytes licence = testing_support::ReadWhole(path);
    const std::string text(licence.begin(), licence.end());
    ASSERT_NE(text.find("\n\f\n"), std::string::npos);
    dir_.WriteText(std::string(c.licence) + ".txt", text);
    RunOutput r = Mktext({std::string(c.licence) + ".txt"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Each page break's own line is an empty line.
    std::string shown;
    std::remove_copy(text.begin(), text.end(), std::back_inserter(shown), '\f');
    ExpectMadeAndShown(std::string(c.licence) + ".92t", "main", c.name, shown);
  }
}

TEST_F(MktextTest, ATextTooLongForOneVariableSplitAtLineEnds) {
  // 3000 lines of 49 characters, 51 bytes each with the command character and the separator:
  // 1284 lines fill a part (65,487 bytes), and a 1285th would not fit.
  std::string text;
  for (int i = 0; i < 3000; ++i) text += std::string(49, static_cast<char>('a' + i % 26)) + "\n";
  dir_.WriteText("Long Text.txt", text);
  dir_.Write("Long Text2.92t", testing_support::MakeTextFile("old", "old"));
  RunOutput r = Mktext({"--split", "Long Text.txt"});
  // A part's place taken: nothing written.
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("mktext: Long Text.txt: Long Text2.92t exists (-f replaces it); nothing "
                       "written"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(dir_.List(),
            (std::vector<std::string>{"HUFFMAN.EXE", "Long Text.txt", "Long Text2.92t"}));

  r = Mktext({"--split", "-f", "Long Text.txt"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "Long Text.txt: Long Text1.92t holds main\\long_te1, 1284 lines, 65577 bytes\n"
            "Long Text.txt: Long Text2.92t holds main\\long_te2, 1284 lines, 65577 bytes\n"
            "Long Text.txt: Long Text3.92t holds main\\long_te3, 432 lines, 22125 bytes\n");
  std::string shown;
  for (int part = 1; part <= 3; ++part) {
    const std::string file = "Long Text" + std::to_string(part) + ".92t";
    testing_support::ExpectAcceptedByLibrary(dir_.Path(file));
    RunOutput u = dir_.Run(ProgramPath("unquorvel"), {"/c", file});
    ASSERT_EQ(u.exit_code, 0) << u.err;
    shown += u.out;
  }
  EXPECT_TRUE(shown == text);  // every line once, in order
  ExpectMadeAndShown("Long Text3.92t", "main", "long_te3", text.substr(2568 * 50));

  // A text that fits is one file, split or not.
  r = MakeFrom("short.txt", "x", {"--split"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ExpectMadeAndShown("short.92t", "main", "short", "x\n");
}

TEST_F(MktextTest, StandardInput) {
  testing_support::RunOptions piped;
  piped.input = "from a pipe\r\n\xE2\x80\x9Cquoted\xE2\x80\x9D\n";
  RunOutput r = dir_.Run(ProgramPath("mktext"), {"-n", "Piped", "-"}, piped);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "-: piped.92t holds main\\piped, 2 lines, 116 bytes\n");
  ExpectMadeAndShown("piped.92t", "main", "piped", "from a pipe\n\"quoted\"\n");
  r = dir_.Run(ProgramPath("mktext"), {"-n", "piped", "-"}, piped);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("mktext: -: piped.92t exists (-f replaces it)"), std::string::npos) << r.err;
}

// The text of a variable's data (size field through end tag) as UTF-8 lines.
std::string ShownText(const Bytes& data) {
  std::string shown;
  std::string line;
  for (std::size_t i = 5; i + 2 < data.size(); ++i) {
    if (data[i] == 0x0D) {
      shown += textfile::CalculatorToUtf8(line) + "\n";
      line.clear();
      ++i;  // the next line's command character
    } else {
      line += static_cast<char>(data[i]);
    }
  }
  return shown + textfile::CalculatorToUtf8(line) + "\n";
}

// Every benchmark text, written out as UTF-8, comes back as the very same variable data, and
// through quorvel and unquorvel /c as the same text; the bundled samples too, and mktext makes
// them as the calculator file library's writer did.
TEST_F(MktextTest, TheCorpusAndTheSamplesComeBack) {
  std::vector<std::string> corpus;
  DIR* d = opendir(QUORVEL_SOURCE_DIR "/bench/corpus");
  ASSERT_NE(d, nullptr);
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n.size() > 4 && n.substr(n.size() - 4) == ".bin") corpus.push_back(n);
  }
  closedir(d);
  ASSERT_GT(corpus.size(), 50u);
  for (const std::string& bin : corpus) {
    const Bytes data = testing_support::SourceFile("bench/corpus/" + bin);
    const std::string text = ShownText(data);
    dir_.WriteText("t.txt", text);
    RunOutput r = Mktext({"t.txt"});
    ASSERT_EQ(r.exit_code, 0) << bin << ": " << r.err;
    EXPECT_EQ(testing_support::VariableData(dir_.Read("t.92t")), data) << bin;
    ExpectMadeAndShown("t.92t", "main", "t", text, &data);
    ASSERT_EQ(unlink(dir_.Path("t.92t").c_str()), 0);
  }
  for (const std::string name : {"english", "voila", "notes"}) {
    const Bytes source = testing_support::SourceFile("samples/src/" + name + ".txt");
    dir_.Write(name + ".txt", source);
    RunOutput r = Mktext({name + ".txt"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    Bytes made = dir_.Read(name + ".92t");
    Bytes sample = testing_support::SourceFile("samples/" + name + ".92t");
    // All but the comment (bytes 0x12 to 0x3A), which names the program that wrote it.
    ASSERT_EQ(made.size(), sample.size());
    EXPECT_TRUE(std::equal(made.begin() + 0x3A, made.end(), sample.begin() + 0x3A)) << name;
    EXPECT_TRUE(std::equal(made.begin(), made.begin() + 0x12, sample.begin())) << name;
    ExpectMadeAndShown(name + ".92t", "main", name, std::string(source.begin(), source.end()));
  }
}

}  // namespace
