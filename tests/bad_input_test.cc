// Hostile and unusual input through the quorvel program: each bad file refused with a message
// naming it and left as it was; unusual names and unruly compressors handled.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/scratch.h"

namespace {

using testing_support::Bytes;
using testing_support::MakeTextFile;
using testing_support::RunOptions;
using testing_support::RunOutput;
using testing_support::Scratch;

// GoogleTest builds a new fixture for each test, so each starts with its own scratch folder and
// must put a compressor there itself.
class BadInputTest : public ::testing::Test {
 protected:
  RunOutput Quorvel(const std::vector<std::string>& args, const RunOptions& options = {}) {
    return dir_.Run(testing_support::ProgramPath("quorvel"), args, options);
  }
  // The script copies its input to its output, so the tests depend on quorvel's handling and not
  // on real compression.
  void CopyingCompressor() { dir_.WriteScript("HUFFMAN.EXE", "cp \"$1\" \"$2\""); }
  static bool Has(const RunOutput& r, const std::string& text) {
    return r.out.find(text) != std::string::npos;
  }
  Scratch dir_;
};

TEST_F(BadInputTest, AHugeFileIsRefusedWithoutBeingRead) {
  CopyingCompressor();
  // 200 MB, sparse: reading it whole would take the time and memory this test does not give.
  int fd = open(dir_.Path("huge.92t").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  // Extending the empty file sets its length without writing data: 200 times 1048576 is 209715200,
  // the number the message must give.
  ASSERT_EQ(ftruncate(fd, 200LL << 20), 0);
  close(fd);
  RunOutput r = Quorvel({"huge"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(Has(r,
                  " ERROR : huge.92t : 209715200 bytes, too large for a calculator text ; "
                  "file left as it was"))
      << r.out;
  struct stat st;
  ASSERT_EQ(stat(dir_.Path("huge.92t").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 200LL << 20);
  // The exact listing also shows that no backup or temporary file was left.
  EXPECT_EQ(dir_.List(), (std::vector<std::string>{"HUFFMAN.EXE", "huge.92t"}));
}

TEST_F(BadInputTest, PermissionsAreRespected) {
  CopyingCompressor();
  // The other user may write in this folder, so the refusals below come from the modes of
  // locked.92t and ro alone.
  chmod(dir_.dir().c_str(), 0777);
  Bytes text = MakeTextFile("t", "text");
  dir_.Write("locked.92t", text, 0000);
  mkdir(dir_.Path("ro").c_str(), 0755);
  dir_.Write("ro/t.92t", text, 0644);
  // Write permission goes only once the text is inside. The text can still be read, so this case
  // fails later than locked.92t does, when the new file is to be written.
  chmod(dir_.Path("ro").c_str(), 0555);
  RunOptions nobody;
  nobody.unprivileged = true;
  // The program's copy lives in a second folder, because the listing of dir_ is compared exactly
  // below.
  Scratch bin;
  RunOutput r =
      dir_.Run(testing_support::CopyForEveryone(bin, testing_support::ProgramPath("quorvel")),
               {"locked", "ro/t"}, nobody);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(Has(r, " ERROR : Can't read locked.92t \n\a")) << r.out;
  EXPECT_TRUE(Has(r, " ERROR : ro/t.92t : can't write the new file")) << r.out;
  // Made readable again so that the test itself can compare the bytes.
  chmod(dir_.Path("locked.92t").c_str(), 0644);
  EXPECT_EQ(dir_.Read("locked.92t"), text);
  EXPECT_EQ(dir_.Read("ro/t.92t"), text);
  EXPECT_EQ(dir_.List("ro"), std::vector<std::string>{"t.92t"});
  EXPECT_EQ(dir_.List(), (std::vector<std::string>{"HUFFMAN.EXE", "locked.92t", "ro"}));
}

TEST_F(BadInputTest, UnusualNamesAreConverted) {
  CopyingCompressor();
  const std::vector<std::string> names = {
      "with space.92t",
      "quote\"d'.92t",
      "-dash.92t",
      "latin\xE9\xFF.92t",
      std::string(123, 'L') + ".92t",  // the longest name that fits
  };
  // Each text is made from its own file name, so a backup holding another file's text would be
  // noticed.
  for (const std::string& name : names) dir_.Write(name, MakeTextFile("t", name));
  RunOutput r = Quorvel(names);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  for (const std::string& name : names) {
    // Drops "92t" and keeps the dot: "-dash.92t" gives "-dash.bak".
    std::string backup = name.substr(0, name.size() - 3) + "bak";
    EXPECT_EQ(dir_.Read(backup), MakeTextFile("t", name)) << name;
    testing_support::ExpectAcceptedByLibrary(dir_.Path(name));
  }
}

// Compressors that are slow or loud but right: the text is converted all the same. Those that
// fail are in the compressor-fault table of quorvel_cli_test.
TEST_F(BadInputTest, SlowOrLoudCompressors) {
  struct Case {
    const char* why;
    std::string compressor;
  } cases[] = {
      {"hangs for a while", "sleep 2; cp \"$1\" \"$2\""},
      {"prints a flood", "head -c 20000000 /dev/zero | tr '\\0' x; cp \"$1\" \"$2\""},
  };
  for (const Case& c : cases) {
    // A new folder for each case, so the t.bak of the first cannot stand in the way of the second.
    Scratch dir;
    dir.WriteScript("HUFFMAN.EXE", c.compressor);
    Bytes text = MakeTextFile("t", "some text");
    dir.Write("t.92t", text);
    RunOutput r = dir.Run(testing_support::ProgramPath("quorvel"), {"t"});
    EXPECT_EQ(r.exit_code, 0) << c.why;
    EXPECT_EQ(dir.Read("t.bak"), text) << c.why;
    // The script does not shrink the text, so the result is larger than the original, by exactly 6
    // bytes.
    EXPECT_EQ(dir.Read("t.92t").size(), text.size() + 6) << c.why << ": the copy taken";
    testing_support::ExpectAcceptedByLibrary(dir.Path("t.92t"));
  }
}

}  // namespace
