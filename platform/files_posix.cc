// POSIX file services with DOS name matching. One file over 600 lines: it is the one class that
// carries the FileSystem contract (files.h) on POSIX, each operation a few system calls with
// its fallbacks, and the contract suite (platform/testing/contract.h) holds it as a whole.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <utility>

#include "platform/files.h"
#include "platform/interrupt.h"
#include "platform/names.h"

namespace platform {
namespace {

// Carries out the file operations of the FileSystem interface with POSIX calls, turning errno
// values into Status codes and error text. Resolve maps a name typed in any letter case to the
// spelling on disk, and the path it yields is what the other operations take; they use paths
// exactly as given, and several act on a link itself instead of its target. OpenRead and CreateNew
// put a descriptor in a File, which then serves Read, Write and Flush until Close. LockFolders
// likewise hands out descriptors, and a folder stays locked until ReleaseFolders closes its own.
// The object keeps no state: what is open or locked lives in the caller's File and FolderLocks.
std::string Describe(const char* op, const std::string& path, int error) {
  return std::string(op) + "(" + path + "): " + std::strerror(error);
}

// ENOTDIR counts as not found because a path such as "a.txt/b", where a.txt is a file, cannot name
// anything. Codes without a case of their own become kError, so a caller that gives another one a
// meaning must test it first, as OpenRead does with ELOOP.
Status FromErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return Status::kNotFound;
    case EEXIST:
      return Status::kExists;
    case EISDIR:
      return Status::kNotRegular;
    default:
      return Status::kError;
  }
}

// The directory listing of `dir` ("" for the current directory).
bool ListDirectory(const std::string& dir, std::vector<std::string>* names) {
  // Names are appended to what the vector already holds, and "." and ".." are among them. An empty
  // `dir` must become "." because opendir rejects an empty path.
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return false;
  while (dirent* e = readdir(d)) names->push_back(e->d_name);
  closedir(d);
  return true;
}

// lstat looks at the entry itself, so a symbolic link whose target is gone still counts as a taken
// name.
bool EntryExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// An empty `dir` adds no slash, so a relative name stays relative, and a trailing slash is not
// doubled: "" and "a" give "a", "/" and "a" give "/a", "d" and "a" give "d/a".
std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

FileIdentity IdentityOf(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
          static_cast<std::uint64_t>(st.st_size),
          static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

bool InGroup(gid_t group) {
  // The effective group is tested by itself because getgroups need not include it in the list it
  // returns.
  if (getegid() == group) return true;
  // With a size of 0 getgroups only reports how many groups there are; the second call fills a
  // buffer of that size.
  int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  count = getgroups(count, groups.data());
  return count > 0 &&
         std::find(groups.begin(), groups.begin() + count, group) != groups.begin() + count;
}

// Who may be given a file that takes the place of one with the status `st`: the owner only by
// root, the group by root or a member of it; -1 where it stays as it is.
void NewOwnerAndGroup(const struct stat& st, uid_t* owner, gid_t* group) {
  const bool root = geteuid() == 0;
  *owner = root ? st.st_uid : static_cast<uid_t>(-1);
  *group = root || InGroup(st.st_gid) ? st.st_gid : static_cast<gid_t>(-1);
}

// Work files of CreateUnnamed where the file system has no unnamed files: "~QV", the number of
// the process that made it, "-", a number of its own, ".TMP".
constexpr char kWorkPrefix[] = "~QV";
constexpr char kWorkSuffix[] = ".TMP";

std::string WorkFileName(const std::string& dir, int n) {
  return dir + kWorkPrefix + std::to_string(getpid()) + "-" + std::to_string(n) + kWorkSuffix;
}

// The process number in a work file's name; 0 when `name` is no such name.
pid_t WorkFileProcess(std::string_view name) {
  const std::string_view prefix = kWorkPrefix;
  const std::string_view suffix = kWorkSuffix;
  if (name.size() <= prefix.size() + suffix.size() || name.substr(0, prefix.size()) != prefix ||
      name.substr(name.size() - suffix.size()) != suffix) {
    return 0;
  }
  name = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  const std::size_t dash = name.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash + 1 == name.size() || dash > 9) return 0;
  pid_t pid = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (i == dash) continue;
    if (name[i] < '0' || name[i] > '9') return 0;
    if (i < dash) pid = pid * 10 + (name[i] - '0');
  }
  return pid;
}

