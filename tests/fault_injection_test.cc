// A failure injected at every operation of a run, one run per operation, on the in-memory
// platform: after each, every text is whole (the original under its own name, or the complete
// new file with the original in its backup unless /b had finished), no work file is left, and
// the failure was reported. The same for the order of the steps. The real disk is the kill
// test's.
#include "platform/testing/fault_injection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "cli/driver.h"
#include "huffman/huffman.h"
#include "platform/listing_cache.h"
#include "platform/testing/fake_platform.h"
#include "tests/scratch.h"

namespace {

using testing_support::Bytes;
using testing_support::MakeTextFile;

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

const std::vector<Text>& Texts() {
  static const std::vector<Text> texts = {
      {"a.92t", "a", MakeTextFile("a", "first text\nwith two lines")},
      {"B.92T", "b", MakeTextFile("b", std::string(3000, 'b'))},
      {"c.92t", "C.92T", MakeTextFile("c", "Voil\xE0 d\xE9j\xE0")}};
  return texts;
}

struct Outcome {
  int exit_code;
  std::string console;
  std::string injected;
  int operations;
  std::vector<std::string> log;
};

// Runs quorvel (or, with `restore`, unquorvel) on `files` with a failure at operation `k` (0:
// none). The compressor is our coder, run on the fake files as the real one runs on the disk.
Outcome RunWithFailureAt(platform::FakeFileSystem& files, int k, bool no_backup, bool restore,
                         std::size_t texts = Texts().size()) {
  files.Put("HUFFMAN.EXE", {'#', '!'}, 0755);
  platform::FakeCommandRunner compressor([&files](std::string_view) {
    files.Put("NJKQIAOR.huf", huffman::Compress(files.Bytes("IQFEZUSK.CPZ")));
    return platform::RunResult{platform::RunResult::Kind::kExited, 0, ""};
  });
  platform::FaultInjector injector;
  injector.FailAt(k);
  // As the program composes it: one listing of each folder a run.
  platform::ListingCache listed(files);
  platform::FaultyFileSystem faulty_files(listed, injector);
  platform::FaultyCommandRunner runner(compressor, injector);
  CapturingConsole console;
  std::vector<const char*> args = {"quorvel"};
  for (std::size_t i = 0; i < texts; ++i) args.push_back(Texts()[i].arg.c_str());
  if (no_backup) args.push_back("/b");
  const convert::Services services{faulty_files, runner, console};
  int code = restore ? cli::RunRestoreDriver(args, services) : cli::RunDriver(args, services);
  return {code, console.text(), injector.injected(), injector.operations(), injector.log()};
}

// Each text as a clean run compresses it.
const std::map<std::string, Bytes>& Compressed() {
  static const std::map<std::string, Bytes> compressed = [] {
    platform::FakeFileSystem files;
    for (const Text& t : Texts()) files.Put(t.name, t.original);
    EXPECT_EQ(RunWithFailureAt(files, 0, true, false).exit_code, 0);
    std::map<std::string, Bytes> out;
    for (const Text& t : Texts()) out[t.name] = files.Bytes(t.name);
    return out;
  }();
  return compressed;
}

struct RunKind {
  const char* name;
  bool restore;
  bool no_backup;
};

void PrintTo(const RunKind& run, std::ostream* os) { *os << run.name; }

class FaultInjectionTest : public ::testing::TestWithParam<RunKind> {
 protected:
  void Fill(platform::FakeFileSystem& files) const {
    for (const Text& t : Texts()) {
      files.Put(t.name, GetParam().restore ? Compressed().at(t.name) : t.original);
    }
  }

