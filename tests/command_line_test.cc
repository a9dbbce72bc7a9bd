// The options every program answers and the reasons of every refusal, through the real
// programs in a real folder with the real compressor: a command line that asks to look, or
// that the program cannot read, never changes a file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "platform/version.h"
#include "tests/scratch.h"

namespace {

using testing_support::Bytes;
using testing_support::MakeTextFile;
using testing_support::RunOptions;
using testing_support::RunOutput;
using testing_support::Scratch;

// What the folder holds: each entry's bytes, a link's target, or what else it is.
std::map<std::string, std::string> Snapshot(const Scratch& dir) {
  // Keyed by name, so comparing two snapshots shows entries added, removed or changed. Modes and
  // times are not recorded.
  std::map<std::string, std::string> entries;
  for (const std::string& name : dir.List()) {
    struct stat st;
    // lstat looks at the link itself, so a link whose target does not exist is still recorded.
    if (lstat(dir.Path(name).c_str(), &st) != 0) continue;
    if (S_ISREG(st.st_mode)) {
      Bytes bytes = dir.Read(name);
      entries[name] = std::string(bytes.begin(), bytes.end());
    } else if (S_ISLNK(st.st_mode)) {
      char target[256] = {};
      // readlink adds no terminator, so the string is built from the length it returns.
      entries[name] = "link to " + std::string(target, readlink(dir.Path(name).c_str(), target,
                                                                sizeof target - 1));
    } else {
      // A pipe is only noted by kind, since opening it to read would wait for a writer. What a
      // folder holds is not looked at.
      entries[name] = S_ISDIR(st.st_mode) ? "folder" : "other";
    }
  }
  return entries;
}

// Each test starts in a new folder holding the real compressor, one plain text (notes) and one
// compressed text (packed).
class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::UseRealCompressor(dir_);
    dir_.Write("notes.92t", testing_support::SourceFile("samples/notes.92t"));
    // A compressed text, as quorvel leaves it with /b.
    dir_.Write("packed.92t", MakeTextFile("packed", "a text to look at\nand its second line"));
    // The compressor must already be in the folder for this run. If the run fails, the assertion
    // ends SetUp and GoogleTest skips the test body, which would otherwise work on a text that was
    // not packed.
    RunOutput r = Run("quorvel", {"packed", "/b"});
    ASSERT_EQ(r.exit_code, 0) << r.out;
  }
  RunOutput Run(const std::string& program, const std::vector<std::string>& args,
                const RunOptions& options = {}) {
    return dir_.Run(testing_support::ProgramPath(program), args, options);
  }
  Scratch dir_;
};

TEST_F(CommandLineTest, HelpVersionAndShowChangeNothing) {
  // A run without arguments prints the usage, and that output becomes the expected answer to
  // --help and -h. The two assertions below check how it begins, because comparing a program only
  // with itself would accept a wrong text too.
  const std::string quorvel_usage = Run("quorvel", {}).out;
  const std::string unquorvel_usage = Run("unquorvel", {}).out;
  // rfind with position 0 can match only at the start, so this asks whether the output begins with
  // the banner.
  ASSERT_EQ(quorvel_usage.rfind("\nQUORVEL 1.0 :", 0), 0u) << quorvel_usage;
  ASSERT_EQ(unquorvel_usage.rfind("\nUNQUORVEL " + std::string(platform::kVersion) + " :", 0), 0u)
      << unquorvel_usage;
  // The text packed in SetUp has no line end after its last line; showing it adds one.
  const std::string shown = "a text to look at\nand its second line\n";
  struct Case {
    const char* program;
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {"quorvel", {"--help"}, quorvel_usage},
      {"quorvel", {"notes", "--help", "/b"}, quorvel_usage},
      {"quorvel", {"--version"}, "quorvel " + std::string(platform::kVersion) + "\n"},
      {"quorvel", {"notes", "--version"}, "quorvel " + std::string(platform::kVersion) + "\n"},
      {"unquorvel", {"--help"}, unquorvel_usage},
      {"unquorvel", {"-h", "packed"}, unquorvel_usage},
      {"unquorvel", {"packed", "--version"}, "unquorvel " + std::string(platform::kVersion) + "\n"},
      {"mktext", {"--version", "notes.txt"}, "mktext " + std::string(platform::kVersion) + "\n"},
      {"huffman", {"--version"}, "huffman " + std::string(platform::kVersion) + "\n"},
      {"unquorvel", {"-c", "packed"}, shown},
      {"unquorvel", {"packed", "--stdout"}, shown},
      {"unquorvel", {"/c", "packed"}, shown},
  };
  // Taken once and compared after each case. The trace names the command line, so the first case
  // that fails shows which one changed the folder.
  const auto before = Snapshot(dir_);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + testing::PrintToString(c.args));
    RunOutput r = Run(c.program, c.args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    // Standard error must stay empty, even where an option stands beside a file name that is not
    // acted on.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Snapshot(dir_), before);
  }
}

