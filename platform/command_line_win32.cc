#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "platform/command_line.h"
#include "platform/win32_util.h"

namespace platform {
namespace {

std::wstring ModulePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return L"";
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);  // cut short: the path is longer than the buffer
  }
}

// What follows the program's name, which ends at the first blank or tab outside double quotes.
std::wstring_view AfterProgramName(std::wstring_view line) {
  bool quoted = false;
  std::size_t i = 0;
  for (; i < line.size(); ++i) {
    wchar_t c = line[i];
    if (c == L'"') {
      quoted = !quoted;
    } else if (!quoted && (c == L' ' || c == L'\t')) {
      break;
    }
  }
  return line.substr(i);
}

}  // namespace

RawCommandLine ProgramCommandLine() {
  RawCommandLine line;
  line.available = true;
  line.program_path = win32::ToUtf8(ModulePath());
  const wchar_t* command_line = GetCommandLineW();
  line.tail = win32::ToUtf8(AfterProgramName(command_line != nullptr ? command_line : L""));
  return line;
}

std::vector<std::string> SystemArguments(int, const char* const*) {
  std::vector<std::string> args;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return args;
  for (int i = 0; i < count; ++i) args.push_back(win32::ToUtf8(wide[i]));
  LocalFree(wide);
  return args;
}

}  // namespace platform
