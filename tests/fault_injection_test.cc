// A failure injected at every file operation of a conversion run, one run per operation: after
// each, every text is whole (the original under its own name, or the complete compressed file
// with the original in its backup unless /b had finished), no work file is left, and the
// failure was reported.
#include "platform/testing/fault_injection.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "cli/driver.h"
#include "tests/scratch.h"

namespace {

using testing_support::Bytes;
using testing_support::MakeTextFile;
using testing_support::Scratch;

class CapturingConsole final : public platform::Console {
 public:
  void Out(std::string_view text) override { out_ += text; }
  void Err(std::string_view text) override { out_ += text; }
  const std::string& text() const { return out_; }

 private:
  std::string out_;
};

struct Text {
  std::string name;  // as on disk
  std::string arg;   // as typed
  Bytes original;
};

class FaultInjectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    texts_ = {{"a.92t", "a", MakeTextFile("a", "first text\nwith two lines")},
              {"B.92T", "b", MakeTextFile("b", std::string(3000, 'b'))},
              {"c.92t", "C.92T", MakeTextFile("c", "Voil\xE0 d\xE9j\xE0")}};
    ASSERT_EQ(getcwd(cwd_, sizeof cwd_), cwd_);
  }
  void TearDown() override { ASSERT_EQ(chdir(cwd_), 0); }

  // A fresh folder of texts; runs the driver in it with a failure at operation `k` (0: none).
  struct Outcome {
    int exit_code;
    std::string console;
    std::string injected;
    int operations;
  };
  // With `restore`, the folder holds the texts compressed and unquorvel runs instead.
  Outcome RunWithFailureAt(Scratch& dir, int k, bool no_backup, bool restore = false,
                           std::vector<std::string>* log = nullptr) {
    testing_support::UseRealCompressor(dir);
    for (const Text& t : texts_) dir.Write(t.name, restore ? compressed_[t.name] : t.original);
    EXPECT_EQ(chdir(dir.dir().c_str()), 0);
    platform::FaultInjector injector;
    injector.FailAt(k);
    platform::FaultyFileSystem files(platform::SystemFileSystem(), injector);
    platform::FaultyCommandRunner runner(platform::SystemCommandRunner(), injector);
    CapturingConsole console;
    std::vector<std::string> args = {"quorvel"};
    for (const Text& t : texts_) args.push_back(t.arg);
    if (no_backup) args.push_back("/b");
    std::vector<const char*> entries;
    for (const std::string& a : args) entries.push_back(a.c_str());
    int code = restore ? cli::RunRestoreDriver(entries, {files, runner, console})
                       : cli::RunDriver(entries, {files, runner, console});
    EXPECT_EQ(chdir(cwd_), 0);
    if (log != nullptr) *log = injector.log();
    return {code, console.text(), injector.injected(), injector.operations()};
  }

  // Each text compressed by a clean run, for the restoring runs.
  void CompressEveryText() {
    Scratch dir;
    ASSERT_EQ(RunWithFailureAt(dir, 0, true).exit_code, 0);
    for (const Text& t : texts_) compressed_[t.name] = dir.Read(t.name);
  }

  // After a restoring run: each text is still compressed (and alone), or restored, with the
  // compressed file as its backup unless /b had finished.
  void CheckEveryTextIsRestoredOrUntouched(const Scratch& dir, bool no_backup,
                                           const std::string& context) {
    for (const Text& t : texts_) {
      std::string backup = t.name.substr(0, t.name.size() - 3) + "bak";
      ASSERT_TRUE(dir.Exists(t.name)) << context << ": " << t.name << " is gone";
      Bytes now = dir.Read(t.name);
      if (now == compressed_[t.name]) {
        EXPECT_FALSE(dir.Exists(backup)) << context << ": a backup beside an unrestored file";
        continue;
      }
      EXPECT_EQ(now, t.original) << context << ": " << t.name << " damaged";
      testing_support::ExpectAcceptedByLibrary(dir.Path(t.name));
      if (dir.Exists(backup)) {
        EXPECT_EQ(dir.Read(backup), compressed_[t.name]) << context;
      } else {
        EXPECT_TRUE(no_backup) << context << ": " << t.name << " restored without a backup";
      }
    }
    for (const char* work : {"IQFEZUSK.CPZ", "NJKQIAOR.huf", "QUORVEL.TMP"}) {
      EXPECT_FALSE(dir.Exists(work)) << context << ": " << work << " left behind";
    }
  }

  void CheckEveryTextIsWhole(const Scratch& dir, bool no_backup, const std::string& context) {
    for (const Text& t : texts_) {
      std::string backup = t.name.substr(0, t.name.size() - 3) + "bak";
      ASSERT_TRUE(dir.Exists(t.name)) << context << ": " << t.name << " is gone";
      Bytes now = dir.Read(t.name);
      if (now == t.original) {
        EXPECT_FALSE(dir.Exists(backup)) << context << ": a backup beside an unconverted file";
        continue;
      }
      EXPECT_TRUE(testing_support::IsCompressedFormOf(now, t.original))
          << context << ": " << t.name << " damaged";
      testing_support::ExpectAcceptedByLibrary(dir.Path(t.name));
      if (dir.Exists(backup)) {
        EXPECT_EQ(dir.Read(backup), t.original) << context;
      } else {
        EXPECT_TRUE(no_backup) << context << ": " << t.name << " converted without a backup";
      }
    }
    for (const char* work : {"IQFEZUSK.CPZ", "NJKQIAOR.huf", "QUORVEL.TMP"}) {
      EXPECT_FALSE(dir.Exists(work)) << context << ": " << work << " left behind";
    }
  }

  std::vector<Text> texts_;
  std::map<std::string, Bytes> compressed_;
  char cwd_[4096];
};

