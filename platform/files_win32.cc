// Windows file services. The system matches names ignoring case itself; Resolve only asks it for
// each component's spelling on disk, so that a rewritten file keeps the name it had. Paths come
// back with "/" between components, which every call below accepts as Windows does. One file
// over 600 lines, as files_posix.cc: the one class that carries the FileSystem contract here.
#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <map>
#include <vector>

#include "platform/files.h"
#include "platform/interrupt_wait.h"
#include "platform/names.h"
#include "platform/win32_util.h"

namespace platform {
namespace {

using win32::ErrorText;
using win32::ToUtf8;
using win32::ToWide;

constexpr DWORD kMaxChunk = DWORD{1} << 30;

std::string Describe(const char* op, const std::string& path, DWORD error) {
  return std::string(op) + "(" + path + "): " + ErrorText(error);
}

Status FromError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_DRIVE:
      return Status::kNotFound;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return Status::kExists;
    default:
      return Status::kError;
  }
}

HANDLE ToHandle(File file) { return reinterpret_cast<HANDLE>(file.id); }

// A name that holds one of these is no name a file can have; the directory search would take
// them for wildcards ("<", ">" and '"' are the system's own DOS wildcards).
bool HasWildcard(std::string_view name) {
  return name.find_first_of("*?<>\"") != std::string_view::npos;
}

// The part of a path that names a root rather than an entry: "C:", "C:/", "/", or
// "//server/share/" (UNC), with "/" for every separator. *rest is what follows.
std::string RootOf(std::string_view name, std::string_view* rest) {
  auto separator = [](char c) { return c == '/' || c == '\\'; };
  if (name.size() >= 2 && separator(name[0]) && separator(name[1])) {
    // \\server\share\ : the server and the share are no directory entries to look up.
    std::string root = "//";
    std::size_t i = 2;
    for (int part = 0; part < 2 && i < name.size(); ++part) {
      std::size_t end = i;
      while (end < name.size() && !separator(name[end])) ++end;
      root.append(name.substr(i, end - i));
      root.push_back('/');
      i = end < name.size() ? end + 1 : end;
    }
    *rest = name.substr(i);
    return root;
  }
  if (name.size() >= 2 && name[1] == ':') {
    // "C:TEXTE" is TEXTE in drive C's current folder: "C:./" keeps that meaning and ends in "/",
    // so that names made beside the file (its backup, the new file) stay on that drive.
    std::string root(name.substr(0, 2));
    std::size_t i = 2;
    if (i < name.size() && separator(name[i])) {
      ++i;
    } else {
      root.push_back('.');
    }
    root.push_back('/');
    *rest = name.substr(i);
    return root;
  }
  if (!name.empty() && separator(name[0])) {
    *rest = name.substr(1);
    return "/";
  }
  *rest = name;
  return "";
}

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// Symbolic links and junctions, which are never followed, as on POSIX. Other reparse points
// (files kept in the cloud, deduplicated files) are ordinary files to the user.
bool IsLink(DWORD reparse_tag) {
  return reparse_tag == IO_REPARSE_TAG_SYMLINK || reparse_tag == IO_REPARSE_TAG_MOUNT_POINT;
}

// `attributes` less the read-only one; no attribute at all is written "normal".
DWORD Writable(DWORD attributes) {
  DWORD writable = attributes & ~DWORD{FILE_ATTRIBUTE_READONLY};
  return writable != 0 ? writable : FILE_ATTRIBUTE_NORMAL;
}

