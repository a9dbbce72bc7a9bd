// quorvel killed (SIGKILL) at many moments of a run with /b: afterwards every text can still be
// had whole, under its own name or under its backup name, and a second run finishes the job.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "tests/scratch.h"

namespace {

using testing_support::Bytes;
using testing_support::MakeTextFile;
using testing_support::RunOptions;
using testing_support::RunOutput;
using testing_support::Scratch;

const std::vector<std::pair<std::string, Bytes>>& Texts() {
  static const auto* texts = new std::vector<std::pair<std::string, Bytes>>{
      {"a.92t", MakeTextFile("a", "alpha\nbeta")},
      {"b.92t", MakeTextFile("b", std::string(5000, 'b'))},
      {"c.92t", MakeTextFile("c", "gamma")}};
  return *texts;
}

void Prepare(const Scratch& dir, const std::string& delay = "") {
  testing_support::UseRealCompressor(dir, delay);
  for (const auto& [name, original] : Texts()) dir.Write(name, original);
}

// Every text whole: its own name holds the original or its complete compressed form, or the
// original is in its backup.
void CheckRecoverable(const Scratch& dir, const std::string& context) {
  for (const auto& [name, original] : Texts()) {
    std::string backup = name.substr(0, name.size() - 3) + "bak";
    bool own_whole =
        dir.Exists(name) && (dir.Read(name) == original ||
                             testing_support::IsCompressedFormOf(dir.Read(name), original));
    bool backup_whole = dir.Exists(backup) && dir.Read(backup) == original;
    EXPECT_TRUE(own_whole || backup_whole) << context << ": " << name << " lost";
    if (dir.Exists(name) && !own_whole) {
      ADD_FAILURE() << context << ": " << name << " holds a partial file";
    }
  }
}

// After an interruption the user renames a lone backup back to the text's name and runs again.
void RecoverAndFinish(const Scratch& dir, const std::string& context) {
  for (const auto& [name, original] : Texts()) {
    std::string backup = name.substr(0, name.size() - 3) + "bak";
    if (!dir.Exists(name) && dir.Exists(backup)) {
      ASSERT_EQ(rename(dir.Path(backup).c_str(), dir.Path(name).c_str()), 0);
    }
  }
  std::vector<std::string> pending;
  for (const auto& [name, original] : Texts()) {
    std::string backup = name.substr(0, name.size() - 3) + "bak";
    if (dir.Read(name) == original) {
      if (dir.Exists(backup)) unlink(dir.Path(backup).c_str());  // an old copy of the original
      pending.push_back(name);
    }
  }
  if (pending.empty()) return;
  pending.push_back("/b");
  RunOutput r = dir.Run(testing_support::ProgramPath("quorvel"), pending);
  EXPECT_EQ(r.exit_code, 0) << context << "\n" << r.out;
  for (const auto& [name, original] : Texts()) {
    EXPECT_TRUE(testing_support::IsCompressedFormOf(dir.Read(name), original))
        << context << ": " << name;
  }
}

TEST(KillTest, KilledBeforeEveryOperation) {
  const std::string killable = testing_support::ProgramPath("quorvel_killable");
  std::vector<std::string> args = {"a", "b", "c", "/b"};
  int operations = 0;
  {
    Scratch dir;
    Prepare(dir);
    RunOptions count;
    count.env["QUORVEL_COUNT_OPS"] = "1";
    RunOutput r = dir.Run(killable, args, count);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    operations = std::stoi(r.err);
  }
  ASSERT_GT(operations, 20);
  for (int k = 1; k <= operations; ++k) {
    Scratch dir;
    Prepare(dir);
    RunOptions kill;
    kill.env["QUORVEL_KILL_AT"] = std::to_string(k);
    RunOutput r = dir.Run(killable, args, kill);
    std::string context = "killed before operation " + std::to_string(k);
    ASSERT_EQ(r.exit_code, -1) << context;
    CheckRecoverable(dir, context);
    RecoverAndFinish(dir, context);
  }
  std::printf("kill runs before an operation: %d\n", operations);
}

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
