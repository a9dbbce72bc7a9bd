// Signals through the real programs in real folders: an interrupt (SIGTERM, SIGINT, SIGHUP)
// while the compressor runs or between its runs, quorvel killed outright, and a file-size limit
// with the kernel's default SIGXFSZ. Every text stays byte for byte as it was unless it was
// completely converted, nothing of the compressor outlives the run, and the exit code says why.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <random>
#include <thread>

#include "cli/driver.h"
#include "huffman/huffman.h"
#include "platform/interrupt.h"
#include "tests/scratch.h"

namespace {

using testing_support::Bytes;
using testing_support::MakeTextFile;
using testing_support::RunOptions;
using testing_support::RunOutput;
using testing_support::Scratch;
using testing_support::ThreeTexts;

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// True while `pid` exists and is not a zombie.
bool Running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  std::string::size_type end_of_name = line.rfind(')');
  return end_of_name != std::string::npos && line.size() > end_of_name + 2 &&
         line[end_of_name + 2] != 'Z';
}

std::vector<pid_t> ReadPids(const std::string& path) {
  std::ifstream in(path);
  std::vector<pid_t> pids;
  for (pid_t pid; in >> pid;) pids.push_back(pid);
  return pids;
}

// A slow compressor: it starts a grandchild that later writes into the folder, records both
// pids and its process group outside the folder, waits, and then writes its output. With
// `stubborn`, the grandchild ignores the interrupt signals.
class SlowCompressor {
 public:
  static constexpr double kSeconds = 3;

  SlowCompressor(const Scratch& dir, bool stubborn) : pids_(dir.dir() + ".pids") {
    const std::string grandchild =
        std::string(stubborn ? "trap \"\" INT TERM HUP; " : "") + "sleep 3; echo late > late.out";
    const std::string script =
        "cut -d' ' -f5 /proc/$$/stat > \"$STUB_PIDS.group\"\n"
        "sh -c '" +
        grandchild +
        "' &\n"
        "echo $! $$ >> \"$STUB_PIDS\"\n"
        "sleep 3\n"
        "cp \"$1\" \"$2\"";
    dir.WriteScript("HUFFMAN.EXE", script);
    unlink(pids_.c_str());
    unlink((pids_ + ".group").c_str());
  }
  ~SlowCompressor() {
    for (pid_t pid : ReadPids(pids_)) {
      if (Running(pid)) kill(pid, SIGKILL);
    }
    unlink(pids_.c_str());
    unlink((pids_ + ".group").c_str());
  }

  RunOptions Options() const {
    RunOptions options;
    options.env["STUB_PIDS"] = pids_;
    return options;
  }
  /// Waits until the compressor and its grandchild have both started.
  bool AwaitStart() const {
    for (int i = 0; i < 500; ++i) {
      if (ReadPids(pids_).size() == 2 && !ReadPids(pids_ + ".group").empty()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  std::vector<pid_t> Pids() const { return ReadPids(pids_); }
  pid_t Group() const {
    std::vector<pid_t> group = ReadPids(pids_ + ".group");
    return group.empty() ? 0 : group.front();
  }

 private:
  std::string pids_;
};

void WriteTexts(const Scratch& dir) {
  for (const auto& [name, original] : ThreeTexts()) dir.Write(name, original);
}

void ExpectTextsAsTheyWere(const Scratch& dir, const std::string& context) {
  for (const auto& [name, original] : ThreeTexts()) {
    EXPECT_EQ(dir.Read(name), original) << context << ": " << name;
  }
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"HUFFMAN.EXE", "a.92t", "b.92t", "c.92t"}))
      << context;
}

struct InterruptCase {
  const char* name;
  int number;
  bool stubborn;  // the compressor's grandchild ignores the signal: killed after the grace
};

void PrintTo(const InterruptCase& c, std::ostream* os) { *os << c.name; }

class InterruptWhileCompressing : public ::testing::TestWithParam<InterruptCase> {};