TEST_F(FaultInjectionTest, EveryOperationCanFailAndNothingIsLost) {
  int covered = 0;
  for (bool no_backup : {false, true}) {
    int operations = 0;
    {
      Scratch dir;
      Outcome clean = RunWithFailureAt(dir, 0, no_backup);
      ASSERT_EQ(clean.exit_code, 0) << clean.console;
      operations = clean.operations;
      CheckEveryTextIsWhole(dir, no_backup, "clean run");
    }
    ASSERT_GT(operations, 20);
    for (int k = 1; k <= operations; ++k) {
      Scratch dir;
      Outcome r = RunWithFailureAt(dir, k, no_backup);
      std::string context = std::string(no_backup ? "/b, " : "") + "failure at " + r.injected;
      ASSERT_FALSE(r.injected.empty()) << "operation " << k;
      EXPECT_EQ(r.exit_code, 1) << context;
      EXPECT_NE(r.console.find(" ERROR : "), std::string::npos) << context << "\n" << r.console;
      CheckEveryTextIsWhole(dir, no_backup, context);
      ++covered;
    }
  }
  RecordProperty("injection_points", covered);
  std::printf("injection points covered: %d\n", covered);
}

// The order is the design: the new file complete and on disk before the original moves, both
// renames on disk before the backup goes, and nothing written or synced before the work starts.
TEST_F(FaultInjectionTest, TheBackupGoesOnlyAfterTheNewFileAndBothNamesAreOnDisk) {
  texts_.resize(1);
  Scratch dir;
  std::vector<std::string> log;
  ASSERT_EQ(RunWithFailureAt(dir, 0, true, false, &log).exit_code, 0);
  auto at = [&log](const std::string& op) {
    auto it = std::find(log.begin(), log.end(), op);
    EXPECT_NE(it, log.end()) << op << " never happened";
    return it - log.begin();
  };
  const auto create = at("create QUORVEL.TMP");
  const auto to_backup = at("rename a.92t a.bak");
  const auto into_place = at("rename QUORVEL.TMP a.92t");
  const auto folder = at("flush folder of a.92t");
  const auto drop = at("remove a.bak");
  EXPECT_LT(create, to_backup);
  EXPECT_NE(std::find(log.begin() + create, log.begin() + to_backup, "flush"),
            log.begin() + to_backup)
      << "the new file is flushed before the original moves";
  EXPECT_LT(to_backup, into_place);
  EXPECT_LT(into_place, folder);
  EXPECT_LT(folder, drop);
  EXPECT_EQ(drop + 1, static_cast<long>(log.size())) << "removing the backup is the last step";
  const auto first_create = at("create IQFEZUSK.CPZ");
  for (long i = 0; i < first_create; ++i) {
    const std::string op = log[i].substr(0, log[i].find(' '));
    EXPECT_TRUE(op == "open" || op == "read" || op == "close" || op == "resolve" || op == "list" ||
                op == "stat" || op == "lock")
        << "only looking and reading before the work starts, not " << log[i];
  }
}

TEST_F(FaultInjectionTest, EveryOperationOfARestoreCanFailAndNothingIsLost) {
  CompressEveryText();
  int covered = 0;
  for (bool no_backup : {false, true}) {
    int operations = 0;
    {
      Scratch dir;
      Outcome clean = RunWithFailureAt(dir, 0, no_backup, true);
      ASSERT_EQ(clean.exit_code, 0) << clean.console;
      operations = clean.operations;
      CheckEveryTextIsRestoredOrUntouched(dir, no_backup, "clean restore");
    }
    for (int k = 1; k <= operations; ++k) {
      Scratch dir;
      Outcome r = RunWithFailureAt(dir, k, no_backup, true);
      std::string context = std::string(no_backup ? "/b, " : "") + "failure at " + r.injected;
      ASSERT_FALSE(r.injected.empty()) << "operation " << k;
      EXPECT_EQ(r.exit_code, 1) << context;
      EXPECT_NE(r.console.find(" ERROR : "), std::string::npos) << context << "\n" << r.console;
      CheckEveryTextIsRestoredOrUntouched(dir, no_backup, context);
      ++covered;
    }
  }
  std::printf("restore injection points covered: %d\n", covered);
}

}  // namespace