// The spelling on disk of the entry `path` names, as the system finds it; false when there is
// none (or `path` cannot be a name).
bool DiskSpelling(const std::string& path, std::string* spelling) {
  std::wstring wide;
  if (!ToWide(path, &wide)) return false;
  WIN32_FIND_DATAW data;
  HANDLE find =
      FindFirstFileExW(wide.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  *spelling = ToUtf8(data.cFileName);
  return true;
}

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber,
          (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow,
          (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow,
          static_cast<std::int64_t>((std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                    info.ftLastWriteTime.dwLowDateTime) *
              100};
}

// `path` as the system's own (NT) name of it, which a rename through a handle takes: the full
// path, "C:" and "." and ".." worked out, under "\??\".
bool NtName(const std::string& path, std::wstring* nt) {
  std::wstring wide;
  if (!ToWide(path, &wide)) return false;
  DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (n == 0) return false;
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
  if (n == 0 || n >= full.size()) return false;
  full.resize(n);
  if (full.rfind(L"\\\\?\\", 0) == 0) {
    *nt = L"\\??\\" + full.substr(4);
  } else if (full.rfind(L"\\\\", 0) == 0) {
    *nt = L"\\??\\UNC\\" + full.substr(2);
  } else {
    *nt = L"\\??\\" + full;
  }
  return true;
}

// The work files of CreateUnnamed: "~QV", the number of the process that made it, "-", a
// number of its own, ".TMP".
constexpr char kWorkPrefix[] = "~QV";
constexpr char kWorkSuffix[] = ".TMP";

std::string WorkFileName(const std::string& dir, int n) {
  return Join(dir, kWorkPrefix + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(n) +
                       kWorkSuffix);
}

bool IsWorkFileName(std::string_view name) {
  const std::string_view prefix = kWorkPrefix;
  const std::string_view suffix = kWorkSuffix;
  if (name.size() <= prefix.size() + suffix.size() ||
      !EqualIgnoringCase(name.substr(0, prefix.size()), prefix) ||
      !EqualIgnoringCase(name.substr(name.size() - suffix.size()), suffix)) {
    return false;
  }
  name = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  const std::size_t dash = name.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash + 1 == name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (i != dash && (name[i] < '0' || name[i] > '9')) return false;
  }
  return true;
}

// Deletes the work files in `dir` that no process holds open: the maker of one keeps it open,
// shared with nobody, until it is named, so the system refuses to delete a running one.
void RemoveLeftoverWorkFiles(const std::string& dir) {
  std::wstring pattern;
  if (!ToWide(Join(dir, std::string(kWorkPrefix) + "*" + kWorkSuffix), &pattern)) return;
  WIN32_FIND_DATAW data;
  HANDLE find =
      FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return;
  std::vector<std::wstring> leftovers;
  do {
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
        IsWorkFileName(ToUtf8(data.cFileName))) {
      std::wstring path;
      if (ToWide(Join(dir, ToUtf8(data.cFileName)), &path)) leftovers.push_back(std::move(path));
    }
  } while (FindNextFileW(find, &data));
  FindClose(find);
  for (const std::wstring& path : leftovers) DeleteFileW(path.c_str());
}

class Win32FileSystem final : public FileSystem {
 public:
  Status Resolve(std::string_view name, std::string* path, std::string* err) override {
    std::string_view rest;
    std::string current = RootOf(name, &rest);
    PathParts parts = SplitPath(rest);
    bool missing = HasWildcard(name);
    for (const std::string& component : parts.components) {
      if (!missing && component != "." && component != "..") {
        std::string spelling;
        if (DiskSpelling(Join(current, component), &spelling)) {
          current = Join(current, spelling);
          continue;
        }
        missing = true;
      }
      current = Join(current, component);
    }
    *path = current;
    if (missing) {
      *err = "resolve(" + std::string(name) + "): no such file or directory";
      return Status::kNotFound;
    }
    return Status::kOk;
  }

  Status ListSpellings(std::string_view dir, std::span<const std::string> leaves,
                       std::vector<std::string>* paths, std::string* err) override {
    paths->clear();
    std::string d(dir);
    std::vector<std::wstring> wide_leaves;
    for (const std::string& leaf : leaves) {
      std::wstring wide;
      if (!HasWildcard(leaf) && ToWide(leaf, &wide)) wide_leaves.push_back(std::move(wide));
    }
    std::wstring pattern;
    if ((wide_leaves.empty() && !leaves.empty()) || !ToWide(Join(d, "*"), &pattern)) {
      return Status::kOk;
    }
    // Every entry the system takes for one of the names, in case the folder lies on a file
    // system that holds several spellings of one name.
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                   nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) {
      DWORD error = GetLastError();
      if (FromError(error) == Status::kNotFound) return Status::kOk;
      *err = Describe("list", d.empty() ? "." : d, error);
      return Status::kError;
    }
    do {
      std::wstring_view found = data.cFileName;
      if (found == L"." || found == L"..") continue;
      if (leaves.empty()) paths->push_back(Join(d, ToUtf8(found)));
      for (const std::wstring& leaf : wide_leaves) {
        if (CompareStringOrdinal(found.data(), static_cast<int>(found.size()), leaf.data(),
                                 static_cast<int>(leaf.size()), TRUE) == CSTR_EQUAL) {
          paths->push_back(Join(d, ToUtf8(found)));
          break;
        }
      }
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return Status::kOk;
  }

