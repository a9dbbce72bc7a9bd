// Runs a command line through the command interpreter, as DOS programs do: the program that
// COMSPEC names, started with "/c" and the line. When COMSPEC is not set or names no program
// that starts, "command.com" is looked for in the current folder and then along PATH, and then
// "cmd.exe" the same way, since no Windows of this century has a command.com. The interpreter
// inherits the environment and the standard handles, and the caller waits for it.
//
// The interpreter runs in a job object of its own that ends every process in it when its last
// handle closes, ours included when we end in any way, so nothing the compressor started outlives
// us; and in a process group of its own, so that Ctrl-C at the console reaches only us (the
// interpreter would otherwise stop at its "Terminate batch job" question). On Ctrl-C or
// Ctrl-Break the job is ended; whenever the interpreter has ended, so is what is left in it.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/command.h"
#include "platform/interrupt.h"
#include "platform/interrupt_wait.h"
#include "platform/win32_util.h"

namespace platform {
namespace {

using win32::ErrorText;
using win32::ToUtf8;
using win32::ToWide;

std::wstring Environment(const wchar_t* name) {
  DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
  if (n == 0) return L"";
  std::wstring value(n, L'\0');
  n = GetEnvironmentVariableW(name, value.data(), n);
  value.resize(n);
  return value;
}

bool IsFile(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring FullPath(const std::wstring& path) {
  DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (n == 0) return path;
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
  full.resize(n);
  return full;
}

// `name` in the current folder, then in each folder of PATH in order; empty when none has it.
std::wstring FindAlongPath(const std::wstring& name) {
  if (IsFile(name)) return FullPath(name);
  std::wstring path = Environment(L"PATH");
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(L';', start);
    if (end == std::wstring::npos) end = path.size();
    std::wstring dir = path.substr(start, end - start);
    // A folder may be written in double quotes, to hold a ";".
    if (dir.size() >= 2 && dir.front() == L'"' && dir.back() == L'"') {
      dir = dir.substr(1, dir.size() - 2);
    }
    if (!dir.empty()) {
      if (dir.back() != L'\\' && dir.back() != L'/') dir.push_back(L'\\');
      if (IsFile(dir + name)) return FullPath(dir + name);
    }
    start = end + 1;
  }
  return L"";
}

// The interpreters to try, in order.
std::vector<std::wstring> Interpreters() {
  std::vector<std::wstring> found;
  std::wstring comspec = Environment(L"COMSPEC");
  if (!comspec.empty() && IsFile(comspec)) found.push_back(comspec);
  for (const wchar_t* name : {L"command.com", L"cmd.exe"}) {
    std::wstring path = FindAlongPath(name);
    if (!path.empty()) found.push_back(path);
  }
  return found;
}

// The standard handles go to the interpreter, which hands them on to the program it runs.
void MakeInheritable(HANDLE h) {
  if (h != nullptr && h != INVALID_HANDLE_VALUE) {
    SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
}

std::string StatusText(DWORD code) {
  if (code < 0x10000) return std::to_string(code);
  // An NTSTATUS such as 0xC0000005: the program crashed or was stopped.
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(code));
  return text;
}

// The exit code of what the job ends.
constexpr UINT kEndedByUs = 1;

// A job that kills its processes when its handle closes.
HANDLE KillOnCloseJob() {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    CloseHandle(job);
    return nullptr;
  }
  return job;
}

// Ends every process of `job` and waits (a little) until none is left, so that nothing of them
// writes into the folder afterwards.
void EndJob(HANDLE job) {
  TerminateJobObject(job, kEndedByUs);
  for (int i = 0; i < 200; ++i) {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
    if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting,
                                   sizeof accounting, nullptr) ||
        accounting.ActiveProcesses == 0) {
      break;
    }
    Sleep(5);
  }
  CloseHandle(job);
}

