// Windows directory search: the system's own FindFirstFileW and FindNextFileW, so patterns match
// as they do everywhere else on Windows. Entries with the hidden or the system attribute are
// passed over, as DOS passes over them under the attribute mask 0x10; "." and ".." come back
// as the system reports them, for argument expansion to drop.
#include <windows.h>

#include <string>

#include "platform/dir_search.h"
#include "platform/win32_util.h"

namespace platform {
namespace {

class Win32DirectorySearch final : public DirectorySearch {
 public:
  Win32DirectorySearch() = default;
  Win32DirectorySearch(const Win32DirectorySearch&) = delete;
  Win32DirectorySearch& operator=(const Win32DirectorySearch&) = delete;
  ~Win32DirectorySearch() override { End(); }

  bool FindFirst(std::string_view pattern, std::string* name) override {
    End();
    std::wstring wide;
    if (!win32::ToWide(pattern, &wide) || wide.empty()) return false;
    find_ =
        FindFirstFileExW(wide.c_str(), FindExInfoBasic, &data_, FindExSearchNameMatch, nullptr, 0);
    if (find_ == INVALID_HANDLE_VALUE) return false;
    return Take(name) || FindNext(name);
  }

  bool HasDriveLetters() const override { return true; }

  bool FindNext(std::string* name) override {
    if (find_ == INVALID_HANDLE_VALUE) return false;
    while (FindNextFileW(find_, &data_)) {
      if (Take(name)) return true;
    }
    End();
    return false;
  }

 private:
  // The entry in data_, unless hidden or system.
  bool Take(std::string* name) {
    if (data_.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) return false;
    *name = win32::ToUtf8(data_.cFileName);
    return true;
  }

  void End() {
    if (find_ != INVALID_HANDLE_VALUE) FindClose(find_);
    find_ = INVALID_HANDLE_VALUE;
  }

  HANDLE find_ = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW data_{};
};

}  // namespace

std::unique_ptr<DirectorySearch> NewSystemDirectorySearch(FileSystem&) {
  return std::make_unique<Win32DirectorySearch>();
}

DirectorySearch& SystemDirectorySearch() {
  static Win32DirectorySearch search;
  return search;
}

}  // namespace platform
