// Black-box tests of the Windows programs (quorvel.exe, huffman.exe, unquorvel.exe, mktext.exe)
// under Wine.
// Each case runs a command line through the Windows command interpreter, so that the program's
// own splitting and wildcard expansion see it as typed, and most run the Linux programs on the
// same folder too: the files must come out byte for byte the same, and the console text the
// same but for the line ends.
//
// `make windows-test` cross-builds the programs into build-win/, makes the Windows zip, and runs
// these tests with QUORVEL_WIN_BIN naming the folder unpacked from it; without it they are
// skipped.
#include <dirent.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "huffman/huffman.h"
#include "huffman/test_streams.h"
#include "tests/scratch.h"

namespace testing_support {
namespace {

const std::string& WindowsBin() {
  static const std::string dir = [] {
    const char* value = std::getenv("QUORVEL_WIN_BIN");
    return std::string(value != nullptr ? value : "");
  }();
  return dir;
}

// The Wine loader: QUORVEL_WINE, else where Debian's wine64 package puts it.
std::string Wine() {
  if (const char* wine = std::getenv("QUORVEL_WINE"); wine != nullptr && *wine != '\0') {
    return wine;
  }
  for (const char* path : {"/usr/bin/wine64", "/usr/lib/wine/wine64", "/usr/bin/wine"}) {
    if (access(path, X_OK) == 0) return path;
  }
  return "";
}

// A Linux path as Wine's drive Z: shows it.
std::string WindowsPath(const std::string& path) {
  std::string out = "Z:" + path;
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

std::string WindowsProgram(const std::string& name) {
  return WindowsPath(WindowsBin() + "/" + name + ".exe");
}

// A test build of a program, which the zip does not hold: from QUORVEL_WIN_TEST_BIN.
std::string WindowsTestProgram(const std::string& name) {
  const char* dir = std::getenv("QUORVEL_WIN_TEST_BIN");
  return WindowsPath(std::string(dir != nullptr ? dir : WindowsBin().c_str()) + "/" + name +
                     ".exe");
}

// The console text with the system's line ends made "\n" again.
std::string Unix(std::string text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out.push_back(text[i]);
  }
  return out;
}

std::size_t Count(const std::string& text, char c) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), c));
}

// Every file under the folder (sub-folders too, as "sub/name") and its bytes, leaving out the
// compressors, which differ between the two systems by nature.
std::map<std::string, Bytes> Snapshot(const Scratch& s, const std::string& sub = "") {
  std::map<std::string, Bytes> files;
  for (const std::string& name : s.List(sub)) {
    std::string relative = sub.empty() ? name : sub + "/" + name;
    struct stat st;
    if (lstat(s.Path(relative).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      files.merge(Snapshot(s, relative));
    } else if (name != "HUFFMAN.EXE" && name != "huffman.bat" && name != "command.com") {
      files[relative] = s.Read(relative);
    }
  }
  return files;
}

// The texts of a folder: the bundled samples, one with à (0xE0) in a mixed-case name, one with
// a blank in its name and one whose name is not ASCII.
void WriteTexts(const Scratch& s) {
  for (const char* name : {"english", "notes", "voila"}) {
    s.Write(std::string(name) + ".92t", SourceFile(std::string("samples/") + name + ".92t"));
  }
  s.Write("TEXTE.92T", MakeTextFile("texte", "Voil\xE0 un texte \xE0 compresser.\nDeux lignes."));
  s.Write("Mon texte.92t", MakeTextFile("montexte", "Un nom avec un blanc."));
  s.Write("\xC3\xA9t\xC3\xA9.92t", MakeTextFile("ete", "L'\xE9t\xE9 en UTF-8."));
}

class WineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (WindowsBin().empty()) {
      GTEST_SKIP() << "QUORVEL_WIN_BIN names no folder of Windows programs: `make windows-test` "
                      "builds them and runs these tests under Wine";
    }
    ASSERT_FALSE(Wine().empty()) << "no Wine: install Debian's wine64";
  }

  // Runs `lines` as a batch file through Wine's command interpreter in the folder, and gives
  // the exit code of the last one. The batch file lies beside the folder, not in it.
  RunOutput RunWindows(const Scratch& s, const std::vector<std::string>& lines) const {
    std::string batch = "@echo off\r\n";
    for (const std::string& line : lines) batch += line + "\r\n";
    batch += "exit %ERRORLEVEL%\r\n";
    const std::string path = s.dir() + ".bat";
    WriteFile(path, batch);
    RunOutput out = s.Run(Wine(), {"cmd", "/c", WindowsPath(path)}, Env());
    unlink(path.c_str());
    return out;
  }

  static RunOptions Env() {
    RunOptions options;
    // Wine reads Linux file names in the locale's character set: UTF-8, as the Linux program
    // takes them.
    options.env = {{"WINEDLLOVERRIDES", "mscoree,mshtml="}, {"LC_ALL", "C.UTF-8"}};
    // Quiet unless the caller asks Wine for its messages.
    if (std::getenv("WINEDEBUG") == nullptr) options.env["WINEDEBUG"] = "-all";
    return options;
  }

  static void WriteFile(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }

  // The real compressor of each system, as HUFFMAN.EXE.
  static void PutCompressors(const Scratch& windows, const Scratch& linux) {
    windows.Write("HUFFMAN.EXE", ReadPath(WindowsBin() + "/huffman.exe"));
    linux.Write("HUFFMAN.EXE", ReadPath(ProgramPath("huffman")), 0755);
  }

  static Bytes ReadPath(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    Bytes data;
    if (f == nullptr) return data;
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) {
      data.insert(data.end(), buffer, buffer + n);
    }
    std::fclose(f);
    return data;
  }

  // The two runs agree: exit code, console text but for line ends, and every file.
  static void ExpectSameOutcome(const RunOutput& windows, const RunOutput& linux, const Scratch& w,
                                const Scratch& l) {
    EXPECT_EQ(windows.exit_code, linux.exit_code) << "standard error: " << windows.err;
    EXPECT_EQ(Unix(windows.out), linux.out);
    EXPECT_EQ(Snapshot(w), Snapshot(l));
  }

  static void ExpectTextsAccepted(const Scratch& s) {
    for (const auto& [name, bytes] : Snapshot(s)) {
      if (name.size() > 4 && (name.ends_with(".92t") || name.ends_with(".92T"))) {
        ExpectAcceptedByLibrary(s.Path(name));
      }
    }
  }
};

