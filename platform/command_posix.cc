// Runs a command line without a shell: the program is looked for as the DOS command interpreter
// looks for it (the current directory, then each directory of PATH; in each, NAME.com, NAME.exe
// and NAME in any letter case), started with the remaining words as its arguments, and waited
// for.
//
// The program runs in a process group apart from ours, the same for every run, with a guardian:
// a fork of ours that holds the reading end of a pipe whose writing end only we hold. When we
// end in any way, a SIGKILL included, the pipe's end reaches the guardian, which kills the whole
// group, so nothing that the compressor started outlives us. On an interrupt we pass the signal
// on to the group, and after a grace period kill it. Whenever the program has ended, what is
// left of its group is killed and reaped (on Linux we are the subreaper of what it started)
// before the converter looks at the folder, so that nothing of it writes there afterwards. One
// guardian serves the whole run: starting one for each run of the program cost as much as the
// rest of what the converter does around it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#ifdef __linux__
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/command.h"
#include "platform/files.h"
#include "platform/interrupt.h"
#include "platform/interrupt_wait.h"
#include "platform/names.h"

namespace platform {
namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The directories searched, in order: the current one, then PATH's.
std::vector<std::string> SearchDirectories() {
  std::vector<std::string> dirs = {"."};
  const char* path = std::getenv("PATH");
  if (path == nullptr) return dirs;
  std::string_view rest = path;
  while (true) {
    std::string_view::size_type colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    dirs.emplace_back(dir.empty() ? "." : std::string(dir));
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return dirs;
}

// Finds the program for `name`; empty when there is none. In each directory, one listing
// serves every candidate name, and an exact spelling wins over other spellings.
std::string FindProgram(FileSystem& fs, const std::string& name) {
  const std::string dir_part(FolderOf(name));
  const std::string leaf(LastComponent(name));
  std::vector<std::string> candidates;
  if (leaf.find('.') == std::string::npos) {
    candidates = {leaf + ".com", leaf + ".exe", leaf};
  } else {
    candidates = {leaf};
  }
  std::vector<std::string> dirs =
      dir_part.empty() ? SearchDirectories() : std::vector<std::string>{dir_part};
  for (const std::string& typed_dir : dirs) {
    std::string dir;
    std::string err;
    if (typed_dir == ".") {
      dir = "";
    } else if (fs.Resolve(typed_dir, &dir, &err) != Status::kOk) {
      continue;
    }
    std::vector<std::string> paths;
    if (fs.ListSpellings(dir, candidates, &paths, &err) != Status::kOk) continue;
    std::sort(paths.begin(), paths.end());
    for (const std::string& candidate : candidates) {
      for (bool exact : {true, false}) {
        for (const std::string& path : paths) {
          const std::string_view found = LastComponent(path);
          bool same = exact ? found == candidate : EqualIgnoringCase(found, candidate);
          if (same && IsExecutableFile(path)) {
            return path.find('/') == std::string::npos ? "./" + path : path;
          }
        }
      }
    }
  }
  return "";
}

// How long a compressor may take to end after the interrupt was passed on to it.
constexpr int kGraceMilliseconds = 1000;

extern "C" void WakeOnChildEnd(int) {}

// The signals that must end a wait, blocked while a run is prepared and waited for, so that
// none arrives unseen between a look at the state and the wait.
class BlockedSignals {
 public:
  BlockedSignals() {
    sigemptyset(&watched_);
    sigaddset(&watched_, SIGCHLD);
    AddInterruptSignals(&watched_);
    sigprocmask(SIG_BLOCK, &watched_, &before_);
    waiting_ = before_;
    for (int number = 1; number < NSIG; ++number) {
      if (sigismember(&watched_, number) == 1) sigdelset(&waiting_, number);
    }
  }
  ~BlockedSignals() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
  BlockedSignals(const BlockedSignals&) = delete;
  BlockedSignals& operator=(const BlockedSignals&) = delete;

  /// The mask the program started with, for the child.
  const sigset_t& before() const { return before_; }
  /// Waits until a signal arrives, or `timeout` (none: no limit) has passed.
  void Wait(const timespec* timeout) const { ppoll(nullptr, 0, timeout, &waiting_); }

 private:
  sigset_t watched_;
  sigset_t before_;
  sigset_t waiting_;
};

// The process group every run of the program joins, kept for the whole of ours, and its
// guardian. The group belongs to a process that has ended at once and that nobody reaps, a
// child of the guardian's: its number stays reserved, and the group stays one that others may
// join, for as long as the guardian lives; the guardian is in no group that it kills.
class ProcessGroup {
 public:
  ProcessGroup() = default;
  ProcessGroup(const ProcessGroup&) = delete;
  ProcessGroup& operator=(const ProcessGroup&) = delete;
  /// At our end, the guardian ends the group and itself before we do.
  ~ProcessGroup() {
    if (guardian_ <= 0) return;
    close(lifeline_);
    while (waitpid(guardian_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }

  /// The group, its guardian started on the first call and again whenever it was lost.
  static ProcessGroup* Get(std::string* err) {
    static ProcessGroup group;
    if (group.guardian_ > 0 && group.GuardianLost()) group.Forget();
    if (group.guardian_ <= 0 && !group.Start(err)) return nullptr;
    return &group;
  }

  pid_t id() const { return id_; }
  void Signal(int number) const { kill(-id_, number); }

  /// Kills what is left in the group and reaps it; the group stays for the next run.
  void Clear() const {
    Signal(SIGKILL);
    while (waitpid(-id_, nullptr, 0) > 0 || errno == EINTR) {
    }
  }

 private:
  bool Start(std::string* err) {
#ifdef __linux__
    prctl(PR_SET_CHILD_SUBREAPER, 1);
#endif
    int lifeline[2];
    int ready[2];
    if (pipe2(lifeline, O_CLOEXEC) != 0) {
      *err = std::string("pipe: ") + std::strerror(errno);
      return false;
    }
    if (pipe2(ready, O_CLOEXEC) != 0) {
      *err = std::string("pipe: ") + std::strerror(errno);
      close(lifeline[0]);
      close(lifeline[1]);
      return false;
    }
    pid_t guardian = StartGuardian(lifeline, ready);
    const int started = errno;
    close(lifeline[0]);
    close(ready[1]);
    pid_t group = 0;
    if (guardian > 0) {
      setpgid(guardian, guardian);  // the guardian does so too; whichever comes first
      while (read(ready[0], &group, sizeof group) < 0 && errno == EINTR) {
      }
    }
    close(ready[0]);
    if (group <= 0) {
      *err = std::string("starting the guardian: ") +
             (guardian > 0 ? "it could not make the group" : std::strerror(started));
      close(lifeline[1]);
      if (guardian > 0) {
        kill(guardian, SIGKILL);
        waitpid(guardian, nullptr, 0);
      }
      return false;
    }
    guardian_ = guardian;
    id_ = group;
    lifeline_ = lifeline[1];
    return true;
  }

  // True when the guardian has ended (someone killed it): the group is unguarded.
  bool GuardianLost() const {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(guardian_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
           info.si_pid != 0;
  }

  // The group was cleared at the end of the last run, which also reaped its founder once the
  // guardian was gone: its number may belong to another group by now, and is not used again.
  void Forget() {
    close(lifeline_);
    waitpid(guardian_, nullptr, 0);
    guardian_ = 0;
  }

  // The guardian's work, in the system calls it makes: a group of its own, away from the
  // terminal's signals; a child that founds the group and ends; the group's number handed
  // over; then a wait for the end of the lifeline, which comes when we end in any way, and the
  // group killed and its founder reaped, which ends the group.
#ifdef __linux__
  // The guardian shares our memory instead of copying it, as a fork would. It runs on a stack
  // of its own and makes nothing but system calls, so that it writes no byte of ours but the
  // error numbers of calls that fail while we wait for it to hand the group over.
  static int Guard(void* fds_in) {
    int fds[4];
    for (int i = 0; i < 4; ++i) fds[i] = static_cast<const int*>(fds_in)[i];
    syscall(SYS_close, static_cast<long>(fds[1]));
    syscall(SYS_close, static_cast<long>(fds[2]));
    syscall(SYS_setpgid, 0L, 0L);
    pid_t group =
        static_cast<pid_t>(syscall(SYS_clone, static_cast<long>(SIGCHLD), 0L, 0L, 0L, 0L));
    if (group == 0) {
      syscall(SYS_setpgid, 0L, 0L);
      syscall(SYS_exit, 0L);
    }
    siginfo_t info;
    if (group < 0 || syscall(SYS_waitid, static_cast<long>(P_PID), static_cast<long>(group), &info,
                             static_cast<long>(WEXITED | WNOWAIT), 0L) != 0) {
      group = 0;
    }
    syscall(SYS_write, static_cast<long>(fds[3]), &group, static_cast<long>(sizeof group));
    syscall(SYS_close, static_cast<long>(fds[3]));
    char byte;
    while (syscall(SYS_read, static_cast<long>(fds[0]), &byte, 1L) != 0) {
    }
    if (group > 0) {
      syscall(SYS_kill, static_cast<long>(-group), static_cast<long>(SIGKILL));
      syscall(SYS_wait4, static_cast<long>(group), 0L, 0L, 0L);
    }
    return 0;
  }

  static pid_t StartGuardian(int lifeline[2], int ready[2]) {
    // One guardian at a time, and it copies these before it hands the group over.
    alignas(16) static char stack[16384];
    static int fds[4];
    fds[0] = lifeline[0];
    fds[1] = lifeline[1];
    fds[2] = ready[0];
    fds[3] = ready[1];
    return clone(Guard, stack + sizeof stack, CLONE_VM | SIGCHLD, fds);
  }
#else
  static pid_t StartGuardian(int lifeline[2], int ready[2]) {
    pid_t guardian = fork();
    if (guardian != 0) return guardian;
    close(lifeline[1]);
    close(ready[0]);
    setpgid(0, 0);
    pid_t group = fork();
    if (group == 0) {
      setpgid(0, 0);
      _exit(0);
    }
    siginfo_t info;
    if (group < 0 || waitid(P_PID, static_cast<id_t>(group), &info, WEXITED | WNOWAIT) != 0) {
      group = 0;
    }
    while (write(ready[1], &group, sizeof group) < 0 && errno == EINTR) {
    }
    close(ready[1]);
    char byte;
    while (read(lifeline[0], &byte, 1) != 0) {
    }
    if (group > 0) {
      kill(-group, SIGKILL);
      waitpid(group, nullptr, 0);
    }
    _exit(0);
  }
#endif

  pid_t guardian_ = 0;
  pid_t id_ = 0;
  int lifeline_ = -1;
};

timespec Now() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now;
}

long MillisecondsSince(const timespec& start) {
  timespec now = Now();
  return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}

RunResult Interrupted(const std::string& program, int number) {
  RunResult result;
  result.kind = RunResult::Kind::kSignaled;
  result.code = number;
  result.err = program + " was stopped: the run was interrupted (" + InterruptName(number) + ")";
  return result;
}

RunResult FromWaitStatus(const std::string& program, int status) {
  RunResult result;
  if (WIFEXITED(status)) {
    result.kind = RunResult::Kind::kExited;
    result.code = WEXITSTATUS(status);
    if (result.code == 127) {
      // posix_spawn reports a failed exec this way: the child could not run the program.
      result.err = program + " could not be run, or ended with status 127";
    } else if (result.code != 0) {
      result.err = program + " ended with status " + std::to_string(result.code);
    }
  } else {
    result.kind = RunResult::Kind::kSignaled;
    result.code = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.err = program + " was ended by signal " + std::to_string(result.code);
  }
  return result;
}

// Starts `program` with `words` as its arguments in a group of its own and waits until it has
// ended, passing an interrupt on to it.
RunResult RunInOwnGroup(const std::string& program, std::vector<std::string>& words) {
  RunResult result;
  BlockedSignals blocked;
  struct sigaction wake {};
  wake.sa_handler = WakeOnChildEnd;
  sigemptyset(&wake.sa_mask);
  wake.sa_flags = SA_RESTART | SA_NOCLDSTOP;
  sigaction(SIGCHLD, &wake, nullptr);
  Interrupts& interrupts = SystemInterrupts();
  if (interrupts.Pending() != 0) return Interrupted(program, interrupts.Pending());

  ProcessGroup* found = ProcessGroup::Get(&result.err);
  if (found == nullptr) {
    result.kind = RunResult::Kind::kCannotStart;
    result.err = "run(" + program + "): " + result.err;
    return result;
  }
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
  const ProcessGroup& group = *found;
  posix_spawnattr_setpgroup(&attributes, group.id());
  posix_spawnattr_setsigmask(&attributes, &blocked.before());
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) {
    result.kind = RunResult::Kind::kCannotStart;
    result.err = "run(" + program + "): " + std::strerror(rc);
    return result;
  }

  int interrupt = 0;
  timespec interrupted_at{};
  bool killed = false;
  int status = 0;
  while (true) {
    pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid) break;
    if (ended < 0 && errno != EINTR) {
      result.kind = RunResult::Kind::kCannotStart;
      result.err = "wait(" + program + "): " + std::strerror(errno);
      return result;
    }
    if (interrupt == 0 && interrupts.Pending() != 0) {
      interrupt = interrupts.Pending();
      interrupted_at = Now();
      group.Signal(interrupt);
    }
    if (interrupt == 0 || killed) {
      blocked.Wait(nullptr);
      continue;
    }
    long left = kGraceMilliseconds - MillisecondsSince(interrupted_at);
    if (left <= 0) {
      group.Signal(SIGKILL);
      killed = true;
      continue;
    }
    timespec timeout = {left / 1000, (left % 1000) * 1000000};
    blocked.Wait(&timeout);
  }
  group.Clear();
  // An interrupt that came by the time the program ended fails the file all the same.
  if (interrupt == 0) interrupt = interrupts.Pending();
  if (interrupt != 0) return Interrupted(program, interrupt);
  return FromWaitStatus(program, status);
}

class PosixCommandRunner final : public CommandRunner {
 public:
  explicit PosixCommandRunner(FileSystem& files) : files_(files) {}

  RunResult Run(std::string_view command_line) override {
    RunResult result;
    std::vector<std::string> words = SplitAtBlanks(command_line);
    if (words.empty()) {
      result.kind = RunResult::Kind::kNotFound;
      result.err = "run: empty command line";
      return result;
    }
    // Every file of a run names the same program: the one found for the first stands while it
    // is still there, so that the directories are not listed again for each file.
    if (words.front() != cached_name_ || !IsExecutableFile(cached_program_)) {
      cached_name_ = words.front();
      cached_program_ = FindProgram(files_, words.front());
    }
    std::string program = cached_program_;
    if (program.empty()) {
      result.kind = RunResult::Kind::kNotFound;
      result.err = "run(" + words.front() + "): no such program in the current directory or PATH";
      return result;
    }
    return RunInOwnGroup(program, words);
  }

 private:
  FileSystem& files_;
  std::string cached_name_;
  std::string cached_program_;
};

}  // namespace

CommandRunner& SystemCommandRunner() {
  static PosixCommandRunner runner(SystemFileSystem());
  return runner;
}

std::unique_ptr<CommandRunner> NewSystemCommandRunner(FileSystem& files) {
  return std::make_unique<PosixCommandRunner>(files);
}

}  // namespace platform
