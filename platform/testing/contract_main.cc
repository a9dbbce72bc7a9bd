// platform_contract: the cases of the file system's contract on the disk of the machine, in the
// current folder (which must be empty), for the tests only. Windows has no test framework in its
// build: the Wine tests run this program, and so do the Linux tests where the disk is to lack a
// feature (through an interposed library), with options that say what it lacks:
//   platform_contract [--no-exchange]    every case; one line per failure; exit status 1 if any
//   platform_contract rename FROM TO     one Rename, and its status
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/testing/contract.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/win32_util.h"
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

platform::ContractGround SystemGround() {
  platform::ContractGround ground;
  ground.fs = &platform::SystemFileSystem();
#ifdef _WIN32
  wchar_t folder[MAX_PATH];
  const DWORD length = GetCurrentDirectoryW(MAX_PATH, folder);
  ground.absolute = platform::win32::ToUtf8(std::wstring_view(folder, length));
  for (char& c : ground.absolute) {
    if (c == '\\') c = '/';
  }
  ground.make_folder = [](const std::string& path) {
    std::wstring wide;
    return platform::win32::ToWide(path, &wide) && CreateDirectoryW(wide.c_str(), nullptr) != 0;
  };
  // Links where the system makes them (on Windows, for a developer or with the privilege):
  // tried once, and looked for, since Wine says it made one and makes none.
  const auto make_link = [](const std::string& target, const std::string& path) {
    std::wstring wide_target;
    std::wstring wide_path;
    if (!platform::win32::ToWide(target, &wide_target) ||
        !platform::win32::ToWide(path, &wide_path) ||
        !CreateSymbolicLinkW(wide_path.c_str(), wide_target.c_str(),
                             SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
      return false;
    }
    const DWORD attributes = GetFileAttributesW(wide_path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
  };
  if (make_link("nowhere", "link.try")) {
    DeleteFileW(L"link.try");
    ground.make_link = make_link;
  }
  ground.names_ignore_case = true;
  ground.exchanges = false;
  ground.dot_dot_by_spelling = true;
#else
  char folder[4096];
  if (getcwd(folder, sizeof folder) != nullptr) ground.absolute = folder;
  ground.make_folder = [](const std::string& path) { return mkdir(path.c_str(), 0777) == 0; };
  ground.make_link = [](const std::string& target, const std::string& path) {
    return symlink(target.c_str(), path.c_str()) == 0;
  };
#endif
  if (ground.absolute.empty() || ground.absolute.back() != '/') ground.absolute += "/";
  return ground;
}

}  // namespace

int main(int argc, char** argv) {
  platform::ContractGround ground = SystemGround();
  if (argc == 4 && std::string_view(argv[1]) == "rename") {
    std::string err;
    const platform::Status status = ground.fs->Rename(argv[2], argv[3], &err);
    std::printf("%s\n", status == platform::Status::kOk ? "ok" : err.c_str());
    return status == platform::Status::kOk ? 0 : 1;
  }
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--no-exchange") {
      ground.exchanges = false;
    } else {
      std::fprintf(stderr, "usage: platform_contract [--no-exchange] | rename FROM TO\n");
      return 2;
    }
  }
  const platform::ContractResult result = platform::CheckFileSystemContract(ground);
  for (const std::string& failure : result.failures) std::printf("%s\n", failure.c_str());
  std::printf("platform_contract: %d cases, %d left out, %zu failed\n", result.run, result.skipped,
              result.failures.size());
  return result.failures.empty() ? 0 : 1;
}
