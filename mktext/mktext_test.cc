// mktext as users run it: each text made into a .92t file that the calculator file library
// reads as the named text variable, that quorvel compresses and unquorvel /c shows as the text
// again; refusals named, with nothing written.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "textfile/charset.h"
#include "tests/scratch.h"
#include "tests/tools/ti92_check.h"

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
      {"unmappable", "euro.txt", "ok\n5 \xE2\x82\xAC \xE2\x98\x83\n", {}, "euro.92t", "main",
       "euro", "ok\n5 ? ?\n",
       "mktext: euro.txt: 2 characters the calculator cannot show, written as '?' (the first at "
       "line 2, column 3)\n"},
      {"capitals and a folder", "Notes.TXT", "x", {"-f", "Books"}, "Notes.92t", "books", "notes",
       "x\n", ""},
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
      {"digits first", "2024.txt", "x", {},
       "2024.txt: no variable name from the file's name: \"2024\" does not start with a letter"},
      {"nine characters", "chapter10.txt", "x", {},
       "\"chapter10\" has 9 characters, more than the 8"},
      {"reserved", "xmin.txt", "x", {}, "\"xmin\" is a name the calculator keeps"},
      {"a calculator file as the text", "text.92T", "x", {},
       "text.92T: is a calculator file already; its text needs another extension"},
      {"control character", "bell.txt", "ok\nab\acd\n", {},
       "bell.txt: line 2, column 3: the control character U+0007 has no place in a calculator "
       "text; nothing written"},
      {"not UTF-8", "latin.txt", "caf\xE9\n", {},
       "latin.txt: line 1, column 4: not UTF-8 text (the byte 0xE9)"},
      {"just over the size limit", "big.txt", std::string(65531, 'a'), {},
       "big.txt: too long for one text variable: it needs 65536 bytes, and a variable holds at "
       "most 65535"},
      {"reserved, given", "t.txt", "x", {"-n", "y1"}, "-n: \"y1\" is a name"},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunOutput r = MakeFrom(c.file, c.text, c.options);
    // A wrong option is a wrong command line; a text that cannot be made is a failed file.
    EXPECT_EQ(r.exit_code, c.options.empty() ? 1 : 2);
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
  dir_.WriteText("NOTES.92T.TMP", "a leftover of an interrupted run");
  RunOutput r = Mktext({"notes.txt"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("NOTES.92T exists (-o replaces it); nothing written"), std::string::npos)
      << r.err;
  EXPECT_EQ(dir_.Read("NOTES.92T"), old);

  r = Mktext({"--force", "notes.txt"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "notes.txt: NOTES.92T holds main\\notes, 1 line, 98 bytes\n");
  // The existing spelling is replaced, and the leftover work file is gone.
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
  RunOutput r = dir_.Run(ProgramPath("mktext"), {"-o", "new.txt", "old.txt"}, small);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("mktext: new.txt: cannot write new.92t.tmp: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("mktext: old.txt: cannot write old.92t.tmp: "), std::string::npos) << r.err;
  EXPECT_EQ(dir_.List(),
            (std::vector<std::string>{"HUFFMAN.EXE", "new.txt", "old.92t", "old.txt"}));
  EXPECT_EQ(dir_.Read("old.92t"), old);

  // Replaced, the file keeps the permissions the old one had.
  r = Mktext({"-o", "old.txt"});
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
      {{"-f", "9x", "a.txt"}, "mktext: -f: \"9x\" does not start with a letter"},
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
