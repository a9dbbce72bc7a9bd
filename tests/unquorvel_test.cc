// unquorvel after quorvel, with the real compressor: every text comes back byte for byte; files
// it did not write are refused and left alone; /c shows a text as UTF-8.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <map>

#include "tests/scratch.h"

namespace {

using testing_support::Bytes;
using testing_support::MakeTextFile;
using testing_support::RunOutput;
using testing_support::Scratch;
using testing_support::SourceFile;

// Each test gets a fresh scratch folder in which HUFFMAN.EXE is a link to the real compressor.
// That link is why listings of the folder hold one entry more than the texts.
class UnquorvelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(
        symlink(testing_support::ProgramPath("huffman").c_str(), dir_.Path("HUFFMAN.EXE").c_str()),
        0);
  }
  RunOutput Run(const std::string& program, const std::vector<std::string>& args) {
    return dir_.Run(testing_support::ProgramPath(program), args);
  }
  // Compresses `name` in the folder with quorvel and /b; the compressed file is all that is left.
  void Compress(const std::vector<std::string>& names) {
    // The names are copied so that the caller's list does not gain the /b.
    std::vector<std::string> args = names;
    args.push_back("/b");
    RunOutput r = Run("quorvel", args);
    // A failed ASSERT returns from this helper only; the test that called it goes on. The output
    // is cut to 2000 characters to keep a failure readable.
    ASSERT_EQ(r.exit_code, 0) << r.out.substr(0, 2000);
  }
  Scratch dir_;
};

// Every bundled sample and every benchmark text (French ones hold the byte E0 inside).
std::vector<std::pair<std::string, Bytes>> AllTexts() {
  std::vector<std::pair<std::string, Bytes>> texts;
  for (const char* name : {"english.92t", "voila.92t", "notes.92t"}) {
    texts.emplace_back(name, SourceFile(std::string("samples/") + name));
  }
  DIR* d = opendir(QUORVEL_SOURCE_DIR "/bench/corpus");
  // This records a failure but does not stop the function, so the loop and closedir below each
  // allow for a null d.
  EXPECT_NE(d, nullptr);
  std::vector<std::string> corpus;
  while (dirent* e = d ? readdir(d) : nullptr) {
    std::string n = e->d_name;
    // The size test keeps substr from being given a wrapped-around position for short names, and
    // leaves out a file called just ".bin".
    if (n.size() > 4 && n.substr(n.size() - 4) == ".bin") corpus.push_back(n);
  }
  if (d) closedir(d);
  for (const std::string& n : corpus) {
    Bytes data = SourceFile("bench/corpus/" + n);
    // The corpus files hold bare variable data, so each is wrapped into a text file first:
    // alice.bin would become alice.92t. The variable name takes at most 8 characters of the file
    // name.
    texts.emplace_back(n.substr(0, n.size() - 4) + ".92t",
                       testing_support::WrapVariableData(n.substr(0, 8), data));
  }
  return texts;
}

TEST_F(UnquorvelTest, EveryTextComesBackByteForByte) {
  std::vector<std::pair<std::string, Bytes>> texts = AllTexts();
  // Guards against a missing or emptied corpus, with which the loops below would pass while
  // testing next to nothing.
  ASSERT_GT(texts.size(), 40u);
  std::vector<std::string> names;
  bool any_e0_inside = false;
  for (const auto& [name, bytes] : texts) {
    dir_.Write(name, bytes);
    names.push_back(name);
    // A single E0 in a text is not enough to count as one inside it, hence more than one.
    any_e0_inside |= std::count(bytes.begin(), bytes.end(), 0xE0) > 1;
  }
  EXPECT_TRUE(any_e0_inside);
  Compress(names);
  for (const auto& [name, bytes] : texts) {
    // Checked before restoring: if neither program changed anything, the comparison of bytes
    // further down would still pass.
    EXPECT_LT(dir_.Read(name).size(), bytes.size()) << name << " did not shrink";
    testing_support::ExpectAcceptedByLibrary(dir_.Path(name));
  }
  // Added only now, since Compress appends its own /b and the loop above needed texts alone.
  names.push_back("/b");
  RunOutput r = Run("unquorvel", names);
  ASSERT_EQ(r.exit_code, 0) << r.out.substr(0, 2000);
  for (const auto& [name, bytes] : texts) {
    EXPECT_EQ(dir_.Read(name), bytes) << name;
    testing_support::ExpectAcceptedByLibrary(dir_.Path(name));
  }
  std::vector<std::string> left = dir_.List();
  // The extra one is HUFFMAN.EXE. A backup or temporary file left by either program would raise
  // the count.
  EXPECT_EQ(left.size(), texts.size() + 1) << "only the texts and HUFFMAN.EXE remain";
}