// Options are matched by exact letter case: /c is known, while /C and -C are refused. The advice
// depends on the first character: a dash needs "./" or "--" before the name, while for a slash
// adding the extension is enough.
TEST_F(CommandLineTest, UnquorvelRefusesWhatLooksLikeAnOptionItDoesNotKnow) {
  struct Case {
    std::vector<std::string> args;
    std::string refused;
    std::string named;  // how the message says to name a file of that name
  } cases[] = {
      {{"-b", "packed"}, "-b", "./-b, or after --"},
      {{"packed", "-C"}, "-C", "./-C, or after --"},
      {{"--force", "packed"}, "--force", "./--force, or after --"},
      {{"-", "packed"}, "-", "./-, or after --"},
      {{"/B", "packed"}, "/B", "/B.92t"},
      {{"packed", "/C"}, "/C", "/C.92t"},
      {{"/?", "packed"}, "/?", "/?.92t"},
  };
  const auto before = Snapshot(dir_);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    RunOutput r = Run("unquorvel", c.args);
    // A command line that cannot be read exits with 2, whereas a file that cannot be handled gives
    // 1. In the cases with "packed" first, the unchanged folder shows that the arguments are
    // checked before a file is restored.
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "unquorvel: " + c.refused +
                         ": no such option; nothing was changed (unquorvel --help lists the "
                         "options; a file of that name is " +
                         c.named + ")\n");
    EXPECT_EQ(Snapshot(dir_), before);
  }
  // After "--" every argument is a file name, and such a file is restored.
  ASSERT_EQ(rename(dir_.Path("packed.92t").c_str(), dir_.Path("-c.92t").c_str()), 0);
  // Here "-c" stands for -c.92t and "/b" for /b.92t in the root folder. The second is not found,
  // which makes the exit code 1, yet the first is restored all the same.
  RunOutput r = Run("unquorvel", {"--", "-c", "/b"});
  EXPECT_EQ(r.exit_code, 1) << "/b after -- is a file name too: " << r.out;
  EXPECT_EQ(r.err, "unquorvel: /b.92t: no such file, in any letter case\n");
  EXPECT_EQ(dir_.Read("-c.92t"), MakeTextFile("packed", "a text to look at\nand its second line"));
}