TEST_P(InterruptWhileCompressing, StopsTheCompressorAndLeavesEveryTextAsItWas) {
  const InterruptCase& c = GetParam();
  Scratch dir;
  WriteTexts(dir);
  SlowCompressor compressor(dir, c.stubborn);
  testing_support::Started quorvel = dir.Start(testing_support::ProgramPath("quorvel"),
                                               {"a", "b", "c", "/b"}, compressor.Options());
  ASSERT_TRUE(compressor.AwaitStart());
  // The compressor and its grandchild started before this moment.
  const auto started = std::chrono::steady_clock::now();
  kill(quorvel.pid, c.number);
  RunOutput r = dir.Wait(quorvel);
  const std::string signal = platform::InterruptName(c.number);
  EXPECT_EQ(r.exit_code, 128 + c.number) << r.out;
  EXPECT_TRUE(Has(r.out,
                  " ERROR : a.92t : the compressor failed (./HUFFMAN.EXE was stopped: the "
                  "run was interrupted (" +
                      signal + ")) ; file left as it was"))
      << r.out;
  EXPECT_TRUE(Has(r.out, " ERROR : interrupted by " + signal +
                             " ; the files not yet begun were left as they were \n"))
      << r.out;
  EXPECT_FALSE(Has(r.out, "Reading b.92t")) << r.out;
  // quorvel has reaped the whole group before it ended.
  ASSERT_NE(compressor.Group(), 0);
  EXPECT_NE(kill(-compressor.Group(), 0), 0) << "a process of the compressor's group is left";
  for (pid_t pid : compressor.Pids()) EXPECT_FALSE(Running(pid)) << pid;
  ExpectTextsAsTheyWere(dir, "at once");
  // Past the moment the compressor and its grandchild would have written.
  std::this_thread::sleep_until(started +
                                std::chrono::duration<double>(SlowCompressor::kSeconds + 0.5));
  ExpectTextsAsTheyWere(dir, "later");
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptWhileCompressing,
                         ::testing::Values(InterruptCase{"Term", SIGTERM, false},
                                           InterruptCase{"Int", SIGINT, false},
                                           InterruptCase{"Hup", SIGHUP, false},
                                           InterruptCase{"TermIgnored", SIGTERM, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The compressor of the first text leaves a process behind that writes into the folder a moment
// later, while quorvel goes on with the next texts: it is ended when the compressor ends.
TEST(LeftBehind, WhatTheCompressorLeavesRunningIsEndedWithIt) {
  Scratch dir;
  WriteTexts(dir);
  const std::string pids = dir.dir() + ".pids";
  dir.WriteScript("HUFFMAN.EXE",
                  "if [ ! -e \"$STUB_PIDS.first\" ]; then\n"
                  "  : > \"$STUB_PIDS.first\"\n"
                  "  sh -c 'sleep 0.5; echo late > late.out' &\n"
                  "  echo $! >> \"$STUB_PIDS\"\n"
                  "else\n"
                  "  sleep 1\n"
                  "fi\n"
                  "cp \"$1\" \"$2\"");
  RunOptions options;
  options.env["STUB_PIDS"] = pids;
  RunOutput r = dir.Run(testing_support::ProgramPath("quorvel"), {"a", "b", "c", "/b"}, options);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  std::vector<pid_t> left = ReadPids(pids);
  unlink(pids.c_str());
  unlink((pids + ".first").c_str());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_FALSE(Running(left[0]));
  if (Running(left[0])) kill(left[0], SIGKILL);
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"HUFFMAN.EXE", "a.92t", "b.92t", "c.92t"}));
}

