// Helpers shared by the Windows implementation of the platform layer. The program holds every
// name and message as UTF-8; the system's wide (UTF-16) calls are used throughout, so a name
// keeps every character whatever the machine's ANSI code page.
#ifndef QUORVEL_PLATFORM_WIN32_UTIL_H_
#define QUORVEL_PLATFORM_WIN32_UTIL_H_

#include <windows.h>

#include <string>
#include <string_view>

namespace platform::win32 {

/// `text` as UTF-16. False (and *wide empty) when it is not valid UTF-8: such a name cannot
/// exist on this system.
bool ToWide(std::string_view text, std::wstring* wide);

/// `wide` as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string ToUtf8(std::wstring_view wide);

/// The system's text for an error code, without its line end, and the code in brackets.
std::string ErrorText(DWORD error);

}  // namespace platform::win32

#endif  // QUORVEL_PLATFORM_WIN32_UTIL_H_