TEST_F(UnquorvelTest, KeepsTheCompressedFileAsBackupAndRefusesATakenName) {
  Bytes original = SourceFile("samples/english.92t");
  dir_.Write("english.92t", original);
  Compress({"english"});
  Bytes compressed = dir_.Read("english.92t");
  // Run without /b, so the compressed file is kept as english.bak. The upper-case argument still
  // finds english.92t, and the message repeats the name as typed.
  RunOutput r = Run("unquorvel", {"ENGLISH"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out,
            "\nUNQUORVEL : restore texts compressed by QUORVEL \nRestoring ENGLISH.92t... Done\n");
  EXPECT_EQ(dir_.Read("english.92t"), original);
  EXPECT_EQ(dir_.Read("english.bak"), compressed);

  // Compress again: the backup name is now taken, so both programs refuse.
  unlink(dir_.Path("english.bak").c_str());
  Compress({"english"});
  // Created after the compression, so that it is unquorvel alone that meets the taken name.
  dir_.WriteText("english.bak", "older");
  r = Run("unquorvel", {"english"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("its backup name english.bak is taken"), std::string::npos) << r.out;
  // compressed comes from the first round, so this also relies on the compressor giving the same
  // bytes for the same text twice.
  EXPECT_EQ(dir_.Read("english.92t"), compressed);
}

// Right after quorvel, the backup holds exactly the text unquorvel would write: the two names
// are exchanged, and quorvel exchanges them back; each program's console lines are its usual
// ones, and /b then deletes the backup.
TEST_F(UnquorvelTest, TheTwoProgramsExchangeATextWithTheBackupThatHoldsItsOtherForm) {
  const Bytes original = SourceFile("samples/voila.92t");
  dir_.Write("voila.92t", original);
  RunOutput r = Run("quorvel", {"voila"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  const Bytes compressed = dir_.Read("voila.92t");
  ASSERT_EQ(dir_.Read("voila.bak"), original);
  struct Step {
    const char* program;
    std::vector<std::string> args;
    Bytes text, backup;  // afterwards; an empty backup: none
  } steps[] = {
      {"unquorvel", {"voila"}, original, compressed}, {"quorvel", {"voila"}, compressed, original},
      {"unquorvel", {"voila"}, original, compressed}, {"quorvel", {"voila", "/b"}, compressed, {}},
      {"unquorvel", {"voila"}, original, compressed},  // no backup in the way
      {"quorvel", {"voila"}, compressed, original},   {"unquorvel", {"voila", "/b"}, original, {}},
  };
  for (const Step& step : steps) {
    const std::string context = std::string(step.program) + " " + step.args.back();
    const bool restoring = std::string(step.program) == "unquorvel";
    r = Run(step.program, step.args);
    EXPECT_EQ(r.exit_code, 0) << context << r.out;
    if (restoring) {
      EXPECT_EQ(
          r.out,
          "\nUNQUORVEL : restore texts compressed by QUORVEL \nRestoring voila.92t... Done\n");
    } else {
      EXPECT_NE(r.out.find("\nCreating the new .92t file ... Done\n\n\n"), std::string::npos)
          << context << r.out;
      EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << context << r.out;
    }
    EXPECT_EQ(dir_.Read("voila.92t"), step.text) << context;
    if (step.backup.empty()) {
      EXPECT_FALSE(dir_.Exists("voila.bak")) << context;
    } else {
      EXPECT_EQ(dir_.Read("voila.bak"), step.backup) << context;
    }
  }
  EXPECT_EQ(dir_.List(), (std::vector<std::string>{"HUFFMAN.EXE", "voila.92t"}));
}

// Any other backup that is in the way is refused as before, before the compressor runs when it
// cannot be the new file, both files left as they were.
TEST_F(UnquorvelTest, OnlyABackupOfExactlyTheBytesToWriteIsExchanged) {
  const Bytes original = SourceFile("samples/voila.92t");
  dir_.Write("voila.92t", original);
  Compress({"voila"});
  const Bytes compressed = dir_.Read("voila.92t");
  // Our compressed form of the same text, but under another variable name in its header.
  Bytes renamed = compressed;
  constexpr std::size_t kVariableNameAt = 0x40;
  renamed[kVariableNameAt] = 'w';
  struct Case {
    const char* why;
    const char* program;
    Bytes text;                                      // under voila.92t
    std::function<void(const Scratch&)> put_backup;  // in the way
    bool compressor_ran;
  } cases[] = {
      {"other bytes", "unquorvel", compressed,
       [](const Scratch& d) { d.WriteText("voila.bak", "an older backup"); }, false},
      {"the original, longer", "unquorvel", compressed,
       [&original](const Scratch& d) {
         Bytes longer = original;
         longer.push_back(0);
         d.Write("voila.bak", longer);
       },
       false},
      {"a link to the original", "unquorvel", compressed,
       [&original](const Scratch& d) {
         d.Write("elsewhere.92t", original);
         ASSERT_EQ(symlink("elsewhere.92t", d.Path("voila.bak").c_str()), 0);
       },
       false},
      {"the original in another letter case", "unquorvel", compressed,
       [&original](const Scratch& d) { d.Write("VOILA.BAK", original); }, false},
      {"the compressed form in another letter case", "quorvel", original,
       [&compressed](const Scratch& d) { d.Write("voila.BAK", compressed); }, false},
      {"a compressed form not byte for byte the new file", "quorvel", original,
       [&renamed](const Scratch& d) { d.Write("voila.bak", renamed); }, true},
  };
  for (const Case& c : cases) {
    for (const std::string& name : dir_.List()) {
      if (name != "HUFFMAN.EXE") unlink(dir_.Path(name).c_str());
    }
    dir_.Write("voila.92t", c.text);
    c.put_backup(dir_);
    std::vector<std::string> before = dir_.List();
    std::map<std::string, Bytes> bytes;
    for (const std::string& name : before) {
      if (name != "HUFFMAN.EXE") bytes[name] = dir_.Read(name);
    }
    RunOutput r = Run(c.program, {"voila", "/b"});
    EXPECT_EQ(r.exit_code, 1) << c.why << r.out;
    EXPECT_NE(r.out.find(" ERROR : voila.92t : its backup name voila.bak is taken ; file left as "
                         "it was"),
              std::string::npos)
        << c.why << r.out;
    EXPECT_EQ(r.out.find("HUFFMAN") != std::string::npos, c.compressor_ran) << c.why << r.out;
    EXPECT_EQ(dir_.List(), before) << c.why;
    for (const auto& [name, held] : bytes) EXPECT_EQ(dir_.Read(name), held) << c.why;
  }
}

TEST_F(UnquorvelTest, QuorvelRefusesToCompressTwice) {
  dir_.Write("voila.92t", SourceFile("samples/voila.92t"));
  Compress({"voila"});
  Bytes compressed = dir_.Read("voila.92t");
  RunOutput r = Run("quorvel", {"voila", "/b"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find(" ERROR : voila.92t : already compressed by quorvel"), std::string::npos)
      << r.out;
  // The refusal must come before the file is touched, even though /b asks for no backup.
  EXPECT_EQ(dir_.Read("voila.92t"), compressed);
}

TEST_F(UnquorvelTest, RefusesWhatQuorvelDidNotWrite) {
  dir_.Write("t.92t", SourceFile("samples/notes.92t"));
  Compress({"t"});
  const Bytes good = dir_.Read("t.92t");
  auto with = [&good](std::size_t at, std::uint8_t value, bool fix_checksum) {
    Bytes b = good;
    std::uint8_t old = b[at];
    b[at] = value;
    if (fix_checksum) {
      std::uint16_t sum = static_cast<std::uint16_t>(b[b.size() - 2] | b.back() << 8);
      sum = static_cast<std::uint16_t>(sum - old + value);
      b[b.size() - 2] = static_cast<std::uint8_t>(sum);
      b.back() = static_cast<std::uint8_t>(sum >> 8);
    }
    return b;
  };
  Bytes truncated(good.begin(), good.end() - 40);
  struct Case {
    const char* why;
    Bytes file;
    const char* message;
  } cases[] = {
      {"uncompressed", SourceFile("samples/notes.92t"), "not compressed by quorvel"},
      {"damaged stream",
       with(testing_support::kPayloadAt + 20, good[testing_support::kPayloadAt + 20] ^ 0x5A, true),
       "damaged ("},
      {"wrong checksum", with(good.size() - 1, good.back() ^ 1, false),
       "its checksum does not match"},
      {"wrong original size",
       with(testing_support::kOriginalSizeAt, good[testing_support::kOriginalSizeAt] ^ 1, true),
       "its decoded text does not match its original-size field"},
      {"truncated", truncated, "cut short"},
  };
  for (const Case& c : cases) {
    dir_.Write("bad.92t", c.file);
    RunOutput r = Run("unquorvel", {"bad", "/b"});
    EXPECT_EQ(r.exit_code, 1) << c.why;
    EXPECT_NE(r.out.find(" ERROR : bad.92t : "), std::string::npos) << c.why << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.why << r.out;
    EXPECT_NE(r.out.find("; file left as it was"), std::string::npos) << c.why << r.out;
    EXPECT_EQ(dir_.Read("bad.92t"), c.file) << c.why;
    EXPECT_FALSE(dir_.Exists("bad.bak")) << c.why;
    if (c.file == SourceFile("samples/notes.92t")) continue;  // an uncompressed text is shown
    // Nor does /c show what it cannot vouch for.
    r = Run("unquorvel", {"/c", "bad"});
    EXPECT_EQ(r.exit_code, 1) << c.why;
    EXPECT_EQ(r.out, "") << c.why;
    EXPECT_NE(r.err.find(" ERROR : bad.92t : "), std::string::npos) << c.why << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.why << r.err;
  }
}

// A short text that quorvel compressed, then damaged as tests/data/short-text-damaged.92t was:
// one byte of the compressed data 2 more (or less), another 10 bytes on 2 less (more), so that the
// file's byte sum still matches. Its check value finds it out, whichever method the compressor
// chose.
TEST_F(UnquorvelTest, RefusesADamagedShortTextThatKeepsItsByteSum) {
  const Bytes original = SourceFile("tests/data/short-text-original.92t");
  dir_.Write("short.92t", original);
  dir_.Write("order0.92t", MakeTextFile("order0", "Rendez-vous à midi"));
  Compress({"short", "order0"});
  // The text of the issue now goes to a grammar; this one still goes to order-0.
  EXPECT_EQ(dir_.Read("order0.92t").at(testing_support::kPayloadAt), 0x1F);
  for (const char* name : {"short.92t", "order0.92t"}) {
    Bytes file = dir_.Read(name);
    const std::size_t up = file.size() - 20, down = file.size() - 10;  // inside the stream
    ASSERT_GE(up, testing_support::kPayloadAt + 1) << name;
    const int d = file[up] <= 253 && file[down] >= 2 ? 2 : -2;
    file[up] = static_cast<std::uint8_t>(file[up] + d);
    file[down] = static_cast<std::uint8_t>(file[down] - d);
    dir_.Write(name, file);
    const std::vector<std::string> before = dir_.List();
    RunOutput r = Run("unquorvel", {name, "/b"});
    EXPECT_EQ(r.exit_code, 1) << name << r.out;
    EXPECT_NE(r.out.find(std::string(" ERROR : ") + name + " : damaged ("), std::string::npos)
        << name << r.out;
    EXPECT_NE(r.out.find("; file left as it was"), std::string::npos) << name << r.out;
    EXPECT_EQ(dir_.Read(name), file) << name;
    EXPECT_EQ(dir_.List(), before) << name;
    r = Run("unquorvel", {"/c", name});
    EXPECT_EQ(r.exit_code, 1) << name;
    EXPECT_EQ(r.out, "") << name;
    EXPECT_NE(r.err.find(" : damaged ("), std::string::npos) << name << r.err;
  }
}

// What an older quorvel wrote carries no check value: its damage (tests/data/
// short-text-damaged.92t) cannot be seen, so the text is restored, but its compressed file is
// kept, /b or not, and the user is told.
TEST_F(UnquorvelTest, KeepsACompressedFileThatCarriesNoCheckValue) {
  const Bytes damaged = SourceFile("tests/data/short-text-damaged.92t");
  ASSERT_EQ(damaged.at(testing_support::kPayloadAt), 0x17);
  dir_.Write("old.92t", damaged);
  RunOutput r = Run("unquorvel", {"/c", "old"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("old.92t : its compressed data carries no check value"), std::string::npos)
      << r.err;
  r = Run("unquorvel", {"old", "/b"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("Restoring old.92t... Done ; its compressed data carries no check value"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("the compressed file is kept in old.bak\n"), std::string::npos) << r.out;
  EXPECT_EQ(dir_.Read("old.bak"), damaged);
  testing_support::ExpectAcceptedByLibrary(dir_.Path("old.92t"));
}

TEST_F(UnquorvelTest, ShowsTextsAsUtf8AndTouchesNothing) {
  Bytes french = SourceFile("samples/voila.92t");
  dir_.Write("voila.92t", french);
  dir_.Write("plain.92t", MakeTextFile("plain", "first\nsecond"));
  Compress({"voila"});
  Bytes compressed = dir_.Read("voila.92t");
  RunOutput r = Run("unquorvel", {"/c", "voila", "plain"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  Bytes source = SourceFile("samples/src/voila.txt");
  EXPECT_EQ(r.out, std::string(source.begin(), source.end()) + "first\nsecond\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(dir_.Read("voila.92t"), compressed);
  EXPECT_EQ(dir_.List(), (std::vector<std::string>{"HUFFMAN.EXE", "plain.92t", "voila.92t"}));

  r = Run("unquorvel", {"/c", "missing"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "\n ERROR : Can't read missing.92t \n\a"
            "unquorvel: missing.92t: no such file, in any letter case\n");
}

}  // namespace
