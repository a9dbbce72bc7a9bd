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
#include "convert/replace.h"
#include "huffman/huffman.h"
#include "platform/listing_cache.h"
#include "platform/names.h"
#include "platform/testing/fake_platform.h"
#include "tests/scratch.h"

namespace {

using testing_support::Bytes;
using testing_support::MakeTextFile;

using platform::CapturingConsole;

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

// Runs quorvel (or, with `restore`, unquorvel) with `args` on `files` with a failure at
// operation `k` (0: none), and at `then` too when it is not 0. The compressor is our coder, run
// on the fake files as the real one runs on the disk.
Outcome RunArgs(platform::FakeFileSystem& files, int k, std::vector<const char*> args,
                bool restore = false, int then = 0) {
  files.Put("HUFFMAN.EXE", {'#', '!'}, 0755);
  platform::FakeCommandRunner compressor([&files](std::string_view) {
    files.Put("NJKQIAOR.huf", huffman::Compress(files.Bytes("IQFEZUSK.CPZ")));
    return platform::RunResult{platform::RunResult::Kind::kExited, 0, ""};
  });
  platform::FaultInjector injector;
  injector.FailAt(k);
  injector.AlsoFailAt(then);
  // As the program composes it: one listing of each folder a run.
  platform::ListingCache listed(files);
  platform::FaultyFileSystem faulty_files(listed, injector);
  platform::FaultyCommandRunner runner(compressor, injector);
  CapturingConsole console;
  args.insert(args.begin(), "quorvel");
  const convert::Services services{faulty_files, runner, console};
  int code = restore ? cli::RunRestoreDriver(args, services) : cli::RunDriver(args, services);
  return {code, console.text(), injector.injected(), injector.operations(), injector.log()};
}

// The same on the first `texts` of Texts().
Outcome RunWithFailureAt(platform::FakeFileSystem& files, int k, bool no_backup, bool restore,
                         std::size_t texts = Texts().size(), int then = 0) {
  std::vector<const char*> args;
  for (std::size_t i = 0; i < texts; ++i) args.push_back(Texts()[i].arg.c_str());
  if (no_backup) args.push_back("/b");
  return RunArgs(files, k, args, restore, then);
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
  // Each backup name holds what the run puts in place (the other program ran before), so the
  // text and its backup exchange names: in one step, or (without `one_step`) in renames.
  bool exchange = false;
  bool one_step = true;
};

void PrintTo(const RunKind& run, std::ostream* os) { *os << run.name; }

std::string BackupOf(const Text& t) { return t.name.substr(0, t.name.size() - 3) + "bak"; }

class FaultInjectionTest : public ::testing::TestWithParam<RunKind> {
 protected:
  void Fill(platform::FakeFileSystem& files) const {
    const RunKind& run = GetParam();
    for (const Text& t : Texts()) {
      files.Put(t.name, run.restore ? Compressed().at(t.name) : t.original);
      if (run.exchange) files.Put(BackupOf(t), run.restore ? t.original : Compressed().at(t.name));
    }
    if (!run.one_step) files.WithoutExchange();
  }