TEST(Killed, NothingOfTheCompressorOutlivesQuorvel) {
  Scratch dir;
  WriteTexts(dir);
  SlowCompressor compressor(dir, /*stubborn=*/true);
  testing_support::Started quorvel = dir.Start(testing_support::ProgramPath("quorvel"),
                                               {"a", "b", "c", "/b"}, compressor.Options());
  ASSERT_TRUE(compressor.AwaitStart());
  // The compressor and its grandchild started before this moment.
  const auto started = std::chrono::steady_clock::now();
  kill(quorvel.pid, SIGKILL);
  EXPECT_EQ(dir.Wait(quorvel).exit_code, -1);
  // The guardian kills the group as soon as quorvel is gone.
  bool gone = false;
  for (int i = 0; i < 200 && !gone; ++i) {
    gone = true;
    for (pid_t pid : compressor.Pids()) gone = gone && !Running(pid);
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone) << "the compressor or its grandchild is still running";
  std::this_thread::sleep_until(started +
                                std::chrono::duration<double>(SlowCompressor::kSeconds + 0.5));
  for (const auto& [name, original] : ThreeTexts()) EXPECT_EQ(dir.Read(name), original) << name;
  // A kill leaves the extraction behind (the next run removes it), but nothing else.
  EXPECT_EQ(dir.List(),
            (std::vector<std::string>{"HUFFMAN.EXE", "IQFEZUSK.CPZ", "a.92t", "b.92t", "c.92t"}));
}

// One guardian serves every run of the compressor. The first run kills it (as anyone may): the
// next run has a new one, which still ends the third text's compressor and what it started when
// quorvel is killed.
TEST(Killed, AGuardianThatWasLostIsReplacedForTheNextRun) {
  Scratch dir;
  WriteTexts(dir);
  const std::string pids = dir.dir() + ".pids";
  dir.WriteScript("HUFFMAN.EXE",
                  "runs=$(cat \"$STUB_PIDS.runs\" 2>/dev/null)\n"
                  "echo \"x$runs\" > \"$STUB_PIDS.runs\"\n"
                  "case \"$runs\" in\n"
                  "  '') for c in $(cat /proc/$PPID/task/$PPID/children); do\n"
                  "       [ \"$c\" = $$ ] || kill -9 \"$c\"\n"
                  "     done ;;\n"
                  "  x) ;;\n"
                  "  *) sh -c 'trap \"\" INT TERM HUP; sleep 3; echo late > late.out' &\n"
                  "     echo $! $$ >> \"$STUB_PIDS\"\n"
                  "     sleep 3 ;;\n"
                  "esac\n"
                  "cp \"$1\" \"$2\"");
  unlink(pids.c_str());
  RunOptions options;
  options.env["STUB_PIDS"] = pids;
  testing_support::Started quorvel =
      dir.Start(testing_support::ProgramPath("quorvel"), {"a", "b", "c", "/b"}, options);
  std::vector<pid_t> started;
  for (int i = 0; i < 500 && started.size() < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    started = ReadPids(pids);
  }
  ASSERT_EQ(started.size(), 2u) << "the third compressor never started";
  kill(quorvel.pid, SIGKILL);
  EXPECT_EQ(dir.Wait(quorvel).exit_code, -1);
  bool gone = false;
  for (int i = 0; i < 200 && !gone; ++i) {
    gone = !Running(started[0]) && !Running(started[1]);
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone) << "the third compressor or its grandchild is still running";
  for (pid_t pid : started) {
    if (Running(pid)) kill(pid, SIGKILL);
  }
  unlink(pids.c_str());
  unlink((pids + ".runs").c_str());
  // Killed before its batch was put in place: every text as it was.
  for (const auto& [name, original] : ThreeTexts()) EXPECT_EQ(dir.Read(name), original) << name;
}

