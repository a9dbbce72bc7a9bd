// Every state a crash can leave a run in (tests/crash_states.h), for quorvel and unquorvel, with
// and without /b, over more texts than a batch holds in two folders, and with a rename, the
// rename back or a new file's flush failing: in each, the steps after an interruption (README,
// docs/guarantees.md) are followed, and every text must be whole (the original under its own
// name or its backup's, or a compressed file that our decoder restores to it); in a share of
// them the program is run again over what is left, and must clean up and end right. By default
// a sample of the crash points; with QUORVEL_CRASH_FULL=1 (ctest -L crash-full) all of them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <unordered_map>

#include "cli/driver.h"
#include "convert/replace.h"
#include "huffman/huffman.h"
#include "platform/listing_cache.h"
#include "platform/names.h"
#include "platform/testing/fake_platform.h"
#include "platform/testing/fault_injection.h"
#include "tests/crash_states.h"
#include "tests/scratch.h"

namespace {

using crash::Bytes;
using crash::State;

constexpr const char* kFolder = "sub";

using platform::CapturingConsole;

struct Text {
  std::string name;  // as on disk and as typed
  std::string backup;
  Bytes original;
  Bytes compressed;  // as a clean run makes it
};

std::string BackupOf(const std::string& name) { return name.substr(0, name.size() - 3) + "bak"; }

Bytes Compressor(const Bytes& input) { return huffman::Compress(input); }

struct Ran {
  int exit_code = -1;
  std::string console;
  std::vector<crash::Op> ops;
  std::vector<std::string> log;  // the fault injector's
};

// Runs quorvel (or unquorvel) on `files` with `args`, recording what it changes. The
// compressor acts on the same files as the real one does on the disk, through the recording.
Ran RunProgram(platform::FakeFileSystem& files, std::vector<std::string> args, bool restore,
               const std::function<void(platform::FaultInjector&)>& faults = {},
               crash::Breakage broken = {}) {
  crash::RecordingFileSystem recording(files, broken);
  platform::FakeCommandRunner compressor([&files, &recording](std::string_view) {
    std::string err;
    platform::WriteNewFile(recording, std::string(convert::kCompressorOutput),
                           Compressor(files.Bytes(std::string(convert::kExtractionFile))),
                           platform::Durability::kScratch, &err);
    return platform::RunResult{platform::RunResult::Kind::kExited, 0, ""};
  });
  platform::FaultInjector injector;
  if (faults) faults(injector);
  platform::ListingCache listed(recording);
  platform::FaultyFileSystem faulty(listed, injector);
  platform::FaultyCommandRunner runner(compressor, injector);
  CapturingConsole console;
  std::vector<const char*> argv = {restore ? "unquorvel" : "quorvel"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  const convert::Services services{faulty, runner, console};
  Ran ran;
  ran.exit_code = restore ? cli::RunRestoreDriver(argv, services) : cli::RunDriver(argv, services);
  ran.console = console.text();
  ran.ops = recording.ops();
  ran.log = injector.log();
  return ran;
}

void PutCompressor(platform::FakeFileSystem& files) {
  files.Put(std::string(cli::kCompressorFile), {'#', '!'}, 0755);
}

// 27 texts in the current folder and 13 in the other, of several lengths: the first batch of
// 37 spans both folders, the second holds the last 3.
const std::vector<Text>& Texts() {
  static const std::vector<Text> texts = [] {
    std::vector<Text> out;
    for (int i = 0; i < 40; ++i) {
      char name[32];
      if (i < 27) {
        std::snprintf(name, sizeof name, "t%02d.92t", i);
      } else {
        std::snprintf(name, sizeof name, "%s/s%02d.92t", kFolder, i - 27);
      }
      std::string body;
      for (int line = 0; line <= i % 6; ++line)
        body += "Ligne " + std::to_string(line) + " du texte " + name + "\n";
      if (i == 8) body += std::string(3000, 'x');
      out.push_back({name, BackupOf(name), testing_support::MakeTextFile("t", body), {}});
    }
    platform::FakeFileSystem files;
    files.MakeFolder(kFolder);
    PutCompressor(files);
    std::vector<std::string> args;
    for (const Text& t : out) {
      files.Put(t.name, t.original);
      args.push_back(t.name);
    }
    args.push_back("/b");
    Ran clean = RunProgram(files, args, false);
    EXPECT_EQ(clean.exit_code, 0) << clean.console;
    for (Text& t : out) t.compressed = files.Bytes(t.name);
    return out;
  }();
  return texts;
}

std::vector<std::string> TextNames() {
  std::vector<std::string> names;
  for (const Text& t : Texts()) names.push_back(t.name);
  return names;
}

enum class Fault { kNone, kRenameToBackup, kRenameBack, kNewFileFlush };

struct RunPlan {
  const char* name;
  bool restore;
  bool no_backup;
  Fault fault = Fault::kNone;
  /// Each text's backup holds, before the run, exactly what the run puts in place (as after
  /// quorvel and then unquorvel, or after quorvel alone for unquorvel): the two are exchanged.
  bool backups_hold_result = false;
  /// The file system has no exchange: the backup goes to a work name, then renames as usual.
  bool no_exchange = false;
};

void PrintTo(const RunPlan& plan, std::ostream* os) { *os << plan.name; }

// The folder a run starts from: every text as it is before quorvel, or as quorvel made it.
void Fill(platform::FakeFileSystem& files, const RunPlan& plan) {
  files.MakeFolder(kFolder);
  PutCompressor(files);
  if (plan.no_exchange) files.WithoutExchange();
  for (const Text& t : Texts()) {
    files.Put(t.name, plan.restore ? t.compressed : t.original);
    if (plan.backups_hold_result) files.Put(t.backup, plan.restore ? t.original : t.compressed);
  }
}

std::vector<std::string> Args(const std::vector<std::string>& names, bool no_backup) {
  std::vector<std::string> args = names;
  if (no_backup) args.push_back("/b");
  return args;
}

// The failures are put on the sixth text of the first batch, found in a clean run's log.
std::function<void(platform::FaultInjector&)> FaultsFor(const RunPlan& plan) {
  if (plan.fault == Fault::kNone) return {};
  platform::FakeFileSystem files;
  Fill(files, plan);
  const Ran clean = RunProgram(files, Args(TextNames(), plan.no_backup), plan.restore);
  const Text& victim = Texts()[5];
  const std::vector<std::string>& log = clean.log;
  const std::string to_backup = "rename " + victim.name + " " + victim.backup;
  const auto r = static_cast<int>(std::find(log.begin(), log.end(), to_backup) - log.begin());
  if (r + 1 >= static_cast<int>(log.size())) {
    ADD_FAILURE() << to_backup << " not in the log";
    return {};
  }
  const std::string into_place = log[static_cast<std::size_t>(r) + 1];
  const std::string new_file = into_place.substr(7, into_place.find(' ', 7) - 7);
  switch (plan.fault) {
    case Fault::kNone:
      break;
    case Fault::kRenameToBackup:
      return [r](platform::FaultInjector& injector) { injector.FailAt(r + 1); };
    case Fault::kRenameBack:
      // The rename into place fails, and so does the rename back that follows it.
      return [r](platform::FaultInjector& injector) {
        injector.FailAt(r + 2);
        injector.ActAt(r + 3, [&injector, r] { injector.FailAt(r + 3); });
      };
    case Fault::kNewFileFlush: {
      int flush = -1;
      for (int i = 0; i < r; ++i) {
        if (log[static_cast<std::size_t>(i)] == "flush " + new_file) flush = i;
      }
      EXPECT_GE(flush, 0) << "no flush of " << new_file;
      return [flush](platform::FaultInjector& injector) { injector.FailAt(flush + 1); };
    }
  }
  return {};
}

// What to do after an interruption, as docs/guarantees.md tells it: a text found only under its
// backup name is renamed back to its own; then the program is run on it again (RunAgain).
void RenameBackupsBack(State& state) {
  for (const Text& t : Texts()) {
    auto backup = state.find(t.backup);
    if (state.count(t.name) == 0 && backup != state.end()) {
      state[t.name] = backup->second;
      state.erase(backup);
    }
  }
}

enum class Form { kMissing, kBefore, kAfter, kOther };

struct Verdicts {
  long texts_checked = 0;
  long losses = 0;  // states in which a text was lost, damaged, or left wrong
  long reruns = 0;
  long compressor_leftovers = 0;   // states holding the compressor's own work file (~HUFn.TMP)
  std::vector<std::string> first;  // the first few, described
  void Loss(const std::string& what) {
    ++losses;
    if (first.size() < 8) first.push_back(what);
  }
};

class Checker {
 public:
  Checker(const RunPlan& plan, crash::CrashExplorer& explorer) : plan_(plan), explorer_(explorer) {}

  // What a file holds for text `i`: as before the run, as the run makes it, or something else.
  Form FormOf(std::size_t i, const State& state, const std::string& path) {
    auto it = state.find(path);
    if (it == state.end()) return Form::kMissing;
    const Text& t = Texts()[i];
    const std::uint64_t digest = explorer_.DigestOf(it->second);
    auto key = std::make_pair(i, digest);
    auto cached = forms_.find(key);
    if (cached != forms_.end()) return cached->second;
    const Bytes bytes = explorer_.BytesOf(it->second);
    const Bytes& before = plan_.restore ? t.compressed : t.original;
    Form form = Form::kOther;
    if (bytes == before) {
      form = Form::kBefore;
    } else if (plan_.restore ? bytes == t.original
                             : testing_support::IsCompressedFormOf(bytes, t.original)) {
      form = Form::kAfter;
    }
    return forms_[key] = form;
  }

  // Every text whole after the recovery steps; the texts the next run must do. False (with the
  // loss recorded) when one is not.
  bool CheckTexts(const State& state, const std::string& context, std::vector<std::string>* to_do) {
    bool whole = true;
    for (std::size_t i = 0; i < Texts().size(); ++i) {
      const Text& t = Texts()[i];
      ++verdicts.texts_checked;
      const Form own = FormOf(i, state, t.name);
      const Form backup = FormOf(i, state, t.backup);
      std::string wrong;
      if (own == Form::kMissing) {
        wrong = "lost";
      } else if (own == Form::kOther) {
        wrong = "damaged under its own name";
      } else if (own == Form::kBefore && backup != Form::kMissing && backup != Form::kBefore &&
                 !(plan_.backups_hold_result && backup == Form::kAfter)) {
        // (A backup that holds the text itself is a second copy, which the next run removes.)
        wrong = "a backup beside the text as it was";
      } else if (own == Form::kAfter && backup != Form::kMissing && backup != Form::kBefore) {
        wrong = "a wrong backup";
      } else if (own == Form::kAfter && backup == Form::kMissing && !plan_.no_backup) {
        wrong = "done without its backup";
      }
      if (!wrong.empty()) {
        if (whole) verdicts.Loss(context + ": " + t.name + " " + wrong);
        whole = false;
      }
      if (own != Form::kAfter && to_do != nullptr) to_do->push_back(t.name);
    }
    return whole;
  }

  // The state as the program would find it on the disk, run again on the texts not done (and
  // on a new text in a folder where work files lie and no text is to be done, as the user's
  // next run there): it must do them all, exit 0, and leave no work file; or, when a text was
  // lost, not exit 0.
  void RunAgain(const State& state, bool whole, std::vector<std::string> to_do,
                const std::string& context) {
    ++verdicts.reruns;
    platform::FakeFileSystem files;
    files.MakeFolder(kFolder);
    if (plan_.no_exchange) files.WithoutExchange();
    std::set<std::string> folders_to_do;
    for (const std::string& name : to_do) folders_to_do.insert(platform::FolderOf(name).data());
    const Text& spare = Texts()[0];
    std::vector<std::string> extra;
    for (const auto& [path, content] : state) {
      files.Put(path, explorer_.BytesOf(content), path == cli::kCompressorFile ? 0755u : 0644u);
      const std::string folder(platform::FolderOf(path));
      if (convert::IsWorkFileName(path) && folders_to_do.insert(folder).second) {
        extra.push_back(folder + "zz.92t");
      }
    }
    for (const std::string& name : extra) {
      files.Put(name, plan_.restore ? spare.compressed : spare.original);
      to_do.push_back(name);
    }
    if (to_do.empty()) return;
    const Ran again = RunProgram(files, Args(to_do, plan_.no_backup), plan_.restore);
    auto fail = [&](const std::string& what) {
      verdicts.Loss(context + ", run again: " + what + "\n" + again.console);
    };
    if (!whole) {
      if (again.exit_code == 0) fail("exit 0 over a lost text");
      return;
    }
    if (again.exit_code != 0) return fail("exit " + std::to_string(again.exit_code));
    State after;
    for (const std::string& path : files.Paths()) {
      if (convert::IsWorkFileName(path)) return fail(path + " left behind");
    }
    for (const Text& t : Texts()) {
      const Bytes now = files.Bytes(t.name);
      const bool done =
          plan_.restore ? now == t.original : testing_support::IsCompressedFormOf(now, t.original);
      if (!done) return fail(t.name + " not done");
      if (files.Exists(t.backup) &&
          files.Bytes(t.backup) != (plan_.restore ? t.compressed : t.original)) {
        return fail(t.backup + " wrong");
      }
    }
  }

  Verdicts verdicts;

 private:
  const RunPlan& plan_;
  crash::CrashExplorer& explorer_;
  std::map<std::pair<std::size_t, std::uint64_t>, Form> forms_;
};

bool Full() {
  const char* full = std::getenv("QUORVEL_CRASH_FULL");
  return full != nullptr && std::string(full) == "1";
}

struct Explored {
  crash::Model model;
  crash::Figures figures;
  Verdicts verdicts;
};

// Explores every model over a run's operations from `initial`, checking each state and running
// the program again over one in `rerun_every` of them.
std::vector<Explored> ExploreOps(const RunPlan& plan, const std::map<std::string, Bytes>& initial,
                                 const std::vector<crash::Op>& ops, crash::Sampling sampling,
                                 long rerun_every, bool until_a_loss = false) {
  crash::CrashExplorer explorer(initial, ops);
  std::vector<Explored> out;
  for (crash::Model model :
       {crash::Model::kProcessCrash, crash::Model::kOrdered, crash::Model::kPermissive}) {
    Checker checker(plan, explorer);
    long visited = 0;
    // A process crash leaves one state a point: all of them, in the sample too.
    const crash::Sampling sampled =
        model == crash::Model::kProcessCrash ? crash::Sampling{} : sampling;
    crash::Figures figures = explorer.Explore(model, sampled, [&](const State& found) {
      State state = found;
      RenameBackupsBack(state);
      const std::string context = std::string(plan.name) + ", " + crash::ModelName(model) +
                                  ", state " + std::to_string(visited);
      std::vector<std::string> to_do;
      const bool whole = checker.CheckTexts(state, context, &to_do);
      if (std::any_of(state.begin(), state.end(), [](const auto& file) {
            return platform::LastComponent(file.first).starts_with("~HUF");
          })) {
        ++checker.verdicts.compressor_leftovers;
      }
      if (rerun_every > 0 && visited % rerun_every == 0) {
        checker.RunAgain(state, whole, to_do, context);
      }
      ++visited;
      return !(until_a_loss && checker.verdicts.losses > 0);
    });
    out.push_back({model, figures, checker.verdicts});
    std::printf(
        "%-30s %-24s ops %4zu  points %5ld  built %8ld  distinct %7ld  texts %9ld  "
        "runs again %6ld  losses %ld%s\n",
        plan.name, crash::ModelName(model), explorer.operations(), figures.points, figures.built,
        figures.distinct, checker.verdicts.texts_checked, checker.verdicts.reruns,
        checker.verdicts.losses,
        checker.verdicts.compressor_leftovers == 0
            ? ""
            : ("  with ~HUFn.TMP " + std::to_string(checker.verdicts.compressor_leftovers))
                  .c_str());
  }
  return out;
}

// Records `plan`'s run on the in-memory file system and explores it.
std::vector<Explored> ExploreRun(const RunPlan& plan, crash::Sampling sampling, long rerun_every,
                                 crash::Breakage broken = {}, bool until_a_loss = false) {
  platform::FakeFileSystem files;
  Fill(files, plan);
  std::map<std::string, Bytes> initial;
  for (const std::string& path : files.Paths()) {
    if (files.Kind(path, nullptr) == platform::EntryKind::kRegular)
      initial[path] = files.Bytes(path);
  }
  const Ran ran =
      RunProgram(files, Args(TextNames(), plan.no_backup), plan.restore, FaultsFor(plan), broken);
  EXPECT_EQ(ran.exit_code, plan.fault == Fault::kNone ? 0 : 1) << plan.name << "\n" << ran.console;
  const bool exchanged = std::any_of(ran.ops.begin(), ran.ops.end(), [](const crash::Op& op) {
    return op.kind == crash::OpKind::kExchange;
  });
  EXPECT_EQ(exchanged, plan.backups_hold_result && !plan.no_exchange) << plan.name;
  return ExploreOps(plan, initial, ran.ops, sampling, rerun_every, until_a_loss);
}

class CrashStateTest : public ::testing::TestWithParam<RunPlan> {};

TEST_P(CrashStateTest, EveryStateKeepsEveryText) {
  const bool full = Full();
  const crash::Sampling sampling = full ? crash::Sampling{1, 1} : crash::Sampling{61, 29};
  for (const Explored& e : ExploreRun(GetParam(), sampling, full ? 10 : 200)) {
    EXPECT_EQ(e.verdicts.losses, 0) << crash::ModelName(e.model);
    for (const std::string& what : e.verdicts.first) ADD_FAILURE() << what;
    EXPECT_GT(e.figures.distinct, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, CrashStateTest,
    ::testing::Values(
        RunPlan{"quorvel", false, false}, RunPlan{"quorvel_b", false, true},
        RunPlan{"unquorvel", true, false}, RunPlan{"unquorvel_b", true, true},
        RunPlan{"quorvel_b_rename_fails", false, true, Fault::kRenameToBackup},
        RunPlan{"quorvel_b_rename_back_fails", false, true, Fault::kRenameBack},
        RunPlan{"quorvel_b_flush_fails", false, true, Fault::kNewFileFlush},
        RunPlan{"unquorvel_b_rename_fails", true, true, Fault::kRenameToBackup},
        RunPlan{"unquorvel_b_rename_back_fails", true, true, Fault::kRenameBack},
        RunPlan{"unquorvel_b_flush_fails", true, true, Fault::kNewFileFlush},
        RunPlan{"quorvel_exchange", false, false, Fault::kNone, true},
        RunPlan{"quorvel_b_exchange", false, true, Fault::kNone, true},
        RunPlan{"unquorvel_exchange", true, false, Fault::kNone, true},
        RunPlan{"quorvel_exchange_by_renames", false, false, Fault::kNone, true, true},
        RunPlan{"unquorvel_b_exchange_by_renames", true, true, Fault::kNone, true, true}),
    [](const ::testing::TestParamInfo<RunPlan>& info) { return std::string(info.param.name); });

// The explorer itself: the same run with a flush left out of what reaches the disk must show
// losses, or the explorer would pass anything. Without the new files' flushes a power loss
// loses texts under both models; without the folders' syncs only under the permissive one,
// since the ordered model commits the renames with the next file's flush.
TEST(CrashExplorer, FindsTheLossesOfABrokenProtocol) {
  struct Case {
    const char* name;
    crash::Breakage broken;
    bool ordered_loses;
    bool permissive_loses;
  } cases[] = {
      {"no_file_flush", {true, false}, true, true},
      {"no_folder_sync", {false, true}, false, true},
  };
  for (const Case& c : cases) {
    const RunPlan plan{c.name, false, true};
    for (const Explored& e : ExploreRun(plan, {23, 17}, 0, c.broken, true)) {
      const bool expected = e.model == crash::Model::kOrdered      ? c.ordered_loses
                            : e.model == crash::Model::kPermissive ? c.permissive_loses
                                                                   : false;
      EXPECT_EQ(e.verdicts.losses > 0, expected) << c.name << ", " << crash::ModelName(e.model);
      if (!e.verdicts.first.empty()) std::printf("  as in %s\n", e.verdicts.first.front().c_str());
    }
  }
}

// The same over a real run: quorvel /b with the real compressor on the disk, its system calls
// traced by strace and replayed, so that what the POSIX layer and the compressor really do (which
// file is flushed, which folder synced, how each name is changed) is what is explored; the fake
// run above cannot show a flush that reaches the wrong descriptor. Skipped where strace is
// missing or may not trace.
void ExploreARealRun(const std::string& name, const testing_support::RunOptions& options) {
  const std::string strace = "/usr/bin/strace";
  if (access(strace.c_str(), X_OK) != 0) GTEST_SKIP() << "no " << strace;
  testing_support::Scratch dir;
  testing_support::Scratch traces;
  testing_support::UseRealCompressor(dir);
  ASSERT_EQ(mkdir(dir.Path(kFolder).c_str(), 0755), 0);
  std::map<std::string, Bytes> initial = {
      {std::string(cli::kCompressorFile), dir.Read(std::string(cli::kCompressorFile))}};
  // Every call that changes a folder, and those that tell which file a descriptor is.
  const std::string traced =
      "trace=openat,open,creat,write,fsync,fdatasync,sync_file_range,rename,renameat,renameat2,"
      "unlink,unlinkat,link,linkat,symlink,mkdir,fchmodat,fchownat,close";
  std::vector<std::string> args = {"-f",
                                   "-qq",
                                   "-xx",
                                   "-s",
                                   "1000000",
                                   "-o",
                                   traces.Path("trace"),
                                   "-e",
                                   traced,
                                   testing_support::ProgramPath("quorvel")};
  for (const Text& t : Texts()) {
    dir.Write(t.name, t.original);
    initial[t.name] = t.original;
    args.push_back(t.name);
  }
  args.push_back("/b");
  // The leak checker cannot run under a tracer; the sanitizers' other checks still do.
  testing_support::RunOptions untraceable_leak_check_off = options;
  untraceable_leak_check_off.env["ASAN_OPTIONS"] = "detect_leaks=0";
  const testing_support::RunOutput r = dir.Run(strace, args, untraceable_leak_check_off);
  if (r.exit_code != 0 && r.err.find("ptrace") != std::string::npos) {
    GTEST_SKIP() << "strace may not trace here: " << r.err;
  }
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  const Bytes trace = traces.Read("trace");
  std::vector<crash::Op> ops;
  std::string err;
  ASSERT_TRUE(crash::OpsFromTrace(std::string(trace.begin(), trace.end()), &ops, &err)) << err;
  // What must be there for the replay to mean anything: every new file and both folders flushed.
  const auto count = [&ops](crash::OpKind kind) {
    return std::count_if(ops.begin(), ops.end(),
                         [kind](const crash::Op& op) { return op.kind == kind; });
  };
  EXPECT_EQ(count(crash::OpKind::kFlushFile), static_cast<long>(Texts().size()));
  EXPECT_GE(count(crash::OpKind::kSyncFolder), 3);
  const RunPlan plan{name.c_str(), false, true};
  const bool full = Full();
  for (const Explored& e :
       ExploreOps(plan, initial, ops, full ? crash::Sampling{1, 1} : crash::Sampling{61, 29},
                  full ? 10 : 200)) {
    EXPECT_EQ(e.verdicts.losses, 0) << crash::ModelName(e.model);
    for (const std::string& what : e.verdicts.first) ADD_FAILURE() << what;
  }
  // The replay ends where the run ended.
  crash::CrashExplorer explorer(initial, ops);
  State end;
  explorer.Explore(crash::Model::kProcessCrash, {static_cast<int>(ops.size()) + 1, 1},
                   [&end](const State& state) {
                     end = state;
                     return true;
                   });
  std::vector<std::string> on_disk;
  for (const std::string& name : dir.List()) {
    if (name != kFolder) on_disk.push_back(name);
  }
  for (const std::string& name : dir.List(kFolder))
    on_disk.push_back(std::string(kFolder) + "/" + name);
  EXPECT_EQ(end.size(), on_disk.size());
  for (const std::string& path : on_disk) {
    ASSERT_TRUE(end.count(path)) << path;
    EXPECT_EQ(explorer.BytesOf(end[path]), dir.Read(path)) << path;
  }
}

TEST(CrashStatesOfARealRun, EveryStateKeepsEveryText) { ExploreARealRun("quorvel_b_traced", {}); }

// The same where a rename cannot refuse a taken name by itself (the file system has no
// RENAME_NOREPLACE): each rename is a hard link and an unlink, the link made durable first.
TEST(CrashStatesOfARealRun, EveryStateKeepsEveryTextWhereRenamesMayReplace) {
  if (testing_support::Sanitized()) {
    GTEST_SKIP() << "the sanitizer's library must come first, before the interposed renameat2";
  }
  testing_support::RunOptions options;
  options.env["LD_PRELOAD"] = QUORVEL_NO_RENAME_FLAGS;
  ExploreARealRun("quorvel_b_traced_link_renames", options);
}

}  // namespace
