// POSIX directory search with DOS's rules for which entries a search may find.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include "platform/dir_search.h"
#include "platform/files.h"
#include "platform/names.h"

namespace platform {
namespace {

class PosixDirectorySearch final : public DirectorySearch {
 public:
  explicit PosixDirectorySearch(FileSystem& fs) : fs_(fs) {}
  PosixDirectorySearch(const PosixDirectorySearch&) = delete;
  PosixDirectorySearch& operator=(const PosixDirectorySearch&) = delete;
  ~PosixDirectorySearch() override { End(); }

  bool FindFirst(std::string_view pattern, std::string* name) override {
    End();
    const std::string_view dir_part = FolderOf(pattern);
    last_part_.assign(LastComponent(pattern));
    // DOS finds nothing for a wildcard in a directory part; resolving it literally could
    // find a directory that happens to be named with a "*".
    if (dir_part.find_first_of("*?") != std::string_view::npos) return false;
    std::string dir;
    if (!dir_part.empty()) {
      std::string err;
      if (fs_.Resolve(dir_part, &dir, &err) != Status::kOk) return false;
    }
    dir_ = opendir(dir.empty() ? "." : dir.c_str());
    if (dir_ == nullptr) return false;
    return FindNext(name);
  }

  bool HasDriveLetters() const override { return false; }

  bool FindNext(std::string* name) override {
    if (dir_ == nullptr) return false;
    while (dirent* entry = readdir(dir_)) {
      if (entry->d_name[0] == '.') continue;  // hidden, and "." and ".." with them
      if (!MatchWildcard(last_part_, entry->d_name)) continue;
      // The type of what a link points at decides, so that a linked text is offered to the
      // converter, which then judges it, rather than skipped without a word.
      struct stat st;
      if (fstatat(dirfd(dir_), entry->d_name, &st, 0) != 0) continue;
      if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
      name->assign(entry->d_name);
      return true;
    }
    End();
    return false;
  }

 private:
  void End() {
    if (dir_ != nullptr) closedir(dir_);
    dir_ = nullptr;
  }

  FileSystem& fs_;
  DIR* dir_ = nullptr;
  std::string last_part_;
};

}  // namespace

std::unique_ptr<DirectorySearch> NewSystemDirectorySearch(FileSystem& files) {
  return std::make_unique<PosixDirectorySearch>(files);
}

DirectorySearch& SystemDirectorySearch() {
  static PosixDirectorySearch search(SystemFileSystem());
  return search;
}

}  // namespace platform