// A folder converted through the command interpreter as typed, against the Linux program on the
// same texts with the same arguments (quotes are the shell's business there).
TEST_F(WineTest, ConvertsAFolderAsLinuxDoes) {
  struct Case {
    std::string windows_line;  // after the program's name
    std::vector<std::string> linux_args;
    const char* why;
  };
  const Case cases[] = {
      {"", {}, "no arguments: the usage text"},
      {"*.92t /b", {"*.92t", "/b"}, "every text, sorted, backups deleted"},
      {"*.92T", {"*.92T"}, "the pattern ignores case; backups kept"},
      {"texte \"Mon texte\" notes.92t",
       {"texte", "Mon texte", "notes.92t"},
       "completed names, a quoted name with a blank, spelling on disk kept"},
      {"/b  \t *.92t  voila",
       {"/b", "*.92t", "voila"},
       "option first, blanks and tabs between, a name after a pattern it already matched"},
      {std::string(130, ' ') + "voila",
       {"voila"},
       "the whole command line is split, past the 127 bytes of a DOS tail"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Scratch w;
    Scratch l;
    WriteTexts(w);
    WriteTexts(l);
    PutCompressors(w, l);
    RunOutput windows = RunWindows(w, {WindowsProgram("quorvel") + " " + c.windows_line});
    RunOutput linux = l.Run(ProgramPath("quorvel"), c.linux_args);
    ExpectSameOutcome(windows, linux, w, l);
    EXPECT_EQ(Unix(windows.err), linux.err) << "the reasons of the refusals, as on Linux";
    EXPECT_EQ(Unix(windows.out).size() + Count(linux.out, '\n'), windows.out.size())
        << "every line ends in \\r\\n";
    ExpectTextsAccepted(w);
  }
}

// The line a user types, "quorvel *.92t /b", found along PATH, the pattern reaching the
// program unexpanded since cmd expands nothing.
TEST_F(WineTest, TypedCommandLineFoundAlongPath) {
  Scratch w;
  Scratch l;
  WriteTexts(w);
  WriteTexts(l);
  PutCompressors(w, l);
  RunOutput windows =
      RunWindows(w, {"set PATH=" + WindowsPath(WindowsBin()) + ";%PATH%", "quorvel *.92t /b"});
  RunOutput linux = l.Run(ProgramPath("quorvel"), {"*.92t", "/b"});
  ExpectSameOutcome(windows, linux, w, l);
  EXPECT_EQ(w.List().size(), 7u) << "six texts and the compressor, no backup";
}

// Splitting and expansion cases whose Windows line has no Linux spelling of its own: what the
// Windows program must do is written out.
TEST_F(WineTest, QuotesPrefixesAndHiddenFiles) {
  struct Case {
    std::string windows_line;
    std::vector<std::string> linux_args;  // the same arguments as a shell hands them over
    const char* why;
  };
  const Case cases[] = {
      {"\"*.92t\"", {}, "a quoted pattern is a name, not expanded: Can't read *.92t"},
      {"SUB\\*.92t", {"SUB\\*.92t"}, "backslash prefix as typed, names as on disk, sorted"},
      {"sub/*.92T /b", {"sub/*.92T", "/b"}, "slash prefix"},
      {"\"SUB\\\\\"*.92t", {}, "a prefix in quotes makes the whole argument quoted"},
      {"sub\\b*.92t \"sub\\a.92t\"",
       {"sub\\b*.92t", "sub\\a.92t"},
       "a pattern, then a quoted plain name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Scratch w;
    Scratch l;
    for (const Scratch* s : {&w, &l}) {
      mkdir(s->Path("sub").c_str(), 0755);
      s->Write("sub/b.92t", SourceFile("samples/english.92t"));
      s->Write("sub/a.92t", SourceFile("samples/notes.92t"));
      s->Write("sub/B2.92T", SourceFile("samples/voila.92t"));
      s->Write("sub/.dot.92t", SourceFile("samples/voila.92t"));
    }
    PutCompressors(w, l);
    RunOutput windows = RunWindows(w, {WindowsProgram("quorvel") + " " + c.windows_line});
    if (!c.linux_args.empty()) {
      RunOutput linux = l.Run(ProgramPath("quorvel"), c.linux_args);
      ExpectSameOutcome(windows, linux, w, l);
    } else {
      // Not expanded: the pattern reaches the driver as one name that no file has.
      EXPECT_EQ(windows.exit_code, 1);
      EXPECT_NE(Unix(windows.out).find("\n ERROR : Can't read "), std::string::npos) << windows.out;
      EXPECT_NE(windows.out.find("*.92t"), std::string::npos) << windows.out;
      EXPECT_EQ(Snapshot(w), Snapshot(l)) << "no file touched";
    }
  }
}

// Names relative to a drive's current folder ("Z:" is the drive of the scratch folders): the
// backup and the new file are made beside the text, on that drive.
TEST_F(WineTest, DriveRelativeNames) {
  Scratch w;
  Scratch l;
  for (const Scratch* s : {&w, &l}) {
    mkdir(s->Path("sub").c_str(), 0755);
    s->Write("TEXTE.92T", MakeTextFile("texte", "Texte."));
    s->Write("sub/b.92t", SourceFile("samples/english.92t"));
    s->Write("sub/a.92t", SourceFile("samples/notes.92t"));
  }
  PutCompressors(w, l);
  RunOutput windows = RunWindows(w, {WindowsProgram("quorvel") + " Z:texte Z:sub\\*.92t"});
  RunOutput linux = l.Run(ProgramPath("quorvel"), {"texte", "sub\\*.92t"});
  EXPECT_EQ(windows.exit_code, 0) << windows.out;
  EXPECT_EQ(Snapshot(w), Snapshot(l));
  std::string out = Unix(windows.out);
  EXPECT_NE(out.find("Reading Z:texte.92t..."), std::string::npos) << out;
  EXPECT_LT(out.find("Reading Z:sub\\a.92t..."), out.find("Reading Z:sub\\b.92t...")) << out;
}

// Files with the hidden or the system attribute are never found by a pattern, as under DOS.
TEST_F(WineTest, HiddenAndSystemFilesAreNotFound) {
  Scratch w;
  WriteTexts(w);
  w.Write("HIDDEN.92T", SourceFile("samples/voila.92t"));
  w.Write("SYSTEM.92T", SourceFile("samples/voila.92t"));
  w.Write("HUFFMAN.EXE", ReadPath(WindowsBin() + "/huffman.exe"));
  RunOutput windows = RunWindows(
      w, {"attrib +h HIDDEN.92T", "attrib +s SYSTEM.92T", WindowsProgram("quorvel") + " *.92t"});
  EXPECT_EQ(windows.exit_code, 0) << windows.out;
  EXPECT_EQ(windows.out.find("HIDDEN"), std::string::npos) << windows.out;
  EXPECT_EQ(windows.out.find("SYSTEM"), std::string::npos) << windows.out;
  EXPECT_EQ(w.Read("HIDDEN.92T"), SourceFile("samples/voila.92t"));
  EXPECT_EQ(w.Read("SYSTEM.92T"), SourceFile("samples/voila.92t"));
  EXPECT_TRUE(w.Exists("TEXTE.bak")) << "the others were converted";
}

// Compressors as batch files, against the same behaviour as shell scripts on Linux. A batch
// file named huffman.bat runs when PATHEXT puts .BAT before .EXE; HUFFMAN.EXE must still be in
// the folder for quorvel's own check.
TEST_F(WineTest, BatchFileCompressors) {
  struct Case {
    std::string batch;
    std::string script;
    bool same_console;  // failure messages name each system's own interpreter
    const char* why;
  };
  const Case cases[] = {
      {"@copy /b %1 %2 >nul", "cp \"$1\" \"$2\"", true, "copies: a valid if useless output"},
      {"@echo stub at work\r\n@copy /b %1 %2 >nul", "echo stub at work\ncp \"$1\" \"$2\"", true,
       "its output comes between the two banners"},
      {"@copy /b %1 %2 >nul\r\n@exit /b 3", "cp \"$1\" \"$2\"\nexit 3", false,
       "a failing status: the file is left as it was"},
      {"@rem nothing", ":", false, "no output file: the file is left as it was"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Scratch w;
    Scratch l;
    for (const Scratch* s : {&w, &l}) {
      s->Write("TEXTE.92T", MakeTextFile("texte", "Voil\xE0 un texte."));
      s->Write("notes.92t", SourceFile("samples/notes.92t"));
    }
    w.WriteText("huffman.bat", c.batch + "\r\n");
    w.WriteText("HUFFMAN.EXE", "");
    l.WriteScript("HUFFMAN.EXE", c.script);
    RunOutput windows =
        RunWindows(w, {"set PATHEXT=.BAT;.COM;.EXE", WindowsProgram("quorvel") + " *.92t /b"});
    RunOutput linux = l.Run(ProgramPath("quorvel"), {"*.92t", "/b"});
    EXPECT_EQ(windows.exit_code, linux.exit_code) << windows.out;
    EXPECT_EQ(Snapshot(w), Snapshot(l));
    if (c.same_console) {
      EXPECT_EQ(Unix(windows.out), linux.out);
    } else {
      EXPECT_NE(windows.out.find("file left as it was"), std::string::npos) << windows.out;
    }
  }
}

// The command interpreter: COMSPEC when it names a program, else command.com, else cmd.exe,
// each looked for in the current folder and then along PATH. Wine has no command.com: a copy of
// huffman.exe stands in for one, and shows that it was chosen by refusing "/c" (status 2).
TEST_F(WineTest, CommandInterpreter) {
  struct Case {
    std::vector<std::string> setup;
    bool command_com;        // a stand-in command.com in the current folder
    const char* fails_with;  // nullptr: converts as on Linux
    const char* why;
  };
  const Case cases[] = {
      {{}, false, nullptr, "COMSPEC as Wine sets it"},
      {{"set COMSPEC="}, false, nullptr, "no COMSPEC: cmd.exe along PATH"},
      {{"set COMSPEC=C:\\nowhere\\shell.exe"},
       false,
       nullptr,
       "COMSPEC names no program: the same"},
      {{}, true, nullptr, "COMSPEC first, before any command.com"},
      {{"set COMSPEC="},
       true,
       "command.com /c huffman IQFEZUSK.CPZ NJKQIAOR.huf ended with status 2",
       "no COMSPEC: command.com in the current folder before cmd.exe along PATH"},
      {{"set COMSPEC=", "set PATH="}, false, "no command interpreter", "no interpreter anywhere"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Scratch w;
    Scratch l;
    for (const Scratch* s : {&w, &l}) s->Write("TEXTE.92T", MakeTextFile("texte", "Texte."));
    PutCompressors(w, l);
    if (c.command_com) w.Write("command.com", ReadPath(WindowsBin() + "/huffman.exe"));
    std::vector<std::string> lines = c.setup;
    lines.push_back(WindowsProgram("quorvel") + " texte");
    RunOutput windows = RunWindows(w, lines);
    if (c.fails_with == nullptr) {
      RunOutput linux = l.Run(ProgramPath("quorvel"), {"texte"});
      ExpectSameOutcome(windows, linux, w, l);
    } else {
      EXPECT_EQ(windows.exit_code, 1);
      EXPECT_NE(windows.out.find(c.fails_with), std::string::npos) << windows.out;
      EXPECT_EQ(Snapshot(w), Snapshot(l)) << "no file touched, no work file left";
    }
  }
}

// A program path in quotes, with a blank in it, is skipped as the system skips it.
TEST_F(WineTest, QuotedProgramPath) {
  Scratch w;
  Scratch l;
  Scratch bin;
  mkdir(bin.Path("Q bin").c_str(), 0755);
  bin.Write("Q bin/quorvel.exe", ReadPath(WindowsBin() + "/quorvel.exe"), 0755);
  for (const Scratch* s : {&w, &l}) s->Write("TEXTE.92T", MakeTextFile("texte", "Texte."));
  PutCompressors(w, l);
  RunOutput windows =
      RunWindows(w, {"\"" + WindowsPath(bin.Path("Q bin/quorvel.exe")) + "\" texte"});
  RunOutput linux = l.Run(ProgramPath("quorvel"), {"texte"});
  ExpectSameOutcome(windows, linux, w, l);
}

// Refusals that the Windows file services decide: a backup name taken in another letter case,
// and a read-only text, whose backup /b must still delete.
TEST_F(WineTest, BackupNameTakenAndReadOnlyText) {
  Scratch w;
  Scratch l;
  for (const Scratch* s : {&w, &l}) {
    s->Write("TEXTE.92T", MakeTextFile("texte", "Texte."));
    s->Write("texte.BAK", {1, 2, 3});
    s->Write("notes.92t", SourceFile("samples/notes.92t"));
  }
  PutCompressors(w, l);
  RunOutput windows =
      RunWindows(w, {"attrib +r notes.92t", WindowsProgram("quorvel") + " texte notes /b"});
  RunOutput linux = l.Run(ProgramPath("quorvel"), {"texte", "notes", "/b"});
  ExpectSameOutcome(windows, linux, w, l);
  EXPECT_FALSE(w.Exists("notes.bak"));
  EXPECT_EQ(w.Read("texte.BAK"), Bytes({1, 2, 3}));
}

// Out of memory for the arguments: the message on standard error, byte for byte, and 255.
TEST_F(WineTest, ArgumentSpaceRunsOut) {
  Scratch w;
  WriteTexts(w);
  w.Write("HUFFMAN.EXE", ReadPath(WindowsBin() + "/huffman.exe"));
  auto before = Snapshot(w);
  RunOutput windows =
      RunWindows(w, {"set QUORVEL_ARG_BUDGET=40", WindowsTestProgram("quorvel_budget") + " *.92t"});
  EXPECT_EQ(windows.exit_code, 255);
  EXPECT_EQ(windows.err, "\r\nrun-time error R6008\r\n- not enough space for arguments\r\n");
  EXPECT_EQ(windows.out, "");
  EXPECT_EQ(Snapshot(w), before);
}

// The file system's contract (platform/testing/contract.h) on Windows, in an empty folder.
TEST_F(WineTest, FileSystemKeepsItsContract) {
  Scratch w;
  RunOutput out = RunWindows(w, {WindowsTestProgram("platform_contract")});
  EXPECT_EQ(out.exit_code, 0) << Unix(out.out) << out.err;
  EXPECT_NE(out.out.find(" 0 failed"), std::string::npos) << Unix(out.out);
}

// unquorvel.exe restores what quorvel.exe compressed, and shows a text as the Linux program
// does (the calculator's character set comes from a table of its own there).
TEST_F(WineTest, UnquorvelRestoresAndShows) {
  Scratch w;
  Scratch l;
  WriteTexts(w);
  WriteTexts(l);
  PutCompressors(w, l);
  const auto originals = Snapshot(w);
  RunOutput compressed = RunWindows(w, {WindowsProgram("quorvel") + " *.92t /b"});
  ASSERT_EQ(compressed.exit_code, 0) << compressed.out;
  l.Run(ProgramPath("quorvel"), {"*.92t", "/b"});

  RunOutput shown = RunWindows(w, {WindowsProgram("unquorvel") + " /c TEXTE.92T *.92t"});
  RunOutput linux_shown = l.Run(ProgramPath("unquorvel"), {"/c", "TEXTE.92T", "*.92t"});
  EXPECT_EQ(shown.exit_code, 0) << shown.out;
  EXPECT_EQ(Unix(shown.out), linux_shown.out);

  RunOutput restored = RunWindows(w, {WindowsProgram("unquorvel") + " *.92t /b"});
  EXPECT_EQ(restored.exit_code, 0) << restored.out;
  EXPECT_EQ(Snapshot(w), originals);
}

// The options every program answers, and the reasons of refusals on standard error: the same
// output on both systems, byte for byte but for the line ends, and no file touched.
TEST_F(WineTest, OptionsAndReasonsAsOnLinux) {
  Scratch w;
  Scratch l;
  for (const Scratch* s : {&w, &l}) {
    WriteTexts(*s);
    s->WriteText("junk.92t", "not a calculator file");
    s->Write("kept.92t", SourceFile("samples/notes.92t"));
    s->WriteText("kept.bak", "an older backup");  // (a copy of the text would be a leftover)
    ASSERT_EQ(mkdir(s->Path("sub.92t").c_str(), 0755), 0);
  }
  PutCompressors(w, l);
  const std::vector<std::vector<std::string>> runs = {
      {"quorvel", "--help"},
      {"quorvel", "notes", "--version"},
      {"quorvel", "missing", "sub", "junk", "kept"},
      {"mktext", "--version"},
      {"huffman", "--version"},
      {"unquorvel", "-h"},
      {"unquorvel", "--version"},
      {"unquorvel", "-c", "notes"},
      {"unquorvel", "--stdout", "voila"},
      {"unquorvel", "-x", "notes"},
      {"unquorvel", "notes", "/B"},
      {"unquorvel", "notes", "sub"},
      {"unquorvel", "/c", "sub"},
      {"unquorvel", "/c", "T?XTE.92T", "ETE"},
  };
  const auto before = Snapshot(w);
  for (const std::vector<std::string>& run : runs) {
    std::string line = WindowsProgram(run[0]);
    for (std::size_t i = 1; i < run.size(); ++i) line += " " + run[i];
    SCOPED_TRACE(line);
    RunOutput windows = RunWindows(w, {line});
    RunOutput linux = l.Run(ProgramPath(run[0]), {run.begin() + 1, run.end()});
    EXPECT_EQ(windows.exit_code, linux.exit_code);
    EXPECT_EQ(Unix(windows.out), linux.out);
    EXPECT_EQ(Unix(windows.err), linux.err);
    EXPECT_NE(linux.exit_code == 0 ? linux.out : linux.err, "");
    EXPECT_EQ(Snapshot(w), before);
    EXPECT_EQ(Snapshot(l), before);
  }
}

// The Linux pids of the Windows processes whose current folder is `dir`, but for zombies. Wine
// runs each Windows process as a Linux process, in its Windows current folder.
// unquorvel right after quorvel, and quorvel again: the system has no exchange of two names in
// one step, so the backup goes to a work name first and the renames follow; each step gives
// what the Linux programs give, and the text comes back byte for byte.
TEST_F(WineTest, RestoringRightAfterCompressingExchangesTheTextAndItsBackup) {
  Scratch w;
  Scratch l;
  WriteTexts(w);
  WriteTexts(l);
  PutCompressors(w, l);
  const auto originals = Snapshot(w);
  const std::vector<std::pair<std::string, std::string>> steps = {{"quorvel", "*.92t"},
                                                                  {"unquorvel", "*.92t"},
                                                                  {"quorvel", "*.92t"},
                                                                  {"unquorvel", "/b *.92t"}};
  for (const auto& [program, args] : steps) {
    RunOutput windows = RunWindows(w, {WindowsProgram(program) + " " + args});
    std::vector<std::string> linux_args = {"*.92t"};
    if (args.starts_with("/b")) linux_args.insert(linux_args.begin(), "/b");
    RunOutput linux = l.Run(ProgramPath(program), linux_args);
    EXPECT_EQ(windows.exit_code, 0) << program << " " << args << "\n" << windows.out;
    ExpectSameOutcome(windows, linux, w, l);
  }
  EXPECT_EQ(Snapshot(w), originals);
}

std::vector<pid_t> ProcessesIn(const std::string& dir) {
  std::vector<pid_t> found;
  char resolved[PATH_MAX];
  if (realpath(dir.c_str(), resolved) == nullptr) return found;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return found;
  while (dirent* e = readdir(proc)) {
    const std::string entry = e->d_name;
    if (entry.find_first_not_of("0123456789") != std::string::npos) continue;
    char cwd[PATH_MAX];
    ssize_t n = readlink(("/proc/" + entry + "/cwd").c_str(), cwd, sizeof cwd - 1);
    if (n <= 0 || std::string(cwd, static_cast<std::size_t>(n)) != resolved) continue;
    std::ifstream stat("/proc/" + entry + "/stat");
    std::string line;
    std::getline(stat, line);
    std::string::size_type name_end = line.rfind(')');
    if (name_end == std::string::npos || line.size() < name_end + 3 || line[name_end + 2] == 'Z') {
      continue;
    }
    found.push_back(static_cast<pid_t>(std::stoi(entry)));
  }
  closedir(proc);
  return found;
}

std::string CommandLine(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// quorvel.exe killed outright while a slow compressor runs: the job object ends the interpreter
// and what it started with it, so that nothing of them writes into the folder afterwards.
TEST_F(WineTest, TheCompressorEndsWithAKilledQuorvel) {
  Scratch w;
  const Bytes text = MakeTextFile("texte", "Un texte.");
  w.Write("texte.92t", text);
  const std::string started = w.dir() + ".started";
  w.WriteText("huffman.bat", "@echo started > " + WindowsPath(started) +
                                 "\r\n@ping -n 6 127.0.0.1 >nul\r\n@echo late > late.out\r\n"
                                 "@copy /b %1 %2 >nul\r\n");
  w.WriteText("HUFFMAN.EXE", "");
  const std::string batch = w.dir() + ".bat";
  WriteFile(batch, "@echo off\r\nset PATHEXT=.BAT;.COM;.EXE\r\n" + WindowsProgram("quorvel") +
                       " texte\r\n");
  testing_support::Started run = w.Start(Wine(), {"cmd", "/c", WindowsPath(batch)}, Env());
  for (int i = 0; i < 600 && access(started.c_str(), F_OK) != 0; ++i) usleep(100000);
  pid_t quorvel = 0;
  for (pid_t pid : ProcessesIn(w.dir())) {
    if (CommandLine(pid).find("quorvel.exe") != std::string::npos) quorvel = pid;
  }
  ASSERT_NE(quorvel, 0) << "quorvel.exe not found running";
  kill(quorvel, SIGKILL);
  w.Wait(run);
  unlink(batch.c_str());
  unlink(started.c_str());
  sleep(7);  // past the compressor's five seconds
  std::vector<pid_t> left = ProcessesIn(w.dir());
  for (pid_t pid : left) kill(pid, SIGKILL);
  EXPECT_TRUE(left.empty()) << "processes of the run are still there, e.g. "
                            << CommandLine(left[0]);
  EXPECT_EQ(w.Read("texte.92t"), text);
  // A kill leaves the extraction behind (the next run removes it), and nothing else.
  EXPECT_EQ(w.List(),
            (std::vector<std::string>{"HUFFMAN.EXE", "IQFEZUSK.CPZ", "huffman.bat", "texte.92t"}));
}

// huffman.exe makes OUT new as the Linux program does: the same refusals with the same
// messages, the same files; and on Windows a name in another letter case is the same file.
TEST_F(WineTest, HuffmanMakesOutNewAsLinuxDoes) {
  struct Case {
    std::string windows_line;  // after the program's name
    std::vector<std::string> linux_args;
  };
  const Case cases[] = {
      {"in old", {"in", "old"}},
      {"-f in old", {"-f", "in", "old"}},
      {"-d in.huf new", {"-d", "in.huf", "new"}},
      {"-d -f in.huf old", {"-d", "-f", "in.huf", "old"}},
      {"-f in folder", {"-f", "in", "folder"}},
      {"-f in in", {"-f", "in", "in"}},
      {"-f in folder\\..\\in", {"-f", "in", "folder\\..\\in"}},
      {"in -", {"in", "-"}},
      {"in Z:new", {"in", "new"}},
      {"in folder\\new", {"in", "folder/new"}},
      {"--version", {"--version"}},
      {"-x in out", {"-x", "in", "out"}},
  };
  const Bytes text = MakeTextFile("texte", "Voil\xE0 un texte \xE0 compresser.");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.windows_line);
    Scratch w;
    Scratch l;
    for (const Scratch* s : {&w, &l}) {
      s->Write("in", text);
      s->Write("in.huf", huffman::Compress(text));
      s->Write("old", {'o', 'l', 'd'});
      mkdir(s->Path("folder").c_str(), 0755);
    }
    RunOutput windows = RunWindows(w, {WindowsProgram("huffman") + " " + c.windows_line});
    RunOutput linux = l.Run(ProgramPath("huffman"), c.linux_args);
    EXPECT_EQ(windows.exit_code, linux.exit_code);
    EXPECT_EQ(Unix(windows.err), linux.err);
    // Standard output: the commentary with the system's line ends, or the data as it is.
    EXPECT_EQ(c.linux_args.back() == "-" ? windows.out : Unix(windows.out), linux.out);
    EXPECT_EQ(Snapshot(w), Snapshot(l));
  }

  // One file under two spellings.
  Scratch w;
  w.Write("in", text);
  RunOutput same = RunWindows(w, {WindowsProgram("huffman") + " -f in IN"});
  EXPECT_EQ(same.exit_code, 1);
  EXPECT_EQ(Unix(same.err), "huffman: cannot write IN: it is in itself\n");
  EXPECT_EQ(w.List(), (std::vector<std::string>{"in"}));
  EXPECT_EQ(w.Read("in"), text);
}

// Standard input and output through the command interpreter's pipes, and a failed write to
// standard output (a full disk, a closed pipe) as an error.
TEST_F(WineTest, HuffmanThroughPipes) {
  Scratch w;
  const Bytes text = SourceFile("samples/src/voila.txt");
  w.Write("notes.bin", text);
  const std::string huffman = WindowsProgram("huffman");
  RunOutput piped = RunWindows(w, {huffman + " -c notes.bin | " + huffman + " -dc - > back.bin",
                                   "type back.bin | " + huffman + " - again.huf"});
  EXPECT_EQ(piped.exit_code, 0) << piped.err;
  EXPECT_EQ(w.Read("back.bin"), text);
  EXPECT_EQ(w.Read("again.huf"), huffman::Compress(text));

  RunOutput full = w.Run(
      "/bin/sh", {"-c", "exec \"$0\" \"$1\" -c notes.bin > /dev/full", Wine(), huffman}, Env());
  EXPECT_EQ(full.exit_code, 1);
  EXPECT_EQ(full.err.rfind("huffman: cannot write to standard output: write: ", 0), 0u) << full.err;
  RunOptions closed = Env();
  closed.output_to_closed_pipe = true;
  RunOutput broken = w.Run(Wine(), {huffman, "-c", "notes.bin"}, closed);
  EXPECT_EQ(broken.exit_code, 1);
  EXPECT_EQ(broken.err.rfind("huffman: cannot write to standard output: write: ", 0), 0u)
      << broken.err;
}

// huffman.exe killed while it writes OUT leaves its work file, which the next run deletes.
TEST_F(WineTest, AKilledHuffmanLeavesNothingForLong) {
  Scratch w;
  // Restored as it is decoded: a gigabyte of one byte, long enough to be caught writing.
  w.Write("big.huf", huffman::LengthOnlyStream(std::uint64_t{1} << 30, 1));
  testing_support::Started run =
      w.Start(Wine(), {WindowsProgram("huffman"), "-d", "big.huf", "out"}, Env());
  std::string work;
  while (work.empty()) {
    for (const std::string& name : w.List()) {
      if (name != "big.huf") work = name;
    }
    if (work.empty() && waitpid(run.pid, nullptr, WNOHANG) == run.pid) break;
    if (work.empty()) usleep(1000);
  }
  ASSERT_FALSE(work.empty()) << "the run ended before its work file was seen";
  for (pid_t pid : ProcessesIn(w.dir())) {
    if (CommandLine(pid).find("huffman.exe") != std::string::npos) kill(pid, SIGKILL);
  }
  w.Wait(run);
  EXPECT_EQ(w.List(), (std::vector<std::string>{"big.huf", work}));

  w.Write("in", MakeTextFile("texte", "Un texte."));
  RunOutput next = RunWindows(w, {WindowsProgram("huffman") + " in out"});
  EXPECT_EQ(next.exit_code, 0) << next.err;
  EXPECT_EQ(w.List(), (std::vector<std::string>{"big.huf", "in", "out"}));
}

// mktext.exe makes the same files as mktext from the same texts (its character set is the table
// built in), refuses what mktext refuses, and unquorvel.exe shows the texts again.
TEST_F(WineTest, MktextMakesWhatLinuxMakes) {
  Scratch w;
  Scratch l;
  for (const Scratch* s : {&w, &l}) {
    s->Write("voila.txt", SourceFile("samples/src/voila.txt"));
    // Close forms (the transliteration table is the same on both), a form feed, an accent
    // written apart, a snowman.
    s->WriteText("Tabs.TXT",
                 "\xEF\xBB\xBF"
                 "a\tb\r\n\xE2\x89\xA4 x\xCC\x85 \xE2\x82\xAC\r\n\xE2\x80\x9Cq\xE2\x80\x9D "
                 "\xC5\x93\xE2\x80\xA6\fze\xCC\x81 \xE2\x98\x83\r\n");
    s->WriteText("bell.txt", "ding\a");
    s->WriteText("2024.txt", "named t2024");
  }
  RunOutput made =
      RunWindows(w, {WindowsProgram("mktext") + " voila.txt Tabs.TXT bell.txt 2024.txt"});
  RunOutput linux_made =
      l.Run(ProgramPath("mktext"), {"voila.txt", "Tabs.TXT", "bell.txt", "2024.txt"});
  EXPECT_EQ(made.exit_code, 1) << made.out << made.err;
  EXPECT_EQ(linux_made.exit_code, 1);
  EXPECT_EQ(Unix(made.out), linux_made.out);
  EXPECT_EQ(Unix(made.err), linux_made.err);
  EXPECT_EQ(Snapshot(w), Snapshot(l));
  ASSERT_TRUE(w.Exists("Tabs.92t"));

  RunOutput shown = RunWindows(w, {WindowsProgram("unquorvel") + " /c voila Tabs"});
  EXPECT_EQ(shown.exit_code, 0) << shown.err;
  const Bytes voila = SourceFile("samples/src/voila.txt");
  EXPECT_EQ(Unix(shown.out),
            std::string(voila.begin(), voila.end()) +
                "a       b\n\xE2\x89\xA4 x\xCC\x85 EUR\n\"q\" oe\xE2\x80\xA6\nz\xC3\xA9 ?\n");
}

// mktext.exe reads standard input as bytes, as mktext does, and splits a long text into the same
// parts.
TEST_F(WineTest, MktextStandardInputAndSplitAsOnLinux) {
  Scratch w;
  Scratch l;
  std::string book;
  for (int i = 0; i < 2000; ++i) book += std::string(60, static_cast<char>('a' + i % 26)) + "\r\n";
  const std::string piped = "from a pipe\r\n\xE2\x80\x9Cq\xE2\x80\x9D\r\n";
  // Read as text, "\r\r\n" would be "\r\n" and a Ctrl-Z its end.
  const std::string stopped = "ok\r\r\nz\x1Alost\r\n";
  for (const Scratch* s : {&w, &l}) {
    s->WriteText("book.txt", book);
    s->WriteText("piped.in", piped);
    s->WriteText("stopped.in", stopped);
  }
  RunOutput made = RunWindows(w, {WindowsProgram("mktext") + " --split book.txt",
                                  WindowsProgram("mktext") + " -n piped - < piped.in",
                                  WindowsProgram("mktext") + " -n stopped - < stopped.in"});
  EXPECT_EQ(made.exit_code, 1) << made.out << made.err;
  RunOutput linux_split = l.Run(ProgramPath("mktext"), {"--split", "book.txt"});
  RunOptions in;
  in.input = piped;
  RunOutput linux_piped = l.Run(ProgramPath("mktext"), {"-n", "piped", "-"}, in);
  in.input = stopped;
  RunOutput linux_stopped = l.Run(ProgramPath("mktext"), {"-n", "stopped", "-"}, in);
  EXPECT_EQ(linux_stopped.exit_code, 1);
  EXPECT_EQ(Unix(made.out), linux_split.out + linux_piped.out + linux_stopped.out);
  EXPECT_EQ(Unix(made.err), linux_split.err + linux_piped.err + linux_stopped.err);
  EXPECT_NE(Unix(made.err).find("mktext: -: line 1, column 3: the control character U+000D"),
            std::string::npos)
      << made.err;
  EXPECT_EQ(Snapshot(w), Snapshot(l));
  ASSERT_TRUE(w.Exists("book2.92t"));
  ASSERT_TRUE(w.Exists("piped.92t"));
}

}  // namespace
}  // namespace testing_support
