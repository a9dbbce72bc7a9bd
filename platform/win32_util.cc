/*
 * Both conversions call the system twice, first without a buffer to learn the length and then to
 * fill a string of that size; ErrorText passes the system's message through ToUtf8.
 */
#include "platform/win32_util.h"

namespace platform::win32 {

bool ToWide(std::string_view text, std::wstring* wide) {
  wide->clear();
  // The system call rejects a length of 0, so empty text is answered here as a success.
  if (text.empty()) return true;
  int size = static_cast<int>(text.size());
  // The explicit length means no terminator is counted; the flag makes invalid UTF-8 return 0.
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (n <= 0) return false;
  wide->resize(static_cast<std::size_t>(n));
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide->data(), n);
  return true;
}

std::string ToUtf8(std::wstring_view wide) {
  if (wide.empty()) return "";
  int size = static_cast<int>(wide.size());
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return "";
  std::string text(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), n, nullptr, nullptr);
  return text;
}

std::string ErrorText(DWORD error) {
  wchar_t* buffer = nullptr;
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = n > 0 && buffer != nullptr ? std::wstring(buffer, n) : L"";
  // The system allocated this buffer, so it is freed once copied.
  if (buffer != nullptr) LocalFree(buffer);
  // "Access is denied.\r\n" for error 5 becomes "Access is denied (5)".
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' ||
                           text.back() == L'.')) {
    text.pop_back();
  }
  if (text.empty()) text = L"system error";
  return ToUtf8(text) + " (" + std::to_string(error) + ")";
}

}  // namespace platform::win32