  // Each text is as it was before the run (and alone), or fully done: converted into the form
  // that gives the original back, or restored, with what it was as its backup unless /b had
  // finished.
  void CheckEveryTextIsWhole(const platform::FakeFileSystem& files,
                             const std::string& context) const {
    const RunKind& run = GetParam();
    for (const Text& t : Texts()) {
      const std::string backup = t.name.substr(0, t.name.size() - 3) + "bak";
      const Bytes before = run.restore ? Compressed().at(t.name) : t.original;
      ASSERT_TRUE(files.Exists(t.name)) << context << ": " << t.name << " is gone";
      const Bytes now = files.Bytes(t.name);
      if (now == before) {
        EXPECT_FALSE(files.Exists(backup)) << context << ": a backup beside an unchanged file";
        continue;
      }
      if (run.restore) {
        EXPECT_EQ(now, t.original) << context << ": " << t.name << " damaged";
      } else {
        EXPECT_TRUE(testing_support::IsCompressedFormOf(now, t.original))
            << context << ": " << t.name << " damaged";
      }
      if (files.Exists(backup)) {
        EXPECT_EQ(files.Bytes(backup), before) << context;
      } else {
        EXPECT_TRUE(run.no_backup) << context << ": " << t.name << " done without a backup";
      }
    }
    for (const char* work : {"IQFEZUSK.CPZ", "NJKQIAOR.huf", "QUORVEL.TMP"}) {
      EXPECT_FALSE(files.Exists(work)) << context << ": " << work << " left behind";
    }
  }
};

TEST_P(FaultInjectionTest, EveryOperationCanFailAndNothingIsLost) {
  const RunKind& run = GetParam();
  int operations = 0;
  {
    platform::FakeFileSystem files;
    Fill(files);
    Outcome clean = RunWithFailureAt(files, 0, run.no_backup, run.restore);
    ASSERT_EQ(clean.exit_code, 0) << clean.console;
    operations = clean.operations;
    CheckEveryTextIsWhole(files, "clean run");
    for (const Text& t : Texts()) {
      EXPECT_NE(files.Bytes(t.name), run.restore ? Compressed().at(t.name) : t.original)
          << "the clean run leaves " << t.name << " as it was";
    }
  }
  ASSERT_GT(operations, 20);
  for (int k = 1; k <= operations; ++k) {
    platform::FakeFileSystem files;
    Fill(files);
    Outcome r = RunWithFailureAt(files, k, run.no_backup, run.restore);
    const std::string context = std::string(run.name) + ", failure at " + r.injected;
    ASSERT_FALSE(r.injected.empty()) << "operation " << k;
    EXPECT_EQ(r.exit_code, 1) << context;
    EXPECT_NE(r.console.find(" ERROR : "), std::string::npos) << context << "\n" << r.console;
    CheckEveryTextIsWhole(files, context);
  }
  std::printf("%s: injection points covered: %d\n", run.name, operations);
}

INSTANTIATE_TEST_SUITE_P(Runs, FaultInjectionTest,
                         ::testing::Values(RunKind{"convert", false, false},
                                           RunKind{"convert_without_backup", false, true},
                                           RunKind{"restore", true, false},
                                           RunKind{"restore_without_backup", true, true}),
                         [](const ::testing::TestParamInfo<RunKind>& info) {
                           return std::string(info.param.name);
                         });

// The order is the design: the new file complete and on disk before the original moves, both
// renames on disk before the backup goes, and nothing written before the work starts.
TEST(StepOrder, TheBackupGoesOnlyAfterTheNewFileAndBothNamesAreOnDisk) {
  platform::FakeFileSystem files;
  files.Put("a.92t", Texts()[0].original);
  Outcome r = RunWithFailureAt(files, 0, true, false, 1);
  ASSERT_EQ(r.exit_code, 0) << r.console;
  const std::vector<std::string>& log = r.log;
  auto at = [&log](const std::string& op) {
    auto it = std::find(log.begin(), log.end(), op);
    EXPECT_NE(it, log.end()) << op << " never happened";
    return it - log.begin();
  };
  const auto lock = at("lock");
  const auto create = at("create QUORVEL.TMP");
  const auto check = at("stat a.92t");
  const auto to_backup = at("rename a.92t a.bak");
  const auto into_place = at("rename QUORVEL.TMP a.92t");
  const auto folder = at("flush folder of a.92t");
  const auto drop = at("remove a.bak");
  EXPECT_LT(create, to_backup);
  EXPECT_NE(std::find(log.begin() + create, log.begin() + to_backup, "flush"),
            log.begin() + to_backup)
      << "the new file is flushed before the original moves";
  EXPECT_NE(std::find(log.begin() + create, log.begin() + to_backup, "stat a.92t"),
            log.begin() + to_backup)
      << "the original's identity is checked after the new file is made, before it moves";
  EXPECT_LT(check, create) << "and taken when it is read";
  EXPECT_LT(to_backup, into_place);
  EXPECT_LT(into_place, folder);
  EXPECT_LT(folder, drop);
  EXPECT_EQ(drop + 1, static_cast<long>(log.size())) << "removing the backup is the last step";
  const auto first_create = at("create IQFEZUSK.CPZ");
  EXPECT_LT(lock, first_create) << "the folder is locked before the work starts";
  for (long i = 0; i < first_create; ++i) {
    const std::string op = log[i].substr(0, log[i].find(' '));
    EXPECT_TRUE(op == "open" || op == "read" || op == "close" || op == "resolve" || op == "list" ||
                op == "stat" || op == "lock")
        << "only looking and reading before the work starts, not " << log[i];
  }
}

}  // namespace
