// Runs a command line without a shell: the program is looked for as the DOS command interpreter
// looks for it (the current directory, then each directory of PATH; in each, NAME.com, NAME.exe
// and NAME in any letter case), started with the remaining words as its arguments, and waited
// for.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/command.h"
#include "platform/files.h"
#include "platform/names.h"

extern char** environ;

namespace platform {
namespace {

std::vector<std::string> SplitAtBlanks(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  for (char c : line) {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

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
std::string FindProgram(const std::string& name) {
  std::string::size_type slash = name.find_last_of("/\\");
  std::string dir_part = slash == std::string::npos ? "" : name.substr(0, slash);
  std::string leaf = slash == std::string::npos ? name : name.substr(slash + 1);
  std::vector<std::string> candidates;
  if (leaf.find('.') == std::string::npos) {
    candidates = {leaf + ".com", leaf + ".exe", leaf};
  } else {
    candidates = {leaf};
  }
  std::vector<std::string> dirs =
      slash == std::string::npos ? SearchDirectories() : std::vector<std::string>{dir_part};
  FileSystem& fs = SystemFileSystem();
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
          std::string found = path.substr(path.find_last_of('/') + 1);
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

class PosixCommandRunner final : public CommandRunner {
 public:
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
      cached_program_ = FindProgram(words.front());
    }
    std::string program = cached_program_;
    if (program.empty()) {
      result.kind = RunResult::Kind::kNotFound;
      result.err = "run(" + words.front() + "): no such program in the current directory or PATH";
      return result;
    }
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
      result.kind = RunResult::Kind::kCannotStart;
      result.err = "run(" + program + "): " + std::strerror(rc);
      return result;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) {
        result.kind = RunResult::Kind::kCannotStart;
        result.err = "wait(" + program + "): " + std::strerror(errno);
        return result;
      }
    }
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

 private:
  std::string cached_name_;
  std::string cached_program_;
};

}  // namespace

CommandRunner& SystemCommandRunner() {
  static PosixCommandRunner runner;
  return runner;
}

}  // namespace platform