// SIGTERM just before each file operation of a run, in turn, while quorvel is not running the
// compressor: the current file's steps end (converted, or refused before the compressor runs)
// and no further file is begun.
TEST(InterruptBetweenSteps, TheCurrentFileEndsCleanlyAndNoOtherIsBegun) {
  const std::string killable = testing_support::ProgramPath("quorvel_killable");
  const std::vector<std::string> args = {"a", "b", "c", "/b"};
  int operations = 0;
  {
    Scratch dir;
    testing_support::UseRealCompressor(dir);
    WriteTexts(dir);
    RunOptions count;
    count.env["QUORVEL_COUNT_OPS"] = "1";
    RunOutput r = dir.Run(killable, args, count);
    ASSERT_EQ(r.exit_code, 0) << r.out;
    operations = std::stoi(r.err);
  }
  int finished_after_signal = 0;
  int refused_after_signal = 0;
  for (int k = 1; k <= operations; ++k) {
    Scratch dir;
    testing_support::UseRealCompressor(dir);
    WriteTexts(dir);
    RunOptions signal;
    signal.env["QUORVEL_SIGNAL_AT"] = std::to_string(k);
    RunOutput r = dir.Run(killable, args, signal);
    const std::string context = "SIGTERM before operation " + std::to_string(k);
    EXPECT_EQ(r.exit_code, 128 + SIGTERM) << context << "\n" << r.out;
    EXPECT_TRUE(Has(r.out,
                    " ERROR : interrupted by SIGTERM ; the files not yet begun were left "
                    "as they were \n"))
        << context << "\n"
        << r.out;
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"HUFFMAN.EXE", "a.92t", "b.92t", "c.92t"}))
        << context;
    // The converted texts come first; after them at most one text was begun, and refused.
    std::size_t converted = 0;
    while (converted < ThreeTexts().size() &&
           testing_support::IsCompressedFormOf(dir.Read(ThreeTexts()[converted].first),
                                               ThreeTexts()[converted].second)) {
      ++converted;
    }
    for (std::size_t i = converted; i < ThreeTexts().size(); ++i) {
      const auto& [name, original] = ThreeTexts()[i];
      EXPECT_EQ(dir.Read(name), original) << context << ": " << name;
      bool begun = Has(r.out, "Reading " + name);
      if (i > converted) {
        EXPECT_FALSE(begun) << context << ": " << name << "\n" << r.out;
      }
      if (i == converted && begun) {
        ++refused_after_signal;
        EXPECT_TRUE(Has(r.out, " ERROR : " + name + " : the compressor failed")) << context;
      }
    }
    if (converted > 0 && converted < ThreeTexts().size() &&
        !Has(r.out, "Reading " + ThreeTexts()[converted].first)) {
      ++finished_after_signal;
    }
  }
  // Both endings were met: a file that went on to be converted, and one refused.
  EXPECT_GT(finished_after_signal, 0);
  EXPECT_GT(refused_after_signal, 0);
}

// unquorvel, in-process, with an interrupt that arrives while the first file is restored (or
// shown): that file ends, the others are not begun, and the line goes where messages go.
TEST(InterruptedRestore, StopsAfterTheCurrentFile) {
  struct FakeInterrupts final : platform::Interrupts {
    int Pending() const override { return number; }
    int number = 0;
  };
  // Raises the interrupt when the first file's name is written.
  struct Console final : platform::Console {
    explicit Console(FakeInterrupts& i) : interrupts(i) {}
    void Out(std::string_view text) override { Take(text, &out); }
    void Err(std::string_view text) override { Take(text, &err); }
    void Take(std::string_view text, std::string* to) {
      *to += text;
      if (Has(std::string(text), "a.92t")) interrupts.number = SIGHUP;
    }
    FakeInterrupts& interrupts;
    std::string out;
    std::string err;
  };
  for (bool show : {false, true}) {
    Scratch dir;
    testing_support::UseRealCompressor(dir);
    WriteTexts(dir);
    ASSERT_EQ(dir.Run(testing_support::ProgramPath("quorvel"), {"a", "b", "c", "/b"}).exit_code, 0);
    std::map<std::string, Bytes> compressed;
    for (const auto& [name, original] : ThreeTexts()) compressed[name] = dir.Read(name);
    // Shown files name no file on the console; a missing first name does.
    if (show) unlink(dir.Path("a.92t").c_str());
    char cwd[4096];
    ASSERT_EQ(getcwd(cwd, sizeof cwd), cwd);
    ASSERT_EQ(chdir(dir.dir().c_str()), 0);
    FakeInterrupts interrupts;
    Console console(interrupts);
    std::vector<const char*> args = {"unquorvel", "a", "b", "c", "/b"};
    if (show) args.push_back("/c");
    int code = cli::RunRestoreDriver(
        args, {platform::SystemFileSystem(), platform::SystemCommandRunner(), console}, interrupts);
    ASSERT_EQ(chdir(cwd), 0);
    const std::string context = show ? "/c" : "restore";
    EXPECT_EQ(code, 128 + SIGHUP) << context;
    const std::string line =
        " ERROR : interrupted by SIGHUP ; the files not yet begun were left as they were \n";
    EXPECT_TRUE(Has(show ? console.err : console.out, line)) << context << console.out;
    EXPECT_FALSE(Has(console.out + console.err, "b.92t")) << context;
    if (show) {
      EXPECT_EQ(console.out, "") << "a text was shown after the interrupt";
    } else {
      EXPECT_EQ(dir.Read("a.92t"), ThreeTexts()[0].second) << "the current file was not restored";
    }
    EXPECT_EQ(dir.Read("b.92t"), compressed["b.92t"]) << context;
    EXPECT_EQ(dir.Read("c.92t"), compressed["c.92t"]) << context;
  }
}