// quorvel keeps the DOS command line: what is not its option is a file name, "-c" included.
TEST_F(CommandLineTest, QuorvelTakesEveryOtherArgumentAsAFileName) {
  // With quorvel "-c" finds this file, while "/b" beside it is still an option.
  dir_.Write("-c.92t", MakeTextFile("dash", "a text named like an option"));
  RunOutput r = Run("quorvel", {"-c", "/b"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  // The compressed bytes depend on the real compressor, so the test asks only that the file is no
  // longer the original text.
  EXPECT_NE(dir_.Read("-c.92t"), MakeTextFile("dash", "a text named like an option"));
}

// Every refusal keeps its console line and names its reason on standard error.
TEST_F(CommandLineTest, EveryRefusalNamesItsReason) {
  const Bytes notes = dir_.Read("notes.92t");
  ASSERT_EQ(symlink("notes.92t", dir_.Path("linked.92t").c_str()), 0);
  // The target does not exist, yet the expected reason is the same as for linked.92t: the link
  // itself is refused, whatever it leads to.
  ASSERT_EQ(symlink("nowhere.92t", dir_.Path("dangling.92t").c_str()), 0);
  ASSERT_EQ(mkdir(dir_.Path("sub.92t").c_str(), 0755), 0);
  // The pipe has no writer, so a plain open for reading would block. The expected refusal has to
  // come from the kind of entry.
  ASSERT_EQ(mkfifo(dir_.Path("fifo.92t").c_str(), 0644), 0);
  dir_.WriteText("junk.92t", "not a calculator file");
  dir_.Write("kept.92t", notes);
  dir_.WriteText("kept.bak", "an older backup");  // (a copy of the text itself would be a leftover)
  const std::string cant_read = " ERROR : Can't read ";
  struct Case {
    const char* program;
    std::vector<std::string> args;
    std::string out_has;  // the console line, byte for byte
    std::string err;      // the reason line
  } cases[] = {
      {"quorvel",
       {"linked"},
       cant_read + "linked.92t \n\a",
       "quorvel: linked.92t: a symbolic link; texts are converted where they are, not through "
       "links\n"},
      {"quorvel",
       {"dangling"},
       cant_read + "dangling.92t \n\a",
       "quorvel: dangling.92t: a symbolic link; texts are converted where they are, not through "
       "links\n"},
      {"quorvel",
       {"sub"},
       cant_read + "sub.92t \n\a",
       "quorvel: sub.92t: a folder, not a text file\n"},
      {"quorvel",
       {"fifo"},
       cant_read + "fifo.92t \n\a",
       "quorvel: fifo.92t: not a regular file (a device, a pipe or a socket)\n"},
      {"quorvel",
       {"missing"},
       cant_read + "missing.92t \n\a",
       "quorvel: missing.92t: no such file, in any letter case\n"},
      {"quorvel",
       {"junk"},
       " ERROR : junk.92t : no data marker (A5 5A), not a text file ; file left as it was \n\a",
       "quorvel: junk.92t: no data marker (A5 5A), not a text file\n"},
      {"quorvel",
       {"kept"},
       " ERROR : kept.92t : its backup name kept.bak is taken ; file left as it was \n\a",
       "quorvel: kept.92t: its backup name kept.bak is taken\n"},
      {"quorvel",
       {"packed"},
       " ERROR : packed.92t : already compressed by quorvel (unquorvel restores it) ; file left "
       "as it was \n\a",
       "quorvel: packed.92t: already compressed by quorvel (unquorvel restores it)\n"},
      {"unquorvel",
       {"linked"},
       cant_read + "linked.92t \n\a",
       "unquorvel: linked.92t: a symbolic link; texts are restored where they are, not through "
       "links\n"},
      {"unquorvel",
       {"notes"},
       " ERROR : notes.92t : not compressed by quorvel ; file left as it was \n\a",
       "unquorvel: notes.92t: not compressed by quorvel\n"},
  };
  // Taken after the links, the folder, the pipe and the files are in place, so that the cases are
  // compared with the complete folder.
  const auto before = Snapshot(dir_);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + testing::PrintToString(c.args));
    RunOutput r = Run(c.program, c.args);
    EXPECT_EQ(r.exit_code, 1);
    // The console line is searched for because a banner may precede it. The reason on standard
    // error is compared whole, so an extra line there fails the case.
    EXPECT_NE(r.out.find(c.out_has), std::string::npos) << r.out;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(Snapshot(dir_), before);
  }
  // With /c the console line goes to standard error too, before its reason.
  RunOutput r = Run("unquorvel", {"/c", "sub"});
  EXPECT_EQ(r.exit_code, 1);
  // With /c standard output is for the text alone, so a refusal must leave it empty for whatever
  // reads it.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "\n" + cant_read + "sub.92t \n\aunquorvel: sub.92t: a folder, not a text file\n");
  EXPECT_EQ(Snapshot(dir_), before);
}