// Deletes the work files in `dir` whose makers have ended: the process is gone and nobody
// holds the file's lock (a process of another PID namespace that shares the folder still
// holds its own). The file deleted is the one found unlocked, not one made under its name since.
void RemoveLeftoverWorkFiles(const std::string& dir) {
  std::vector<std::string> names;
  if (!ListDirectory(dir, &names)) return;
  for (const std::string& name : names) {
    const pid_t pid = WorkFileProcess(name);
    if (pid <= 0 || pid == getpid()) continue;
    if (kill(pid, 0) == 0 || errno != ESRCH) continue;
    const std::string path = dir + name;
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held;
    struct stat now;
    if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        lstat(path.c_str(), &now) == 0 && now.st_dev == held.st_dev && now.st_ino == held.st_ino) {
      unlink(path.c_str());
    }
    close(fd);
  }
}

// Whether a file open without a name can be given one: through its /proc/self/fd link.
bool CanLinkOpenFiles() {
  static const bool can = access("/proc/self/fd", X_OK) == 0;
  return can;
}

// Names the open file `fd` `path`, never replacing; linkat's result.
int LinkOpenFile(int fd, const std::string& path) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
}

// Takes the lock on the folder open as `fd`; with `wait`, tries again every 50 ms until it is
// free or an interrupt arrives (then fails with EWOULDBLOCK), so that a run waiting for another
// can still be stopped. Returns flock's result.
int TakeLock(int fd, bool wait) {
  while (true) {
    // The lock is asked for without blocking even when `wait` is set, since a blocking flock would
    // leave no chance to look for an interrupt. As the attempt comes first, a free lock is taken
    // even if an interrupt is already pending.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK || !wait) return -1;
    if (SystemInterrupts().Pending() != 0) {
      errno = EWOULDBLOCK;
      return -1;
    }
    const timespec pause = {0, 50 * 1000 * 1000};
    // A signal may end the sleep early; that only brings the next attempt and the interrupt check
    // forward.
    nanosleep(&pause, nullptr);
  }
}

class PosixFileSystem final : public FileSystem {
 public:
  // Walks the name from the left, replacing each component by its spelling on disk: "SRC/main.c"
  // becomes "src/Main.c" if those are the only matches. *path is set on failure too. When "New"
  // does not exist in src, "SRC/New/x.c" yields "src/New/x.c" with kNotFound, which gives the
  // caller a usable path for a file still to be made.
  Status Resolve(std::string_view name, std::string* path, std::string* err) override {
    PathParts parts = SplitPath(name);
    std::string current = parts.absolute ? "/" : "";
    bool missing = false;
    for (const std::string& component : parts.components) {
      // Once a component is missing nothing below it can exist, so the rest is appended as typed.
      // "." and ".." are kept as they are and not looked up.
      if (missing || component == "." || component == "..") {
        current = Join(current, component);
        continue;
      }
      std::string exact = Join(current, component);
      // An exact match wins without reading the directory, so a name typed precisely is never
      // ambiguous, even where "a.txt" and "A.TXT" both exist.
      if (EntryExists(exact)) {
        current = exact;
        continue;
      }
      std::vector<std::string> names;
      std::vector<std::string> matches;
      // A directory that cannot be read leaves `matches` empty, and the component is then treated
      // as missing.
      if (ListDirectory(current, &names)) {
        for (const std::string& n : names) {
          if (EqualIgnoringCase(n, component)) matches.push_back(n);
        }
      }
      if (matches.size() > 1) {
        *path = exact;
        *err = "resolve(" + std::string(name) + "): " + std::to_string(matches.size()) +
               " entries differ from this name only in letter case";
        return Status::kAmbiguous;
      }
      if (matches.empty()) {
        missing = true;
        current = exact;
      } else {
        current = Join(current, matches.front());
      }
    }
    *path = current;
    if (missing) {
      *err = "resolve(" + std::string(name) + "): no such file or directory";
      return Status::kNotFound;
    }
    return Status::kOk;
  }