// Under `ulimit -f`, with SIGXFSZ at its default: a write past the limit, quorvel's own or the
// compressor's, is an ordinary failure, and the next text is processed.
TEST(FileSizeLimit, AWritePastItIsAFailureLikeAnyOther) {
  Scratch dir;
  testing_support::UseRealCompressor(dir);
  // Bytes that do not compress: the compressor's output is larger than its input.
  std::mt19937 random(7);
  std::string noise;
  while (noise.size() < 2000) {
    char c = static_cast<char>(std::uniform_int_distribution<int>(1, 255)(random));
    if (c != '\n' && c != '\r') noise.push_back(c);
  }
  const std::vector<std::pair<std::string, Bytes>> texts = {
      {"a.92t", MakeTextFile("a", "fits")},
      {"b.92t", MakeTextFile("b", std::string(4000, 'b'))},  // its work file does not fit
      {"c.92t", MakeTextFile("c", noise)},                   // the compressor's output does not
      {"d.92t", MakeTextFile("d", "fits too")}};
  const std::size_t extraction = testing_support::VariableData(texts[2].second).size();
  const std::size_t output =
      huffman::Compress(testing_support::VariableData(texts[2].second)).size();
  ASSERT_LT(extraction, output);
  for (const auto& [name, original] : texts) dir.Write(name, original);
  RunOptions limited;
  limited.file_size_limit = extraction;
  RunOutput r = dir.Run(testing_support::ProgramPath("quorvel"), {"*.92t"}, limited);
  EXPECT_EQ(r.exit_code, 1) << r.out;
  EXPECT_TRUE(Has(r.out, " ERROR : b.92t : can't write the work file (")) << r.out;
  EXPECT_TRUE(Has(r.err, "huffman: cannot write NJKQIAOR.huf: ")) << r.err;
  EXPECT_TRUE(Has(r.out,
                  " ERROR : c.92t : the compressor failed (./HUFFMAN.EXE ended with "
                  "status 1) ; file left as it was"))
      << r.out;
  EXPECT_EQ(dir.Read("b.92t"), texts[1].second);
  EXPECT_EQ(dir.Read("c.92t"), texts[2].second);
  for (std::size_t i : {0, 3}) {
    const auto& [name, original] = texts[i];
    EXPECT_TRUE(testing_support::IsCompressedFormOf(dir.Read(name), original)) << name;
    testing_support::ExpectAcceptedByLibrary(dir.Path(name));
  }
  EXPECT_EQ(dir.List(), (std::vector<std::string>{"HUFFMAN.EXE", "a.92t", "a.bak", "b.92t", "c.92t",
                                                  "d.92t", "d.bak"}));
}

}  // namespace
