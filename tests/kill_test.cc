// quorvel killed (SIGKILL) at many moments of a run with /b: afterwards every text can still be
// had whole, under its own name or under its backup name, and a second run finishes the job.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <random>
#include <thread>

#include "tests/false_positive.h"
#include "tests/scratch.h"

namespace {

using testing_support::Bytes;
using testing_support::RunOptions;
using testing_support::RunOutput;
using testing_support::Scratch;

constexpr auto& Texts = testing_support::ThreeTexts;

std::string BackupOf(const std::string& name) { return name.substr(0, name.size() - 3) + "bak"; }

// Each text as quorvel compresses it.
const std::map<std::string, Bytes>& CompressedTexts() {
  static const std::map<std::string, Bytes> compressed = [] {
    Scratch dir;
    testing_support::UseRealCompressor(dir);
    std::vector<std::string> args;
    for (const auto& [name, original] : Texts()) {
      dir.Write(name, original);
      args.push_back(name);
    }
    args.push_back("/b");
    EXPECT_EQ(dir.Run(testing_support::ProgramPath("quorvel"), args).exit_code, 0);
    std::map<std::string, Bytes> out;
    for (const auto& [name, original] : Texts()) out[name] = dir.Read(name);
    return out;
  }();
  return compressed;
}

// The texts as a run begins: with `restore`, compressed, for unquorvel. With `exchange`, each
// backup name holds the text's other form, as the other program leaves it, and the run
// exchanges the two.
void Prepare(const Scratch& dir, const std::string& delay = "", bool exchange = false,
             bool restore = false) {
  testing_support::UseRealCompressor(dir, delay);
  for (const auto& [name, original] : Texts()) {
    const Bytes& compressed = CompressedTexts().at(name);
    dir.Write(name, restore ? compressed : original);
    if (exchange) dir.Write(BackupOf(name), restore ? original : compressed);
  }
}

// The original whole, or its complete compressed form, which unquorvel gives it back from.
bool Whole(const Bytes& file, const Bytes& original) {
  return file == original || testing_support::IsCompressedFormOf(file, original);
}

// Every text whole under its own name, or else under its backup name.
void CheckRecoverable(const Scratch& dir, const std::string& context) {
  for (const auto& [name, original] : Texts()) {
    const std::string backup = BackupOf(name);
    const bool own_whole = dir.Exists(name) && Whole(dir.Read(name), original);
    const bool backup_whole = dir.Exists(backup) && Whole(dir.Read(backup), original);
    EXPECT_TRUE(own_whole || backup_whole) << context << ": " << name << " lost";
    if (dir.Exists(name) && !own_whole) {
      ADD_FAILURE() << context << ": " << name << " holds a partial file";
    }
  }
}

// After an interruption, a text found only as its backup is renamed back to its own name (what
// the user is told to do after an interruption between the two renames), and the run repeated
// (quorvel, or with `restore` unquorvel) on the texts it had not done.
void RecoverAndFinish(const Scratch& dir, const std::string& context, bool restore = false) {
  for (const auto& [name, original] : Texts()) {
    const std::string backup = BackupOf(name);
    if (!dir.Exists(name) && dir.Exists(backup)) {
      ASSERT_EQ(rename(dir.Path(backup).c_str(), dir.Path(name).c_str()), 0);
    }
  }
  std::vector<std::string> pending;
  for (const auto& [name, original] : Texts()) {
    if ((dir.Read(name) == original) != restore) {
      // Either an older copy of the text or its other form: the text is whole under its name.
      if (dir.Exists(BackupOf(name))) unlink(dir.Path(BackupOf(name)).c_str());
      pending.push_back(name);
    }
  }
  if (pending.empty()) return;
  pending.push_back("/b");
  RunOutput r = dir.Run(testing_support::ProgramPath(restore ? "unquorvel" : "quorvel"), pending);
  EXPECT_EQ(r.exit_code, 0) << context << "\n" << r.out;
  for (const auto& [name, original] : Texts()) {
    if (restore) {
      EXPECT_EQ(dir.Read(name), original) << context << ": " << name;
    } else {
      EXPECT_TRUE(testing_support::IsCompressedFormOf(dir.Read(name), original))
          << context << ": " << name;
    }
  }
}

struct KillRun {
  const char* name;
  bool restore;   // unquorvel on compressed texts
  bool exchange;  // the backups hold the texts' other forms
  bool one_step;  // the system exchanges two names in one step
};

void PrintTo(const KillRun& run, std::ostream* os) { *os << run.name; }

class KillSweep : public ::testing::TestWithParam<KillRun> {};

TEST_P(KillSweep, KilledBeforeEveryOperation) {
  const KillRun& run = GetParam();
  const std::string killable = testing_support::ProgramPath("quorvel_killable");
  std::vector<std::string> args = {"a", "b", "c", "/b"};
  RunOptions options;
  QUORVEL_GCC_FALSE_POSITIVE("-Wrestrict")
  if (!run.one_step) options.env["QUORVEL_NO_EXCHANGE"] = "1";
  if (run.restore) options.env["QUORVEL_AS_UNQUORVEL"] = "1";
  QUORVEL_GCC_FALSE_POSITIVE_END
  int operations = 0;
  {
    Scratch dir;
    Prepare(dir, "", run.exchange, run.restore);
    RunOptions count = options;
    count.env["QUORVEL_COUNT_OPS"] = "1";
    RunOutput r = dir.Run(killable, args, count);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    operations = std::stoi(r.err);
  }
  ASSERT_GT(operations, 20);
  for (int k = 1; k <= operations; ++k) {
    Scratch dir;
    Prepare(dir, "", run.exchange, run.restore);
    RunOptions kill = options;
    kill.env["QUORVEL_KILL_AT"] = std::to_string(k);
    RunOutput r = dir.Run(killable, args, kill);
    std::string context = std::string(run.name) + ", killed before operation " + std::to_string(k);
    ASSERT_EQ(r.exit_code, -1) << context;
    CheckRecoverable(dir, context);
    RecoverAndFinish(dir, context, run.restore);
  }
  std::printf("%s: kill runs before an operation: %d\n", run.name, operations);
}

INSTANTIATE_TEST_SUITE_P(Runs, KillSweep,
                         // Both programs put an exchanged text in place by the same steps:
                         // one of each way, one with each program.
                         ::testing::Values(KillRun{"convert", false, false, true},
                                           KillRun{"convert_by_renames", false, true, false},
                                           KillRun{"restore_by_exchange", true, true, true}),
                         [](const ::testing::TestParamInfo<KillRun>& info) {
                           return std::string(info.param.name);
                         });

TEST(KillTest, KilledAfterChosenDelays) {
  // A compressor that takes a moment, so that kills land in and around it too.

  std::mt19937 random(20261222);
  std::uniform_int_distribution<int> delay_us(0, 60000);
  const int kRuns = 200;
  for (int i = 0; i < kRuns; ++i) {
    Scratch dir;
    Prepare(dir, "0.01");
    int delay = delay_us(random);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (chdir(dir.dir().c_str()) != 0) _exit(126);
      std::freopen("/dev/null", "w", stdout);
      std::string prog = testing_support::ProgramPath("quorvel");
      execl(prog.c_str(), prog.c_str(), "a", "b", "c", "/b", static_cast<char*>(nullptr));
      _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    std::string context = "killed after " + std::to_string(delay) + " us";
    CheckRecoverable(dir, context);
    RecoverAndFinish(dir, context);
  }
  std::printf("kill runs after a delay: %d\n", kRuns);
}

}  // namespace