  // Each text is as it was before the run (and alone, or beside its backup as it was), or fully
  // done: converted into the form that gives the original back, or restored, with what it was
  // as its backup unless /b had finished.
  void CheckEveryTextIsWhole(const platform::FakeFileSystem& files,
                             const std::string& context) const {
    const RunKind& run = GetParam();
    for (const Text& t : Texts()) {
      const std::string backup = BackupOf(t);
      const Bytes before = run.restore ? Compressed().at(t.name) : t.original;
      ASSERT_TRUE(files.Exists(t.name)) << context << ": " << t.name << " is gone";
      const Bytes now = files.Bytes(t.name);
      if (now == before) {
        if (run.exchange) {
          EXPECT_EQ(files.Bytes(backup), run.restore ? t.original : Compressed().at(t.name))
              << context << ": the backup that was to be exchanged is not as it was";
        } else {
          EXPECT_FALSE(files.Exists(backup)) << context << ": a backup beside an unchanged file";
        }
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
    for (const std::string& path : files.Paths()) {
      EXPECT_FALSE(convert::IsWorkFileName(path)) << context << ": " << path << " left behind";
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

INSTANTIATE_TEST_SUITE_P(
    Runs, FaultInjectionTest,
    ::testing::Values(RunKind{"convert", false, false},
                      RunKind{"convert_without_backup", false, true},
                      RunKind{"restore", true, false},
                      RunKind{"restore_without_backup", true, true},
                      RunKind{"convert_by_exchange", false, false, true},
                      RunKind{"restore_by_exchange_without_backup", true, true, true},
                      RunKind{"convert_by_renames_without_backup", false, true, true, false},
                      RunKind{"restore_by_renames", true, false, true, false}),
    [](const ::testing::TestParamInfo<RunKind>& info) { return std::string(info.param.name); });

// Two failures, the second at any operation after the first: the worst a run can then leave
// is a text only under its backup name (its new file would not go into place, and the rename
// back failed too). The console says where it is, and the recovery the README gives (rename the
// backup back to the text's name, run again) finishes the job; every other text is whole.
TEST(TwoFailures, AtWorstATextIsLeftUnderItsBackupNameSaidSoAndRecoverable) {
  // One text keeps the pairs few enough for every one to be tried (a failure's clean-up and the
  // texts after it are the single sweep's).
  const std::vector<Text> texts(Texts().begin(), Texts().begin() + 1);
  for (bool restore : {false, true}) {
    const char* run = restore ? "restore" : "convert";
    auto fill = [restore, &texts](platform::FakeFileSystem& files) {
      for (const Text& t : texts) files.Put(t.name, restore ? Compressed().at(t.name) : t.original);
    };
    int operations = 0;
    {
      platform::FakeFileSystem files;
      fill(files);
      operations = RunWithFailureAt(files, 0, true, restore, texts.size()).operations;
    }
    int stuck = 0;
    for (int k = 1; k <= operations; ++k) {
      for (int then = k + 1; then <= operations; ++then) {
        platform::FakeFileSystem files;
        fill(files);
        Outcome r = RunWithFailureAt(files, k, true, restore, texts.size(), then);
        const std::string context = std::string(run) + ", failures at " + r.injected;
        EXPECT_EQ(r.exit_code, 1) << context;
        std::vector<const char*> again;
        for (const Text& t : texts) {
          const std::string backup = BackupOf(t);
          const Bytes before = restore ? Compressed().at(t.name) : t.original;
          if (!files.Exists(t.name)) {
            ++stuck;
            ASSERT_EQ(files.Bytes(backup), before) << context << ": " << t.name << " lost";
            EXPECT_NE(
                r.console.find(" : can't put the new file in its place ; the original is in " +
                               backup + " and could not be renamed back ("),
                std::string::npos)
                << context << "\n"
                << r.console;
            std::string err;
            ASSERT_EQ(files.Rename(backup, t.name, &err), platform::Status::kOk);
          }
          const Bytes now = files.Bytes(t.name);
          if (now == before) {
            again.push_back(t.name.c_str());
            continue;
          }
          if (restore) {
            EXPECT_EQ(now, t.original) << context << ": " << t.name << " damaged";
          } else {
            EXPECT_TRUE(testing_support::IsCompressedFormOf(now, t.original))
                << context << ": " << t.name << " damaged";
          }
          std::string err;
          files.Remove(backup, &err);  // a backup that /b could not delete
        }
        if (again.empty()) continue;
        again.push_back("/b");
        Outcome finished = RunArgs(files, 0, again, restore);
        EXPECT_EQ(finished.exit_code, 0) << context << "\n" << finished.console;
        for (const std::string& path : files.Paths()) {
          EXPECT_FALSE(convert::IsWorkFileName(path)) << context << ": " << path << " left behind";
        }
      }
    }
    EXPECT_GT(stuck, 0) << run << ": the worst state was never reached";
    std::printf("%s: pairs of failures: %d, texts left under their backup names: %d\n", run,
                operations * (operations - 1) / 2, stuck);
  }
}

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
  EXPECT_NE(std::find(log.begin() + create, log.begin() + to_backup, "flush QUORVEL.TMP"),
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

// A text and the backup that holds its other form: the backup, read and checked as a new file
// would be, is made durable, then the two names are exchanged (in one step, or, where the
// system cannot, the backup goes to the new file's name and the two renames follow); then the
// folder is synced and, under /b, the backup goes. No new file is written.
TEST(StepOrder, ATextIsExchangedWithItsBackupAfterTheBackupIsOnDisk) {
  const std::vector<std::string> in_one_step = {"exchange a.92t a.bak"};
  const std::vector<std::string> by_renames = {"exchange a.92t a.bak", "rename a.bak QUORVEL.TMP",
                                               "rename a.92t a.bak", "rename QUORVEL.TMP a.92t"};
  for (bool one_step : {true, false}) {
    platform::FakeFileSystem files;
    files.Put("a.92t", Compressed().at("a.92t"));
    files.Put("a.bak", Texts()[0].original);
    if (!one_step) files.WithoutExchange();
    Outcome r = RunArgs(files, 0, {"a", "/b"}, true);
    ASSERT_EQ(r.exit_code, 0) << r.console;
    EXPECT_EQ(files.Paths(), (std::vector<std::string>{"HUFFMAN.EXE", "a.92t"}));
    EXPECT_EQ(files.Bytes("a.92t"), Texts()[0].original);
    std::vector<std::string> expected = {"flush a.bak", "stat a.92t", "stat a.bak"};
    for (const std::string& op : one_step ? in_one_step : by_renames) expected.push_back(op);
    expected.push_back("flush folder of a.92t");
    expected.push_back("remove a.bak");
    ASSERT_GE(r.log.size(), expected.size());
    EXPECT_EQ(
        std::vector<std::string>(r.log.end() - static_cast<long>(expected.size()), r.log.end()),
        expected);
    for (const std::string& op : r.log) {
      EXPECT_NE(op.rfind("create", 0), 0u) << op << ": nothing is written";
    }
  }
}

// A batch: every new file on disk before its original moves, each folder synced once a batch
// (not once a text), and the backups gone only after their folder's sync; a batch holds one
// text per new-file name, and the next begins after it.
TEST(Batch, NewFilesGoToDiskTogetherAndEachFolderIsSyncedOnceABatch) {
  platform::FakeFileSystem files;
  files.MakeFolder("sub");
  std::vector<std::string> names = {"sub/s.92t"};
  for (int i = 100; i < 140; ++i) names.push_back(std::to_string(i) + ".92t");
  std::vector<const char*> args;
  for (const std::string& name : names) {
    files.Put(name, MakeTextFile("t", "text " + name));
    args.push_back(name.c_str());
  }
  args.push_back("/b");
  Outcome r = RunArgs(files, 0, args);
  ASSERT_EQ(r.exit_code, 0) << r.console;
  const std::vector<std::string>& log = r.log;
  auto at = [&log](const std::string& op, std::size_t from = 0) {
    auto it = std::find(log.begin() + static_cast<long>(from), log.end(), op);
    return static_cast<std::size_t>(it - log.begin());
  };
  auto last_before = [&log](const std::string& op, std::size_t end) {
    for (std::size_t i = end; i-- > 0;) {
      if (log[i] == op) return i;
    }
    return log.size();
  };
  std::vector<std::size_t> folder_syncs;
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (log[i].rfind("flush folder of ", 0) == 0) folder_syncs.push_back(i);
  }
  // 37 texts in two folders, then the last 4 in one.
  EXPECT_EQ(folder_syncs.size(), 3u);
  for (const std::string& name : names) {
    const std::string backup = name.substr(0, name.size() - 3) + "bak";
    const std::size_t to_backup = at("rename " + name + " " + backup);
    ASSERT_LT(to_backup, log.size()) << name << " never moved";
    // The new file's name is in the rename that puts it in place, right after.
    const std::string& into_place = log[to_backup + 1];
    ASSERT_EQ(into_place.substr(into_place.rfind(' ') + 1), name) << into_place;
    const std::string new_file = into_place.substr(7, into_place.find(' ', 7) - 7);
    EXPECT_TRUE(convert::IsWorkFileName(new_file)) << new_file;
    EXPECT_EQ(platform::FolderOf(new_file), platform::FolderOf(name))
        << "the new file is beside its text";
    const std::size_t created = last_before("create " + new_file, to_backup);
    const std::size_t flushed = last_before("flush " + new_file, to_backup);
    EXPECT_LT(created, flushed) << name << ": its new file is on disk before it moves";
    EXPECT_LT(flushed, to_backup) << name;
    const std::size_t synced =
        *std::upper_bound(folder_syncs.begin(), folder_syncs.end(), to_backup);
    const std::size_t dropped = at("remove " + backup, to_backup);
    EXPECT_LT(synced, dropped) << name << ": the backup goes after the folder's sync";
    EXPECT_LT(dropped, log.size()) << name << ": its backup stays";
  }
  for (const std::string& path : files.Paths()) {
    EXPECT_FALSE(convert::IsWorkFileName(path)) << path << " left behind";
  }
}

// Texts that share a name or a backup name are done one after the other, as separate runs
// would do them: the second sees what the first made.
TEST(Batch, TextsThatShareANameWaitForTheOneBefore) {
  struct Case {
    std::vector<const char*> args;
    int exit_code;
    const char* message;  // what the console must say
    bool both;            // a.txt converted too
  } cases[] = {
      // Both take a.bak; with /b the first has deleted it when the second comes.
      {{"a", "a.txt", "/b"}, 0, "Reading a.txt... Done", true},
      {{"a.txt", "a", "/b"}, 0, "Reading a.92t... Done", true},
      // The same text twice: the second time it is the compressed one.
      {{"a", "A.92T"}, 1, " ERROR : A.92T : already compressed by quorvel", false},
  };
  for (const Case& c : cases) {
    platform::FakeFileSystem files;
    files.Put("a.92t", Texts()[0].original);
    files.Put("a.txt", Texts()[1].original);
    files.Put("QUORVEL5.TMP", {'o', 'l', 'd'});
    Outcome r = RunArgs(files, 0, c.args);
    const std::string context = std::string(c.args[0]) + " " + c.args[1];
    EXPECT_EQ(r.exit_code, c.exit_code) << context << "\n" << r.console;
    EXPECT_NE(r.console.find(c.message), std::string::npos) << context << "\n" << r.console;
    EXPECT_TRUE(testing_support::IsCompressedFormOf(files.Bytes("a.92t"), Texts()[0].original))
        << context;
    EXPECT_EQ(testing_support::IsCompressedFormOf(files.Bytes("a.txt"), Texts()[1].original),
              c.both)
        << context;
    // Also the leftover of another new-file name than the one the text took.
    for (const std::string& path : files.Paths()) {
      EXPECT_FALSE(convert::IsWorkFileName(path)) << context << ": " << path << " left behind";
    }
  }
}

// A compressor that writes over the new file of an earlier text of the batch (the new file
// waits beside the texts while the next ones are compressed): that text is refused, whole.
TEST(Batch, ANewFileChangedWhileItWaitedIsNotPutInPlace) {
  platform::FakeFileSystem files;
  files.Put("a.92t", Texts()[0].original);
  files.Put("b.92t", Texts()[1].original);
  files.Put("HUFFMAN.EXE", {'#', '!'}, 0755);
  platform::FakeCommandRunner compressor([&files](std::string_view) {
    if (files.Exists("QUORVEL.TMP")) files.Put("QUORVEL.TMP", {'b', 'a', 'd'});
    files.Put("NJKQIAOR.huf", huffman::Compress(files.Bytes("IQFEZUSK.CPZ")));
    return platform::RunResult{platform::RunResult::Kind::kExited, 0, ""};
  });
  platform::ListingCache listed(files);
  CapturingConsole console;
  const std::vector<const char*> args = {"quorvel", "a", "b", "/b"};
  const convert::Services services{listed, compressor, console};
  EXPECT_EQ(cli::RunDriver(args, services), 1) << console.text();
  EXPECT_NE(console.text().find(" ERROR : a.92t : the new file is not right (it changed after it "
                                "was checked) ; file left as it was"),
            std::string::npos)
      << console.text();
  EXPECT_EQ(files.Bytes("a.92t"), Texts()[0].original);
  EXPECT_TRUE(testing_support::IsCompressedFormOf(files.Bytes("b.92t"), Texts()[1].original));
  EXPECT_EQ(files.Paths(), (std::vector<std::string>{"HUFFMAN.EXE", "a.92t", "b.92t"}));
}

}  // namespace