// One rule of letter case for every program: every letter that has two cases, not A to Z only.
TEST_F(CommandLineTest, LetterCaseIsIgnoredBeyondAscii) {
  // Inside a text an accented letter is one byte, E9 for é, while the file names below are UTF-8,
  // where the same letter takes the two bytes C3 A9.
  const Bytes ete = MakeTextFile("ete", "L'\xE9t\xE9.");
  const Bytes uni = MakeTextFile("uni", "\xDCn\xEF.");
  dir_.Write("\xC3\x89t\xC3\xA9.92t", ete);                     // Été.92t
  dir_.Write("\xC3\x9Cn\xC3\xAF.92t", uni);                     // Ünï.92t
  RunOutput r = Run("unquorvel", {"/c", "\xC3\xBCN\xC3\x8F"});  // üNÏ
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The bytes DC and EF stored in the text come out as the UTF-8 pairs C3 9C and C3 AF.
  EXPECT_EQ(r.out, "\xC3\x9Cn\xC3\xAF.\n");
  // Each "?" has to stand for a whole letter: Ünï is three letters but five bytes. The N in the
  // middle keeps the pattern from matching Été as well.
  r = Run("quorvel", {"\xC3\xA9T\xC3\x89", "?N?.92T"});  // éTÉ, and a pattern for Ünï
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(dir_.Read("\xC3\x89t\xC3\xA9.bak"), ete) << "the backup takes the disk's spelling";
  EXPECT_EQ(dir_.Read("\xC3\x9Cn\xC3\xAF.bak"), uni);
  // Restoring follows the same rule, for the extension too: ÉTÉ.92T finds Été.92t.
  r = Run("unquorvel", {"\xC3\x89T\xC3\x89.92T", "/b"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(dir_.Read("\xC3\x89t\xC3\xA9.92t"), ete);
}

TEST_F(CommandLineTest, AFileThatCannotBeOpenedGetsTheSystemsReason) {
  // Only root can switch to another user, and root itself could read the file despite its mode
  // 0000, so without the switch there would be no refusal to test.
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run as another user";
  const Bytes notes = dir_.Read("notes.92t");
  // Opens the folder to the other user, so that the mode of locked.92t is the only thing refused.
  chmod(dir_.dir().c_str(), 0777);
  dir_.Write("locked.92t", notes, 0000);
  Scratch bin;
  RunOptions nobody;
  nobody.unprivileged = true;
  RunOutput r =
      dir_.Run(testing_support::CopyForEveryone(bin, testing_support::ProgramPath("quorvel")),
               {"locked"}, nobody);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find(" ERROR : Can't read locked.92t \n\a"), std::string::npos) << r.out;
  // The last words are the system's own text for the error, passed on after the program's reason.
  EXPECT_EQ(r.err, "quorvel: locked.92t: can't read it: Permission denied\n");
}

TEST_F(CommandLineTest, AMissingCompressorNamesWhereItMustBe) {
  // SetUp has put the compressor there, so it is taken away again to make the failure.
  ASSERT_EQ(unlink(dir_.Path("HUFFMAN.EXE").c_str()), 0);
  RunOutput r = Run("quorvel", {"notes"});
  EXPECT_EQ(r.exit_code, 1);
  // The output is compared whole: the banner and a single error that does not mention notes.92t,
  // because the missing compressor concerns the run and not one text.
  EXPECT_EQ(
      r.out,
      "\nQUORVEL : compress texts for ZANTHREL 2.0 \n\n ERROR : Can't find HUFFMAN.EXE ! \n\a");
  EXPECT_EQ(r.err,
            "quorvel: HUFFMAN.EXE: no such file in the current folder (in any letter case); the "
            "compressor must be there\n");
}

}  // namespace