  // Collects the entries of `dir` that match one of `leaves` in any letter case, or all entries
  // but "." and ".." when `leaves` is empty. A directory that does not exist is not an error: the
  // result is kOk with no paths.
  Status ListSpellings(std::string_view dir, std::span<const std::string> leaves,
                       std::vector<std::string>* paths, std::string* err) override {
    paths->clear();
    std::vector<std::string> names;
    std::string d(dir);
    if (!ListDirectory(d, &names)) {
      if (errno == ENOENT) return Status::kOk;
      *err = Describe("opendir", d.empty() ? "." : d, errno);
      return Status::kError;
    }
    for (const std::string& n : names) {
      if (n == "." || n == "..") continue;
      if (leaves.empty()) paths->push_back(Join(d, n));
      for (const std::string& leaf : leaves) {
        if (EqualIgnoringCase(n, leaf)) {
          paths->push_back(Join(d, n));
          // One match is enough: an entry is listed once even if two leaves, such as "A" and "a",
          // both fit it.
          break;
        }
      }
    }
    return Status::kOk;
  }

  EntryKind Kind(const std::string& path, std::uint64_t* size) override {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return EntryKind::kMissing;
    if (size != nullptr) *size = static_cast<std::uint64_t>(st.st_size);
    if (S_ISREG(st.st_mode)) return EntryKind::kRegular;
    if (S_ISDIR(st.st_mode)) return EntryKind::kDirectory;
    if (S_ISLNK(st.st_mode)) return EntryKind::kLink;
    return EntryKind::kOther;
  }

