// Windows console output. A console shows UTF-16, so text for a console window goes through
// WriteConsoleW; a file or a pipe gets the UTF-8 bytes. Line feeds become the system's line
// end "\r\n" either way.
#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/console.h"
#include "platform/win32_util.h"

namespace platform {
namespace {

void WriteAll(DWORD which, std::string_view text) {
  HANDLE h = GetStdHandle(which);
  if (h == nullptr || h == INVALID_HANDLE_VALUE || text.empty()) return;
  DWORD mode = 0;
  if (GetConsoleMode(h, &mode)) {
    std::wstring wide;
    if (!win32::ToWide(text, &wide)) {
      // Not UTF-8 (a name from elsewhere): shown as best the console can, never dropped.
      int n =
          MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
      wide.resize(static_cast<std::size_t>(n > 0 ? n : 0));
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    }
    std::wstring_view rest = wide;
    while (!rest.empty()) {
      // Old consoles take only so much in one call; a pair of surrogates stays together.
      std::size_t chunk = std::min<std::size_t>(rest.size(), 8192);
      if (chunk < rest.size() && IS_HIGH_SURROGATE(rest[chunk - 1])) --chunk;
      DWORD written = 0;
      if (!WriteConsoleW(h, rest.data(), static_cast<DWORD>(chunk), &written, nullptr) ||
          written == 0) {
        return;  // a console that went away is no reason to stop converting
      }
      rest.remove_prefix(written);
    }
    return;
  }
  while (!text.empty()) {
    DWORD written = 0;
    if (!WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written == 0) {
      return;
    }
    text.remove_prefix(written);
  }
}

// Each line feed becomes "\r\n", the system's line end, unless a carriage return already
// leads it (the run-time error for arguments is written with its own "\r\n").
std::string WithSystemLineEnds(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out.push_back('\r');
    out.push_back(text[i]);
  }
  return out;
}

class Win32Console final : public Console {
 public:
  void Out(std::string_view text) override {
    WriteAll(STD_OUTPUT_HANDLE, WithSystemLineEnds(text));
  }
  void Err(std::string_view text) override { WriteAll(STD_ERROR_HANDLE, WithSystemLineEnds(text)); }
};

}  // namespace

Console& SystemConsole() {
  static Win32Console console;
  return console;
}

void KeepRunningWithoutConsole() {
  // A write to a closed pipe fails on Windows without ending the program. What would stop an
  // unattended run is a system error box, such as the one for a drive without a disk that a
  // pattern like A:*.92T can raise: the failure goes to the program instead.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

}  // namespace platform
