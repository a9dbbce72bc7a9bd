// The programs in a world that does not play along: a second run in the folder, texts named
// like work files, headers that lie, another user's text, names with dots in their folders, a
// text saved again while it is being converted, and leftovers that cannot be removed. Each
// case checks the one promise: every text is byte for byte under its own name, or compressed
// under its name and given back by unquorvel, or (without /b) in its backup; and the exit code
// and the message tell the truth.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "convert/replace.h"
#include "tests/scratch.h"
#include "tests/tools/ti92_check.h"

namespace {

using testing_support::Bytes;
using testing_support::MakeTextFile;
using testing_support::RunOptions;
using testing_support::RunOutput;
using testing_support::Scratch;

bool Has(const RunOutput& r, const std::string& text) {
  return r.out.find(text) != std::string::npos;
}

// Waits until the run has written `text` on its standard output (or ended without it, or ten
// seconds went by): what a run prints tells where it is, with no guess at how long it takes.
bool WaitForOutput(const testing_support::Started& run, const std::string& text) {
  for (int i = 0; i < 2000; ++i) {
    const Bytes out = testing_support::ReadWhole(run.out_path);
    if (std::search(out.begin(), out.end(), text.begin(), text.end()) != out.end()) return true;
    siginfo_t state{};
    if (waitid(P_PID, static_cast<id_t>(run.pid), &state, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        state.si_pid != 0) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

std::string Quorvel() { return testing_support::ProgramPath("quorvel"); }
std::string Unquorvel() { return testing_support::ProgramPath("unquorvel"); }

// `name` (in `dir`) is the compressed form of `original`, and unquorvel gives it back.
void ExpectConvertedAndRestorable(const Scratch& dir, const std::string& name,
                                  const Bytes& original) {
  // The result is judged three ways: against the original's content, by the calculator file
  // library, and by a real unquorvel run. That run gets a copy in a folder of its own, so the
  // folder under test keeps its entries and can still be listed afterwards.
  const Bytes now = dir.Read(name);
  EXPECT_TRUE(testing_support::IsCompressedFormOf(now, original)) << name;
  testing_support::ExpectAcceptedByLibrary(dir.Path(name));
  Scratch back;
  back.Write("t.92t", now);
  RunOutput r = back.Run(Unquorvel(), {"t", "/b"});
  EXPECT_EQ(r.exit_code, 0) << name << r.out;
  EXPECT_EQ(back.Read("t.92t"), original) << name << " does not come back byte for byte";
}

// Asks convert's own name rule instead of keeping a list here, so the check follows when the
// work-file names change.
void ExpectNoWorkFiles(const Scratch& dir, const std::string& sub = "") {
  for (const std::string& name : dir.List(sub)) {
    EXPECT_FALSE(convert::IsWorkFileName(name)) << sub << "/" << name << " left";
  }
}

TEST(HostileWorld, TwoRunsInOneFolderTakeTurns) {
  // A compressor slow enough that the runs overlap: the second starts while the first waits
  // for it. Without the lock, both share the work files and one compresses the other's text.
  Scratch dir;
  testing_support::UseRealCompressor(dir, "1");
  std::vector<Bytes> texts;
  auto name = [](int i) { return std::string(1, 't').append(std::to_string(i)).append(".92t"); };
  for (int i = 0; i < 4; ++i) {
    texts.push_back(
        MakeTextFile("t", "text number " + std::to_string(i) + std::string(i * 50, 'x')));
    dir.Write(name(i), texts.back());
  }
  testing_support::Started first = dir.Start(Quorvel(), {"t0", "t1", "/b"});
  // It reads its first text once it holds the lock.
  ASSERT_TRUE(WaitForOutput(first, "Reading t0.92t"));
  testing_support::Started second = dir.Start(Quorvel(), {"t2", "t3", "/b"});
  RunOutput a = Scratch::Wait(first);
  RunOutput b = Scratch::Wait(second);
  EXPECT_EQ(a.exit_code, 0) << a.out;
  EXPECT_EQ(b.exit_code, 0) << b.out;
  EXPECT_FALSE(Has(a, "Waiting for another")) << a.out;
  EXPECT_TRUE(Has(b,
                  "\nQUORVEL : compress texts for ZANTHREL 2.0 \nWaiting for another quorvel or "
                  "unquorvel run in this folder to end...\nReading t2.92t"))
      << b.out;
  for (int i = 0; i < 4; ++i) ExpectConvertedAndRestorable(dir, name(i), texts[i]);
  EXPECT_EQ(dir.List().size(), 5u) << "the texts and HUFFMAN.EXE, nothing else";
}

// A pattern run started while another run has a text between its two renames (the text is
// under its backup name and its new file under a work name) waits for that run, and then finds
// the text in its place: the folder is listed under the lock, not before it.
TEST(HostileWorld, APatternRunFindsATextAnotherRunPutInPlaceWhileItWaited) {
  Scratch dir;
  testing_support::UseRealCompressor(dir);
  std::vector<Bytes> texts;
  // Not operator+ on a literal, where GCC 12's Release build sees a false -Wrestrict.
  auto name = [](int i) { return std::string(1, 't').append(std::to_string(i)).append(".92t"); };
  for (int i = 0; i < 3; ++i) {
    texts.push_back(MakeTextFile("t", "text number " + std::to_string(i)));
    dir.Write(name(i), texts.back());
  }
  ASSERT_EQ(dir.Run(Quorvel(), {"t0", "t2", "/b"}).exit_code, 0);
  RunOptions stopped;
  stopped.env["QUORVEL_STOP_BEFORE"] = "rename QUORVEL.TMP t1.92t";
  testing_support::Started first =
      dir.Start(testing_support::ProgramPath("quorvel_killable"), {"t1", "/b"}, stopped);
  siginfo_t state{};
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(first.pid), &state, WSTOPPED | WEXITED | WNOWAIT), 0);
  ASSERT_EQ(state.si_code, CLD_STOPPED) << "the first run ended before its renames";
  ASSERT_FALSE(dir.Exists("t1.92t")) << "between the two renames";
  testing_support::Started second = dir.Start(Unquorvel(), {"*.92t", "/b"});
  const std::string waiting = "Waiting for another";
  EXPECT_TRUE(WaitForOutput(second, waiting));
  kill(first.pid, SIGCONT);
  RunOutput a = Scratch::Wait(first);
  RunOutput b = Scratch::Wait(second);
  EXPECT_EQ(a.exit_code, 0) << a.out;
  EXPECT_EQ(b.exit_code, 0) << b.out;
  EXPECT_TRUE(Has(b, waiting)) << b.out;
  EXPECT_TRUE(Has(b, "Restoring t1.92t... Done")) << b.out;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(dir.Read(name(i)), texts[i]) << name(i);
  EXPECT_EQ(dir.List().size(), 4u) << "the texts and HUFFMAN.EXE, nothing else";
}

TEST(HostileWorld, ARunWaitingForAnotherCanBeStopped) {
  // Ctrl-C (here SIGTERM) while waiting for the other run ends the wait: nothing is touched.
  Scratch dir;
  testing_support::UseRealCompressor(dir, "3");
  const Bytes first_text = MakeTextFile("t", "the first text");
  const Bytes second_text = MakeTextFile("t", "the second text");
  dir.Write("t0.92t", first_text);
  dir.Write("t1.92t", second_text);
  testing_support::Started first = dir.Start(Quorvel(), {"t0", "/b"});
  ASSERT_TRUE(WaitForOutput(first, "Reading t0.92t"));
  testing_support::Started second = dir.Start(Quorvel(), {"t1", "/b"});
  EXPECT_TRUE(WaitForOutput(second, "Waiting for another"));
  kill(second.pid, SIGTERM);
  RunOutput b = Scratch::Wait(second);
  siginfo_t first_state{};
  waitid(P_PID, static_cast<id_t>(first.pid), &first_state, WEXITED | WNOHANG | WNOWAIT);
  EXPECT_EQ(first_state.si_pid, 0) << "the second run ended only when the first had";
  RunOutput a = Scratch::Wait(first);
  EXPECT_EQ(b.exit_code, 128 + SIGTERM) << b.out;
  EXPECT_TRUE(Has(b, "Waiting for another")) << b.out;
  EXPECT_TRUE(Has(b,
                  " ERROR : interrupted by SIGTERM ; the files not yet begun were left as they "
                  "were \n"))
      << b.out;
  EXPECT_FALSE(Has(b, "Reading")) << b.out;
  EXPECT_EQ(dir.Read("t1.92t"), second_text);
  EXPECT_EQ(a.exit_code, 0) << a.out;
  ExpectConvertedAndRestorable(dir, "t0.92t", first_text);
}

TEST(HostileWorld, RunsFromTwoFoldersOnTextsOfOneFolderTakeTurns) {
  // Both write their new files beside the texts, so the texts' folder is locked too.
  Scratch dir;
  ASSERT_EQ(mkdir(dir.Path("texts").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir.Path("other").c_str(), 0755), 0);
  testing_support::UseRealCompressor(dir, "1", "texts/HUFFMAN.EXE");
  testing_support::UseRealCompressor(dir, "", "other/HUFFMAN.EXE");
  const Bytes a = MakeTextFile("a", "the first text");
  const Bytes b = MakeTextFile("b", "the second text, a little longer");
  dir.Write("texts/a.92t", a);
  dir.Write("texts/b.92t", b);
  RunOptions in_texts;
  in_texts.cwd = "texts";
  RunOptions in_other;
  in_other.cwd = "other";
  testing_support::Started first = dir.Start(Quorvel(), {"a", "/b"}, in_texts);
  ASSERT_TRUE(WaitForOutput(first, "Reading a.92t"));
  testing_support::Started second = dir.Start(Quorvel(), {"../texts/b", "/b"}, in_other);
  RunOutput r1 = Scratch::Wait(first);
  RunOutput r2 = Scratch::Wait(second);
  EXPECT_EQ(r1.exit_code, 0) << r1.out;
  EXPECT_EQ(r2.exit_code, 0) << r2.out;
  EXPECT_TRUE(Has(r2, "Waiting for another")) << r2.out;
  ExpectConvertedAndRestorable(dir, "texts/a.92t", a);
  ExpectConvertedAndRestorable(dir, "texts/b.92t", b);
  ExpectNoWorkFiles(dir, "texts");
  ExpectNoWorkFiles(dir, "other");
}

TEST(HostileWorld, TextsNamedLikeWorkFilesAreRefusedAndKept) {
  Scratch dir;
  testing_support::UseRealCompressor(dir);
  ASSERT_EQ(mkdir(dir.Path("sub").c_str(), 0755), 0);
  const Bytes text = MakeTextFile("t", "a text under a reserved name");
  // The work-file names in several letter cases, some with an extra character before .tmp.
  // Leftovers such as IQFEZUSK.CPZ are removed before a conversion, so a text kept under that name
  // would be lost if it were not refused first.
  const std::vector<std::string> names = {"QUORVEL.TMP", "iqfezusk.cpz", "sub/NJKQIAOR.HUF",
                                          "Quorvel.tmp", "quorvel7.TMP", "sub/QuorvelZ.tmp"};
  for (const std::string& name : names) dir.Write(name, text);
  struct Case {
    std::string program;
    std::vector<std::string> args;
  } cases[] = {
      {Quorvel(), {"QUORVEL.TMP", "IQFEZUSK.CPZ", "sub\\njkqiaor.huf", "QUORVEL7.TMP", "/b"}},
      {Quorvel(), {"*", "sub/*", "/b"}},
      {Unquorvel(), {"quorvel.tmp", "sub/NJKQIAOR.HUF", "sub/quorvelz.tmp", "/b"}},
  };
  // The cases share one folder: each must leave the six texts untouched, so the next starts from
  // the same state. They reach the texts by name, by wildcard and through unquorvel.
  for (const Case& c : cases) {
    RunOutput r = dir.Run(c.program, c.args);
    EXPECT_EQ(r.exit_code, 1) << r.out;
    EXPECT_TRUE(Has(r, ": its name is one of quorvel's work-file names ; file left as it was"))
        << r.out;
    for (const std::string& name : names) EXPECT_EQ(dir.Read(name), text) << name << "\n" << r.out;
  }
  // Four of the texts, sub and HUFFMAN.EXE make six, so no backup or work file was added.
  EXPECT_EQ(dir.List().size(), 6u);
}

TEST(HostileWorld, FilesReadAsTheCalculatorLibraryReadsThemComeBackWhole) {
  // Each converts with the real compressor and comes back byte for byte; the library reads
  // the same variable data from the original as we cut out.
  Bytes comment_marker = MakeTextFile("t", "the real text, longer than the fake one");
  // Copied to 0x14, this puts A5 5A at 0x18, before the real header's end. A search for the first
  // marker in the file would take the variable from here.
  const Bytes fake = {0x00, 0x00, 0x00, 0x00, 0xA5, 0x5A, 0, 0, 0, 0, 0x00, 0x01, 0xE0, 0xE0, 0};
  std::copy(fake.begin(), fake.end(), comment_marker.begin() + 0x14);  // inside the comment
  Bytes size_e0(219, 'e');                                             // a size field of 0x00E0
  struct Case {
    const char* why;
    Bytes file;
  } cases[] = {
      {"a marker and a little consistent variable in the comment", comment_marker},
      {"A5 5A in the file-size field", MakeTextFile("t", std::string(23110, 'a'))},
      {"E0 inside the text", MakeTextFile("t", "voil\xE0 d\xE9j\xE0 \xE0 la fin\xE0")},
      {"a size field whose low byte is E0", MakeTextFile("t", size_e0)},
  };
  // Guards on the inputs, without which a change in MakeTextFile could leave these cases passing
  // but testing nothing. 23110 characters make a file of 23205 bytes, 0x5AA5, stored low byte
  // first as A5 5A; 219 characters make a size of 224, 0xE0.
  ASSERT_EQ(cases[1].file[testing_support::kFileSizeAt], 0xA5);
  ASSERT_EQ(cases[3].file[testing_support::kSizeFieldAt + 1], 0xE0);
  for (const Case& c : cases) {
    Scratch dir;
    testing_support::UseRealCompressor(dir);
    dir.Write("t.92t", c.file);
    // The library has to read the original before the run, since with /b it is gone from the
    // folder afterwards.
    if (tools::TifilesAvailable()) {
      tools::Variable var;
      std::string why;
      ASSERT_TRUE(tools::ReadWithTifiles(dir.Path("t.92t"), &var, &why)) << c.why << ": " << why;
      EXPECT_EQ(var.data, testing_support::VariableData(c.file)) << c.why;
    }
    RunOutput r = dir.Run(Quorvel(), {"t", "/b"});
    EXPECT_EQ(r.exit_code, 0) << c.why << r.out;
    ExpectConvertedAndRestorable(dir, "t.92t", c.file);
  }
}

TEST(HostileWorld, TheNewFileBelongsToTheOriginalsOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file away";
  Scratch dir;
  testing_support::UseRealCompressor(dir);
  const Bytes text = MakeTextFile("t", "someone else's text");
  dir.Write("t.92t", text, 0640);
  const unsigned kNobody = 65534;
  // The run itself is root's, so a newly created file would belong to root. The ids below match
  // only if the new file is handed over.
  ASSERT_EQ(chown(dir.Path("t.92t").c_str(), kNobody, kNobody), 0);
  RunOutput r = dir.Run(Quorvel(), {"t"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  struct stat st;
  ASSERT_EQ(stat(dir.Path("t.92t").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kNobody);
  EXPECT_EQ(st.st_gid, kNobody);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  ExpectConvertedAndRestorable(dir, "t.92t", text);
  EXPECT_EQ(dir.Read("t.bak"), text);
}

TEST(HostileWorld, BackupsStayBesideTheirTexts) {
  Scratch dir;
  ASSERT_EQ(mkdir(dir.Path("a.b").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(dir.Path("sub").c_str(), 0755), 0);
  testing_support::UseRealCompressor(dir, "", "sub/HUFFMAN.EXE");
  const Bytes ab = MakeTextFile("ab", "up one folder");
  const Bytes c = MakeTextFile("c", "in a folder with a dot");
  dir.Write("ab.92t", ab);
  dir.Write("a.b/c.92t", c);
  RunOptions in_sub;
  in_sub.cwd = "sub";
  // Neither typed name has an extension, so the last dot in each belongs to a folder. Cutting
  // ../a.b/c at that dot would put the backup at ../a.bak.
  RunOutput r = dir.Run(Quorvel(), {"../ab", "../a.b/c"}, in_sub);
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(dir.Read("ab.bak"), ab);
  EXPECT_EQ(dir.Read("a.b/c.bak"), c);
  ExpectConvertedAndRestorable(dir, "ab.92t", ab);
  ExpectConvertedAndRestorable(dir, "a.b/c.92t", c);
  EXPECT_EQ(dir.List("sub"), std::vector<std::string>{"HUFFMAN.EXE"});
  EXPECT_EQ(dir.List("a.b"), (std::vector<std::string>{"c.92t", "c.bak"}));
}

TEST(HostileWorld, ATextSavedAgainDuringTheRunIsLeftAsSaved) {
  const Bytes older = MakeTextFile("t", "the text as it was read");
  const Bytes newer = MakeTextFile("t", "the text as the editor saved it meanwhile");
  struct Case {
    const char* why;
    const char* save;  // run by the compressor after compressing
  } cases[] = {
      {"written over in place", "cat ../newer.92t > t.92t"},
      {"replaced by a new file", "cp ../newer.92t t.new && mv t.new t.92t"},
  };
  // Writing in place keeps the same file and changes its content, while mv puts another file under
  // the name. Either must be noticed, with and without /b, which makes four runs.
  for (const Case& c : cases) {
    for (bool no_backup : {false, true}) {
      Scratch dir;
      ASSERT_EQ(mkdir(dir.Path("w").c_str(), 0755), 0);
      dir.Write("newer.92t", newer);
      testing_support::UseRealCompressor(dir, "", "w/HUFFMAN.EXE", c.save);
      dir.Write("w/t.92t", older);
      RunOptions in_w;
      in_w.cwd = "w";
      std::vector<std::string> args = {"t"};
      if (no_backup) args.push_back("/b");
      RunOutput r = dir.Run(Quorvel(), args, in_w);
      EXPECT_EQ(r.exit_code, 1) << c.why;
      EXPECT_TRUE(Has(r,
                      " ERROR : t.92t : changed while it was being converted ; file left as it "
                      "was"))
          << c.why << r.out;
      EXPECT_EQ(dir.Read("w/t.92t"), newer) << c.why;
      // There is no t.bak even without /b: when the conversion is given up, the older text is not
      // left behind as a backup.
      EXPECT_EQ(dir.List("w"), (std::vector<std::string>{"HUFFMAN.EXE", "t.92t"})) << c.why;
    }
  }
}

TEST(HostileWorld, CleanupGoesOnPastAnEntryItCannotRemove) {
  Scratch dir;
  testing_support::UseRealCompressor(dir);
  const Bytes text = MakeTextFile("t", "a text");
  dir.Write("t.92t", text);
  dir.WriteText("IQFEZUSK.CPZ", "a leftover");
  // A directory cannot be unlinked like a file, so this leftover stays and its name must appear in
  // the message.
  ASSERT_EQ(mkdir(dir.Path("njkqiaor.huf").c_str(), 0755), 0);
  RunOutput r = dir.Run(Quorvel(), {"t", "/b"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(Has(r, " ERROR : t.92t : can't remove a leftover work file (")) << r.out;
  EXPECT_TRUE(Has(r, "njkqiaor.huf")) << r.out;
  EXPECT_EQ(dir.Read("t.92t"), text);
  // IQFEZUSK.CPZ is gone although the other entry could not be removed. The text is refused rather
  // than converted beside a leftover.
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"HUFFMAN.EXE", "njkqiaor.huf", "t.92t"}));
}

}  // namespace