  Status OpenRead(const std::string& path, File* file, std::string* err) override {
    // O_NONBLOCK keeps a FIFO from blocking the open; it is refused just below.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
      int e = errno;
      *err = Describe("open", path, e);
      // ELOOP is what O_NOFOLLOW gives when the last component is a symbolic link, hence "not
      // regular" and not a general error.
      return e == ELOOP ? Status::kNotRegular : FromErrno(e);
    }
    struct stat st;
    // The check is made on the open descriptor, not on the path, so it holds for the very file
    // that will be read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      close(fd);
      *err = "open(" + path + "): not a regular file";
      return Status::kNotRegular;
    }
    // O_NONBLOCK was wanted for the open alone; the other status flags are kept.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file->id = fd;
    return Status::kOk;
  }

  Status CreateNew(const std::string& path, File* file, std::string* err) override {
    // O_EXCL makes the call fail if the name is taken, even by a dangling link, so an existing
    // file is never truncated. The umask reduces 0666, e.g. to 0644 under 022.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      int e = errno;
      *err = Describe("create", path, e);
      return FromErrno(e);
    }
    file->id = fd;
    return Status::kOk;
  }

  Status CreateUnnamed(const std::string& dir, File* file, std::string* err) override {
    const std::string folder = dir.empty() ? "." : dir;
#ifdef O_TMPFILE
    if (CanLinkOpenFiles()) {
      const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
      if (fd >= 0) {
        file->id = fd;
        return Status::kOk;
      }
      const int e = errno;
      // EISDIR and EINVAL: a system or file system without unnamed files.
      if (e != EOPNOTSUPP && e != EISDIR && e != EINVAL) {
        *err = Describe("create", folder, e);
        return FromErrno(e);
      }
    }
#endif
    RemoveLeftoverWorkFiles(dir);
    for (int n = 0;; ++n) {
      const std::string path = WorkFileName(dir, n);
      const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd < 0) {
        const int e = errno;
        if (e == EEXIST && n < 1000) continue;
        *err = Describe("create", path, e);
        return FromErrno(e);
      }
      // Held until Close: what tells the work file of a running process from a leftover.
      if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        close(fd);  // taken for a leftover by another process, which deletes it
        continue;
      }
      work_files_[fd] = path;
      file->id = fd;
      return Status::kOk;
    }
  }

  Status GiveName(File file, const std::string& path, bool replace, std::string* err) override {
    const int fd = static_cast<int>(file.id);
    struct stat st;
    if (replace) {
      if (lstat(path.c_str(), &st) != 0) {
        replace = false;  // gone meanwhile: made new
      } else if (!S_ISREG(st.st_mode)) {
        *err = "rename(" + path + "): exists and is not a regular file";
        return Status::kNotRegular;
      } else {
        uid_t owner;
        gid_t group;
        NewOwnerAndGroup(st, &owner, &group);
        if ((owner != static_cast<uid_t>(-1) || group != static_cast<gid_t>(-1)) &&
            fchown(fd, owner, group) != 0) {
          *err = Describe("chown", path, errno);
          return Status::kError;
        }
        if (fchmod(fd, st.st_mode & 0777) != 0) {
          *err = Describe("chmod", path, errno);
          return Status::kError;
        }
      }
    }
    auto work = work_files_.find(fd);
    if (work != work_files_.end()) {
      const Status status =
          replace ? RenameReplacingOnly(work->second, path, err) : Rename(work->second, path, err);
      if (status == Status::kOk) work_files_.erase(work);
      return status;
    }
    if (!replace) {
      if (LinkOpenFile(fd, path) == 0) return Status::kOk;
      const int e = errno;
      *err = Describe("link", path, e);
      return FromErrno(e);
    }
    // No link replaces: the file gets a work name beside `path`, which then replaces it. A run
    // killed between the two leaves it, for the next run that replaces a file there.
    RemoveLeftoverWorkFiles(std::string(FolderOf(path)));
    std::string temporary;
    for (int n = 0;; ++n) {
      temporary = WorkFileName(std::string(FolderOf(path)), n);
      if (LinkOpenFile(fd, temporary) == 0) break;
      const int e = errno;
      if (e == EEXIST && n < 1000) continue;
      *err = Describe("link", temporary, e);
      return FromErrno(e);
    }
    const Status status = RenameReplacingOnly(temporary, path, err);
    if (status != Status::kOk) unlink(temporary.c_str());
    return status;
  }

  Status Read(File file, std::span<std::uint8_t> buffer, std::size_t* got,
              std::string* err) override {
    for (;;) {
      ssize_t n = read(static_cast<int>(file.id), buffer.data(), buffer.size());
      if (n >= 0) {
        *got = static_cast<std::size_t>(n);
        // One successful read may deliver less than the buffer holds; with a non-empty buffer,
        // *got is 0 only at the end of the file. Callers must loop to get more.
        return Status::kOk;
      }
      if (errno == EINTR) continue;
      *err = std::string("read: ") + std::strerror(errno);
      return Status::kError;
    }
  }

  Status Write(File file, std::span<const std::uint8_t> data, std::string* err) override {
    while (!data.empty()) {
      ssize_t n = write(static_cast<int>(file.id), data.data(), data.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        *err = std::string("write: ") + std::strerror(errno);
        return Status::kError;
      }
      // write may accept only part of the data: if 4 of 10 bytes go out, the loop continues with
      // the remaining 6. On an error, earlier parts may already be in the file.
      data = data.subspan(static_cast<std::size_t>(n));
    }
    return Status::kOk;
  }

  Status Flush(File file, std::string* err) override {
    if (fsync(static_cast<int>(file.id)) != 0) {
      *err = std::string("fsync: ") + std::strerror(errno);
      return Status::kError;
    }
    return Status::kOk;
  }

  void StartFlush(File file) override {
#ifdef __linux__
    // A length of 0 means up to the end of the file. This only starts writing dirty pages and does
    // not wait for them or commit metadata, so Flush is still needed for durability; the result is
    // ignored because this is merely a head start.
    sync_file_range(static_cast<int>(file.id), 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    (void)file;
#endif
  }

  Status FlushFile(const std::string& path, std::string* err) override {
    // Read-only is enough for fsync, and a new file with the original's permissions may allow
    // no more.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
      int e = errno;
      *err = Describe("open", path, e);
      return FromErrno(e);
    }
    int rc = fsync(fd);
    // Saved before close, which may overwrite errno.
    int e = errno;
    close(fd);
    if (rc != 0) {
      *err = Describe("fsync", path, e);
      return Status::kError;
    }
    return Status::kOk;
  }

  Status Close(File file, std::string* err) override {
    auto work = work_files_.find(static_cast<int>(file.id));
    if (work != work_files_.end()) {
      unlink(work->second.c_str());  // never named: discarded, while its lock still holds
      work_files_.erase(work);
    }
    if (close(static_cast<int>(file.id)) != 0 && errno != EINTR) {
      *err = std::string("close: ") + std::strerror(errno);
      return Status::kError;
    }
    return Status::kOk;
  }

  Status Rename(const std::string& from, const std::string& to, std::string* err) override {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
      return Status::kOk;
    }
    int e = errno;
    if (e == EINVAL || e == ENOSYS) {
      // The file system cannot refuse an existing target in the rename itself: make the new
      // name as a hard link (which refuses an existing one), then drop the old name.
      if (link(from.c_str(), to.c_str()) == 0) {
        // The new name reaches the disk before the old one goes: a power loss in between then
        // leaves both names, never neither.
        std::string sync_err;
        if (SyncDirectory(to, &sync_err) != Status::kOk) {
          unlink(to.c_str());  // the file keeps the one name it had
          *err = "rename(" + from + ", " + to + "): " + sync_err;
          return Status::kError;
        }
        if (unlink(from.c_str()) == 0 || errno == ENOENT) return Status::kOk;
        // The old name stays (a sticky folder, where this process may add names but not remove
        // another user's): the file was not renamed, and the caller must not take it for moved.
        // The new name goes again where it can; where it cannot (the same folder's rule holds
        // for it), the error says that the file has both.
        e = errno;
        const bool undone = unlink(to.c_str()) == 0;
        *err = "rename(" + from + ", " + to + "): the old name cannot be removed (" +
               std::strerror(e) + ")" + (undone ? "" : ": the file has both names");
        return Status::kError;
      }
      e = errno;
      if (e == EPERM || e == EOPNOTSUPP) {
        // No hard links either (FAT): refuse a taken name by looking first.
        if (EntryExists(to)) {
          *err = "rename(" + from + ", " + to + "): the new name is taken";
          return Status::kExists;
        }
        if (rename(from.c_str(), to.c_str()) == 0) {
          return Status::kOk;
        }
        e = errno;
      }
    }
    *err = "rename(" + from + ", " + to + "): " + std::strerror(e);
    return FromErrno(e);
  }

  Status Exchange(const std::string& a, const std::string& b, std::string* err) override {
    if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) {
      return Status::kOk;
    }
    const int e = errno;
    *err = "exchange(" + a + ", " + b + "): " + std::strerror(e);
    // A file system that cannot exchange in one step (FAT, some network ones) says EINVAL.
    return e == EINVAL || e == ENOSYS ? Status::kUnsupported : FromErrno(e);
  }

  Status RenameReplacing(const std::string& from, const std::string& to,
                         std::string* err) override {
    const Status status = RenameReplacingOnly(from, to, err);
    if (status != Status::kOk) return status;
    std::string ignored;
    SyncDirectory(to, &ignored);
    return Status::kOk;
  }

  Status Remove(const std::string& path, std::string* err) override {
    if (unlink(path.c_str()) != 0) {
      int e = errno;
      *err = Describe("remove", path, e);
      return FromErrno(e);
    }
    return Status::kOk;
  }

  Status Identify(const std::string& path, FileIdentity* identity, std::string* err) override {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
      int e = errno;
      *err = Describe("stat", path, e);
      return FromErrno(e);
    }
    if (!S_ISREG(st.st_mode)) {
      *err = "stat(" + path + "): not a regular file";
      return Status::kNotRegular;
    }
    *identity = IdentityOf(st);
    return Status::kOk;
  }

  Status CopyOwnerAndPermissions(const std::string& from, const std::string& to,
                                 std::string* err) override {
    struct stat st;
    if (lstat(from.c_str(), &st) != 0) {
      int e = errno;
      *err = Describe("stat", from, e);
      return FromErrno(e);
    }
    // Root may give the file away; anyone may give it a group they belong to. Either way the
    // owner comes first: a change of owner clears the set-user and set-group bits.
    uid_t owner;
    gid_t group;
    NewOwnerAndGroup(st, &owner, &group);
    if ((owner != static_cast<uid_t>(-1) || group != static_cast<gid_t>(-1)) &&
        fchownat(AT_FDCWD, to.c_str(), owner, group, AT_SYMLINK_NOFOLLOW) != 0) {
      int e = errno;
      *err = Describe("chown", to, e);
      return FromErrno(e);
    }
    // The read, write and execute bits; never set-user or set-group on a file we made.
    if (chmod(to.c_str(), st.st_mode & 0777) != 0) {
      int e = errno;
      *err = Describe("chmod", to, e);
      return FromErrno(e);
    }
    return Status::kOk;
  }

  Status LockFolders(std::span<const std::string> dirs, bool wait, FolderLocks* locks,
                     std::string* err) override {
    // Opened and known by device and inode, so that two spellings of one folder are one lock
    // and every process takes them in the same order.
    std::vector<std::pair<std::pair<dev_t, ino_t>, int>> folders;
    for (const std::string& dir : dirs) {
      const std::string name = dir.empty() ? "." : dir;
      int fd = open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      // A folder that cannot be opened or examined is passed over, so kOk does not promise a lock
      // for each of `dirs`.
      if (fd < 0) continue;
      struct stat st;
      if (fstat(fd, &st) != 0) {
        close(fd);
        continue;
      }
      folders.push_back({{st.st_dev, st.st_ino}, fd});
    }
    std::sort(folders.begin(), folders.end());
    locks->ids.clear();
    Status status = Status::kOk;
    for (std::size_t i = 0; i < folders.size(); ++i) {
      const int fd = folders[i].second;
      // Sorting has put equal folders side by side. The second descriptor must not be locked:
      // flock treats separately opened descriptors as rivals, so "" and "." would make this
      // process wait for itself.
      if (i > 0 && folders[i].first == folders[i - 1].first) {
        close(fd);
        continue;
      }
      // After a failure the loop keeps going only to close the descriptors not yet handled; those
      // already locked are closed by ReleaseFolders at the end.
      if (status != Status::kOk) {
        close(fd);
        continue;
      }
      int rc = TakeLock(fd, wait);
      if (rc == 0) {
        // The open descriptor is the lock, so it stays open and now belongs to `locks`.
        locks->ids.push_back(fd);
        continue;
      }
      const int e = errno;
      close(fd);
      if (e == EWOULDBLOCK) {
        *err = wait ? "lock: interrupted while waiting for another run"
                    : "lock: another run holds a folder";
        status = Status::kBusy;
      } else if (e != ENOLCK && e != EINVAL && e != EBADF && e != EOPNOTSUPP) {
        // A file system without locks on folders (NFS takes flock for a record lock, which a
        // folder opened for reading cannot have) cannot be locked, only used.
        *err = std::string("lock: ") + std::strerror(e);
        status = Status::kError;
      }
    }
    if (status != Status::kOk) ReleaseFolders(locks);
    return status;
  }

  void ReleaseFolders(FolderLocks* locks) override {
    for (std::intptr_t fd : locks->ids) close(static_cast<int>(fd));  // drops the lock
    locks->ids.clear();
  }

  Status SyncDirectory(const std::string& path, std::string* err) override {
    std::string::size_type slash = path.rfind('/');
    // `path` names an entry, and its parent folder is what gets synced. The slash is kept so that
    // "/x" gives "/" and not an empty name; "a/b" gives "a/" and "b" gives ".".
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      *err = Describe("open", dir, errno);
      return Status::kError;
    }
    int rc = fsync(fd);
    int e = errno;
    close(fd);
    if (rc != 0 && e != EINVAL) {  // some file systems cannot sync a directory, and need not
      *err = Describe("fsync", dir, e);
      return Status::kError;
    }
    return Status::kOk;
  }

 private:
  // rename(2), without the folder's sync.
  static Status RenameReplacingOnly(const std::string& from, const std::string& to,
                                    std::string* err) {
    if (rename(from.c_str(), to.c_str()) == 0) return Status::kOk;
    const int e = errno;
    *err = "rename(" + from + ", " + to + "): " + std::strerror(e);
    return FromErrno(e);
  }

  // The work files of CreateUnnamed not yet named, by their descriptor.
  std::map<int, std::string> work_files_;
};

}  // namespace

FileSystem& SystemFileSystem() {
  // Built on the first call and shared by all callers; the language makes that first construction
  // thread-safe.
  static PosixFileSystem fs;
  return fs;
}

File OpenStandardStream(StandardStream stream) {
  return File{stream == StandardStream::kInput ? STDIN_FILENO : STDOUT_FILENO};
}

bool IdentifyStandardStream(StandardStream stream, FileIdentity* identity) {
  struct stat st;
  if (fstat(stream == StandardStream::kInput ? STDIN_FILENO : STDOUT_FILENO, &st) != 0 ||
      !S_ISREG(st.st_mode)) {
    return false;
  }
  *identity = IdentityOf(st);
  return true;
}

bool IsTerminal(StandardStream stream) {
  return isatty(stream == StandardStream::kInput ? STDIN_FILENO : STDOUT_FILENO) != 0;
}

}  // namespace platform
