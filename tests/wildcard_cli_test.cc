// Wildcard arguments through the quorvel program: patterns that reach it as typed (as bash
// passes a pattern that matched nothing), expanded by the program itself, and the run-time
// error when the arguments do not fit in memory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/scratch.h"

namespace {

using testing_support::Bytes;
using testing_support::MakeTextFile;
using testing_support::RunOptions;
using testing_support::RunOutput;
using testing_support::Scratch;

// The names in the "Reading NAME..." messages, in the order of the transcript.
std::vector<std::string> NamesRead(const std::string& out) {
  std::vector<std::string> names;
  const std::string kReading = "Reading ";
  for (std::size_t at = out.find(kReading); at != std::string::npos;
       at = out.find(kReading, at + 1)) {
    std::size_t start = at + kReading.size();
    names.push_back(out.substr(start, out.find("...", start) - start));
  }
  return names;
}

const char* const kTexts[] = {"TEXTE.92T", "autre.92t", "B.92T", "sub/b.92t", "sub/A.92T"};

class WildcardCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The compressor leaves a trace of each run beside (not inside) the folder.
    dir_.WriteScript("HUFFMAN.EXE",
                     "echo \"$1\" >> '" + trace_ + "'; printf '\\001\\002\\003' > \"$2\"");
    mkdir(dir_.Path("sub").c_str(), 0755);
    for (const char* name : kTexts) dir_.Write(name, MakeTextFile("t", name));
    dir_.Write(".cache.92t", MakeTextFile("hidden", "hidden"));
    dir_.WriteText("notes.txt", "n");
  }
  void TearDown() override { unlink(trace_.c_str()); }

  RunOutput Quorvel(const std::vector<std::string>& args, const RunOptions& options = {}) {
    return dir_.Run(testing_support::ProgramPath("quorvel"), args, options);
  }

  Scratch dir_;
  std::string trace_ = dir_.dir() + ".ran";
};

TEST_F(WildcardCliTest, APatternConvertsEveryMatchInSortedOrder) {
  RunOutput r = Quorvel({"*.92t", "SUB\\*.92T", "/b"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(NamesRead(r.out), (std::vector<std::string>{"B.92T", "TEXTE.92T", "autre.92t",
                                                        "SUB\\A.92T", "SUB\\b.92t"}))
      << "each pattern's names sorted byte by byte, found ignoring case, the prefix as typed";
  for (const char* name : kTexts) {
    EXPECT_EQ(dir_.Read(name).size(), testing_support::CompressedLength(3)) << name;
    testing_support::ExpectAcceptedByLibrary(dir_.Path(name));
  }
  EXPECT_EQ(dir_.Read(".cache.92t"), MakeTextFile("hidden", "hidden")) << "hidden: never found";
  EXPECT_EQ(dir_.List(), (std::vector<std::string>{".cache.92t", "B.92T", "HUFFMAN.EXE",
                                                   "TEXTE.92T", "autre.92t", "notes.txt", "sub"}));
  EXPECT_EQ(dir_.List("sub"), (std::vector<std::string>{"A.92T", "b.92t"}));
}

// POSIX has no drive letters: a colon is part of the name, and the names found carry the
// part before the wildcard once.
TEST_F(WildcardCliTest, AColonIsAnOrdinaryCharacterOnPosix) {
  dir_.Write("A:x.92t", MakeTextFile("t", "colon"));
  RunOutput r = Quorvel({"A:*.92t", "/b"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(NamesRead(r.out), std::vector<std::string>{"A:x.92t"});
  EXPECT_EQ(dir_.Read("A:x.92t").size(), testing_support::CompressedLength(3));
}

// Through the test build of quorvel that takes its budget from QUORVEL_ARG_BUDGET.
TEST_F(WildcardCliTest, ArgumentsThatDoNotFitEndTheRunBeforeTheDriver) {
  RunOptions tiny;
  tiny.env["QUORVEL_ARG_BUDGET"] = "64";
  std::vector<std::string> before = dir_.List();
  RunOutput r = dir_.Run(testing_support::ProgramPath("quorvel_budget"), {"*.92t", "/b"}, tiny);
  EXPECT_EQ(r.exit_code, 255);
  EXPECT_EQ(r.err, "\r\nrun-time error R6008\r\n- not enough space for arguments\r\n");
  EXPECT_EQ(r.out, "") << "no banner: the driver never ran";
  EXPECT_EQ(dir_.List(), before);
  EXPECT_EQ(access(trace_.c_str(), F_OK), -1) << "the compressor never ran";
  for (const char* name : kTexts) EXPECT_EQ(dir_.Read(name), MakeTextFile("t", name)) << name;
}

}  // namespace