// Runs `interpreter` with `arguments` in a job of its own and waits for it, ending the job on an
// interrupt. False (with the reason added to `failures`) when it could not be started.
bool RunInJob(const std::wstring& interpreter, std::wstring& arguments, STARTUPINFOW& startup,
              const std::string& what, RunResult* result, std::string* failures) {
  auto fail = [&](DWORD error) {
    *failures += (failures->empty() ? "" : "; ") + ToUtf8(interpreter) + ": " + ErrorText(error);
    return false;
  };
  Interrupts& interrupts = SystemInterrupts();
  auto interrupted = [&] {
    result->kind = RunResult::Kind::kSignaled;
    result->code = interrupts.Pending();
    result->err =
        what + " was stopped: the run was interrupted (" + InterruptName(result->code) + ")";
    return true;
  };
  if (interrupts.Pending() != 0) return interrupted();
  HANDLE job = KillOnCloseJob();
  if (job == nullptr) return fail(GetLastError());
  PROCESS_INFORMATION process{};
  // Suspended until it is in the job, so that nothing it starts escapes the job.
  if (!CreateProcessW(interpreter.c_str(), arguments.data(), nullptr, nullptr, TRUE,
                      CREATE_SUSPENDED | CREATE_NEW_PROCESS_GROUP, nullptr, nullptr, &startup,
                      &process)) {
    DWORD error = GetLastError();
    CloseHandle(job);
    return fail(error);
  }
  if (!AssignProcessToJobObject(job, process.hProcess)) {
    DWORD error = GetLastError();
    TerminateProcess(process.hProcess, kEndedByUs);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    CloseHandle(job);
    return fail(error);
  }
  ResumeThread(process.hThread);
  CloseHandle(process.hThread);
  HANDLE waits[] = {process.hProcess, InterruptEvent()};
  DWORD woken = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
  if (woken == WAIT_OBJECT_0 + 1) {
    EndJob(job);
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hProcess);
    return interrupted();
  }
  DWORD code = 0;
  if (woken != WAIT_OBJECT_0 || !GetExitCodeProcess(process.hProcess, &code)) {
    DWORD error = GetLastError();
    EndJob(job);
    CloseHandle(process.hProcess);
    result->kind = RunResult::Kind::kCannotStart;
    result->err = "wait(" + what + "): " + ErrorText(error);
    return true;
  }
  EndJob(job);
  CloseHandle(process.hProcess);
  if (interrupts.Pending() != 0) return interrupted();
  result->kind = RunResult::Kind::kExited;
  result->code = static_cast<int>(code);
  if (code != 0) result->err = what + " ended with status " + StatusText(code);
  return true;
}

class Win32CommandRunner final : public CommandRunner {
 public:
  RunResult Run(std::string_view command_line) override {
    RunResult result;
    std::wstring line;
    if (!ToWide(command_line, &line)) {
      result.kind = RunResult::Kind::kCannotStart;
      result.err = "run: the command line is not valid UTF-8";
      return result;
    }
    std::vector<std::wstring> interpreters = Interpreters();
    if (interpreters.empty()) {
      result.kind = RunResult::Kind::kNotFound;
      result.err = "run(" + std::string(command_line) +
                   "): no command interpreter (COMSPEC names none, and there is no command.com or "
                   "cmd.exe in the current folder or on PATH)";
      return result;
    }
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    MakeInheritable(in);
    MakeInheritable(out);
    MakeInheritable(err);
    std::string failures;
    for (const std::wstring& interpreter : interpreters) {
      std::wstring arguments = L"\"" + interpreter + L"\" /c " + line;
      STARTUPINFOW startup{};
      startup.cb = sizeof startup;
      startup.dwFlags = STARTF_USESTDHANDLES;
      startup.hStdInput = in;
      startup.hStdOutput = out;
      startup.hStdError = err;
      const std::string what = ToUtf8(interpreter) + " /c " + std::string(command_line);
      if (RunInJob(interpreter, arguments, startup, what, &result, &failures)) return result;
    }
    result.kind = RunResult::Kind::kCannotStart;
    result.err = "run(" + std::string(command_line) +
                 "): no command interpreter could be "
                 "started (" +
                 failures + ")";
    return result;
  }
};

}  // namespace

CommandRunner& SystemCommandRunner() {
  static Win32CommandRunner runner;
  return runner;
}

std::unique_ptr<CommandRunner> NewSystemCommandRunner(FileSystem&) {
  return std::make_unique<Win32CommandRunner>();
}

}  // namespace platform