  EntryKind Kind(const std::string& path, std::uint64_t* size) override {
    std::wstring wide;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!ToWide(path, &wide) || !GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
      return EntryKind::kMissing;
    }
    if (size != nullptr) {
      *size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    }
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      // The reparse tag comes with a directory search only.
      WIN32_FIND_DATAW found;
      HANDLE find = FindFirstFileExW(wide.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch,
                                     nullptr, 0);
      if (find == INVALID_HANDLE_VALUE) return EntryKind::kOther;
      FindClose(find);
      if (IsLink(found.dwReserved0)) return EntryKind::kLink;
    }
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::kDirectory;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) return EntryKind::kOther;
    return EntryKind::kRegular;
  }

  Status OpenRead(const std::string& path, File* file, std::string* err) override {
    std::wstring wide;
    if (!ToWide(path, &wide)) {
      *err = "open(" + path + "): not a valid name";
      return Status::kNotFound;
    }
    // A link is opened as itself and refused; any other reparse point is opened again as the
    // file it stands for.
    HANDLE h = Open(wide, FILE_FLAG_OPEN_REPARSE_POINT);
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (h != INVALID_HANDLE_VALUE &&
        GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) &&
        (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      CloseHandle(h);
      if (IsLink(tag.ReparseTag)) {
        *err = "open(" + path + "): a link, not a regular file";
        return Status::kNotRegular;
      }
      h = Open(wide, 0);
    }
    if (h == INVALID_HANDLE_VALUE) {
      DWORD error = GetLastError();
      *err = Describe("open", path, error);
      DWORD attributes = GetFileAttributesW(wide.c_str());
      if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
          (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return Status::kNotRegular;
      }
      return FromError(error);
    }
    BY_HANDLE_FILE_INFORMATION info;
    bool regular = GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
                   !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    if (!regular) {
      CloseHandle(h);
      *err = "open(" + path + "): not a regular file";
      return Status::kNotRegular;
    }
    file->id = reinterpret_cast<std::intptr_t>(h);
    return Status::kOk;
  }

  Status CreateNew(const std::string& path, File* file, std::string* err) override {
    std::wstring wide;
    if (!ToWide(path, &wide)) {
      *err = "create(" + path + "): not a valid name";
      return Status::kError;
    }
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      DWORD error = GetLastError();
      *err = Describe("create", path, error);
      return FromError(error);
    }
    file->id = reinterpret_cast<std::intptr_t>(h);
    return Status::kOk;
  }

  Status CreateUnnamed(const std::string& dir, File* file, std::string* err) override {
    RemoveLeftoverWorkFiles(dir);
    for (int n = 0;; ++n) {
      const std::string path = WorkFileName(dir, n);
      std::wstring wide;
      if (!ToWide(path, &wide)) {
        *err = "create(" + path + "): not a valid name";
        return Status::kError;
      }
      // Shared with nobody: no other process opens or deletes it while it is open here, and
      // once the handle is gone (when the process ends, however it ends) the next run's
      // RemoveLeftoverWorkFiles deletes it.
      HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                             CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (FromError(error) == Status::kExists && n < 1000) continue;
        *err = Describe("create", path, error);
        return FromError(error);
      }
      file->id = reinterpret_cast<std::intptr_t>(h);
      work_files_[file->id] = path;
      return Status::kOk;
    }
  }

  Status GiveName(File file, const std::string& path, bool replace, std::string* err) override {
    auto work = work_files_.find(file.id);
    if (work == work_files_.end()) {
      *err = "rename(" + path + "): no unnamed file";
      return Status::kError;
    }
    if (replace) {
      const EntryKind kind = Kind(path, nullptr);
      if (kind == EntryKind::kMissing) {
        replace = false;  // gone meanwhile: made new
      } else if (kind != EntryKind::kRegular) {
        *err = "rename(" + path + "): exists and is not a regular file";
        return Status::kNotRegular;
      }
    }
    // Renamed through its own handle, the only one the system lets open it.
    std::wstring name;
    if (!NtName(path, &name)) {
      *err = "rename(" + path + "): not a valid name";
      return Status::kError;
    }
    const std::size_t size = sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t);
    std::vector<std::uint8_t> buffer(size);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = replace ? TRUE : FALSE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    std::copy(name.begin(), name.end(), info->FileName);
    if (!SetFileInformationByHandle(ToHandle(file), FileRenameInfo, info,
                                    static_cast<DWORD>(size))) {
      const DWORD error = GetLastError();
      *err = "rename(" + work->second + ", " + path + "): " + ErrorText(error);
      return FromError(error);
    }
    work_files_.erase(work);
    return Status::kOk;
  }

  Status Read(File file, std::span<std::uint8_t> buffer, std::size_t* got,
              std::string* err) override {
    DWORD n = 0;
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), kMaxChunk));
    if (!ReadFile(ToHandle(file), buffer.data(), want, &n, nullptr)) {
      const DWORD error = GetLastError();
      if (error == ERROR_BROKEN_PIPE) {  // the end of a pipe whose writer has closed it
        *got = 0;
        return Status::kOk;
      }
      *err = "read: " + ErrorText(error);
      return Status::kError;
    }
    *got = n;
    return Status::kOk;
  }

  Status Write(File file, std::span<const std::uint8_t> data, std::string* err) override {
    while (!data.empty()) {
      DWORD n = 0;
      DWORD want = static_cast<DWORD>(std::min<std::size_t>(data.size(), kMaxChunk));
      if (!WriteFile(ToHandle(file), data.data(), want, &n, nullptr)) {
        *err = "write: " + ErrorText(GetLastError());
        return Status::kError;
      }
      if (n == 0) {
        *err = "write: nothing written";
        return Status::kError;
      }
      data = data.subspan(n);
    }
    return Status::kOk;
  }

  Status Flush(File file, std::string* err) override {
    if (!FlushFileBuffers(ToHandle(file))) {
      *err = "flush: " + ErrorText(GetLastError());
      return Status::kError;
    }
    return Status::kOk;
  }

  void StartFlush(File) override {}

  Status FlushFile(const std::string& path, std::string* err) override {
    std::wstring wide;
    if (!ToWide(path, &wide)) {
      *err = "flush(" + path + "): not a valid name";
      return Status::kError;
    }
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      DWORD error = GetLastError();
      *err = Describe("flush", path, error);
      return FromError(error);
    }
    const bool flushed = FlushFileBuffers(h) != 0;
    const DWORD error = GetLastError();
    CloseHandle(h);
    if (!flushed) {
      *err = Describe("flush", path, error);
      return Status::kError;
    }
    return Status::kOk;
  }

  Status Close(File file, std::string* err) override {
    auto work = work_files_.find(file.id);
    if (work != work_files_.end()) {
      // Never named: marked for deletion, which the handle's closing carries out.
      FILE_DISPOSITION_INFO dispose{TRUE};
      const bool marked = SetFileInformationByHandle(ToHandle(file), FileDispositionInfo, &dispose,
                                                     sizeof dispose) != 0;
      CloseHandle(ToHandle(file));
      std::wstring wide;
      if (!marked && ToWide(work->second, &wide)) DeleteFileW(wide.c_str());
      work_files_.erase(work);
      return Status::kOk;
    }
    if (!CloseHandle(ToHandle(file))) {
      *err = "close: " + ErrorText(GetLastError());
      return Status::kError;
    }
    return Status::kOk;
  }

  // The system refuses a taken name in the rename itself, in any letter case.
  Status Rename(const std::string& from, const std::string& to, std::string* err) override {
    return Move(from, to, MOVEFILE_WRITE_THROUGH, err);
  }

  // The system has no exchange of two names in one step.
  Status Exchange(const std::string& a, const std::string& b, std::string* err) override {
    *err = "exchange(" + a + ", " + b + "): not a step of this system";
    return Status::kUnsupported;
  }

  Status Identify(const std::string& path, FileIdentity* identity, std::string* err) override {
    std::wstring wide;
    if (!ToWide(path, &wide)) {
      *err = "stat(" + path + "): not a valid name";
      return Status::kNotFound;
    }
    HANDLE h = Open(wide, FILE_FLAG_OPEN_REPARSE_POINT);
    if (h == INVALID_HANDLE_VALUE) {
      DWORD error = GetLastError();
      *err = Describe("stat", path, error);
      return FromError(error);
    }
    BY_HANDLE_FILE_INFORMATION info;
    const bool ok = GetFileInformationByHandle(h, &info);
    const DWORD error = GetLastError();
    CloseHandle(h);
    if (!ok) {
      *err = Describe("stat", path, error);
      return Status::kError;
    }
    *identity = IdentityOf(info);
    return Status::kOk;
  }

  // Nothing to copy: see the interface.
  Status CopyOwnerAndPermissions(const std::string&, const std::string&, std::string*) override {
    return Status::kOk;
  }

  Status LockFolders(std::span<const std::string> dirs, bool wait, FolderLocks* locks,
                     std::string* err) override {
    // A mutex named after the folder's volume and file number: the same for every spelling of
    // the folder, and abandoned (so free) when the process that holds it ends.
    std::vector<std::wstring> names;
    for (const std::string& dir : dirs) {
      std::wstring wide;
      if (!ToWide(dir.empty() ? "." : dir, &wide)) continue;
      HANDLE h =
          CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
      if (h == INVALID_HANDLE_VALUE) continue;
      BY_HANDLE_FILE_INFORMATION info;
      const bool ok = GetFileInformationByHandle(h, &info);
      CloseHandle(h);
      if (!ok) continue;
      wchar_t name[80];
      swprintf(name, 80, L"Local\\quorvel-%08lx-%08lx%08lx", info.dwVolumeSerialNumber,
               info.nFileIndexHigh, info.nFileIndexLow);
      names.emplace_back(name);
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    locks->ids.clear();
    for (const std::wstring& name : names) {
      HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
      if (mutex == nullptr) continue;
      // A run waiting for another can still be stopped: the interrupt's event ends the wait.
      const HANDLE waited[] = {mutex, InterruptEvent()};
      const DWORD got = WaitForMultipleObjects(wait ? 2 : 1, waited, FALSE, wait ? INFINITE : 0);
      if (got == WAIT_OBJECT_0 || got == WAIT_ABANDONED_0) {
        locks->ids.push_back(reinterpret_cast<std::intptr_t>(mutex));
        continue;
      }
      CloseHandle(mutex);
      ReleaseFolders(locks);
      if (got == WAIT_TIMEOUT || got == WAIT_OBJECT_0 + 1) {
        *err = got == WAIT_TIMEOUT ? "lock: another run holds a folder"
                                   : "lock: interrupted while waiting for another run";
        return Status::kBusy;
      }
      *err = "lock: " + ErrorText(GetLastError());
      return Status::kError;
    }
    return Status::kOk;
  }

  void ReleaseFolders(FolderLocks* locks) override {
    for (std::intptr_t id : locks->ids) {
      HANDLE mutex = reinterpret_cast<HANDLE>(id);
      ReleaseMutex(mutex);
      CloseHandle(mutex);
    }
    locks->ids.clear();
  }

  // Every rename is written through to the disk before it returns, and the system's file
  // systems keep their directories in order themselves: there is nothing left to sync.
  Status SyncDirectory(const std::string&, std::string*) override { return Status::kOk; }

  Status RenameReplacing(const std::string& from, const std::string& to,
                         std::string* err) override {
    return Move(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH, err);
  }

  Status Remove(const std::string& path, std::string* err) override {
    std::wstring wide;
    if (!ToWide(path, &wide)) {
      *err = "remove(" + path + "): not a valid name";
      return Status::kNotFound;
    }
    if (DeleteFileW(wide.c_str())) return Status::kOk;
    DWORD error = GetLastError();
    // The system refuses to delete a read-only file; the converter's own backup and work files
    // must go all the same.
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_READONLY) && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
        SetFileAttributesW(wide.c_str(), Writable(attributes))) {
      if (DeleteFileW(wide.c_str())) return Status::kOk;
      error = GetLastError();
      SetFileAttributesW(wide.c_str(), attributes);
    }
    *err = Describe("remove", path, error);
    return FromError(error);
  }

 private:
  static HANDLE Open(const std::wstring& path, DWORD flags) {
    return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | flags, nullptr);
  }

  static Status Move(const std::string& from, const std::string& to, DWORD flags,
                     std::string* err) {
    std::wstring wide_from;
    std::wstring wide_to;
    if (!ToWide(from, &wide_from) || !ToWide(to, &wide_to)) {
      *err = "rename(" + from + ", " + to + "): not a valid name";
      return Status::kError;
    }
    if (MoveFileExW(wide_from.c_str(), wide_to.c_str(), flags)) return Status::kOk;
    DWORD error = GetLastError();
    *err = "rename(" + from + ", " + to + "): " + ErrorText(error);
    return FromError(error);
  }

  // The work files of CreateUnnamed not yet named, by their handle.
  std::map<std::intptr_t, std::string> work_files_;
};

}  // namespace

FileSystem& SystemFileSystem() {
  static Win32FileSystem fs;
  return fs;
}

namespace {

HANDLE StandardHandle(StandardStream stream) {
  return GetStdHandle(stream == StandardStream::kInput ? STD_INPUT_HANDLE : STD_OUTPUT_HANDLE);
}

}  // namespace

File OpenStandardStream(StandardStream stream) {
  return File{reinterpret_cast<std::intptr_t>(StandardHandle(stream))};
}

bool IdentifyStandardStream(StandardStream stream, FileIdentity* identity) {
  HANDLE h = StandardHandle(stream);
  BY_HANDLE_FILE_INFORMATION info;
  if (h == nullptr || h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(h, &info)) {
    return false;
  }
  *identity = IdentityOf(info);
  return true;
}

bool IsTerminal(StandardStream stream) {
  DWORD mode = 0;
  return GetConsoleMode(StandardHandle(stream), &mode) != 0;
}

}  // namespace platform
