// In-memory stand-ins for the platform, for the tests only: a file system of paths and bytes
// that never touches the disk, a command runner that calls back into the test, and a console
// that keeps what it is given. Put the fault-injection wrappers around them to fail any
// operation and log them all.
#ifndef QUORVEL_PLATFORM_TESTING_FAKE_PLATFORM_H_
#define QUORVEL_PLATFORM_TESTING_FAKE_PLATFORM_H_

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/command.h"
#include "platform/console.h"
#include "platform/files.h"

namespace platform {

/// Folders and regular files by path ("/" between components, relative to the current folder,
/// which is ""). The current folder is the root: "/a" is "a". Names are walked as on the disk:
/// "." is the folder it is in, ".." the one above, and every component but the last must be a
/// folder. Resolve matches them as FileSystem says: exact spelling first, else the one entry
/// equal ignoring ASCII case. A rename never replaces, and takes what a folder holds with it; a
/// folder cannot be removed. Two names are exchanged in one step, or, after WithoutExchange, not
/// at all, as on Windows. The paths of Put, MakeFolder, Exists, Bytes and Paths are the fake's
/// own: relative, with no "." or "..".
class FakeFileSystem final : public FileSystem {
 public:
  FakeFileSystem() = default;

  /// Exchange answers kUnsupported from now on.
  void WithoutExchange() { exchange_ = false; }

  /// Puts a file at `path` (its folders must exist), replacing what was there.
  void Put(const std::string& path, std::vector<std::uint8_t> bytes, unsigned mode = 0644);
  void MakeFolder(const std::string& path);
  /// True when an entry of exactly that path exists.
  bool Exists(const std::string& path) const { return entries_.count(path) != 0; }
  /// The bytes of the file at exactly `path`; empty when there is none.
  std::vector<std::uint8_t> Bytes(const std::string& path) const;
  /// Every path, sorted.
  std::vector<std::string> Paths() const;

  Status Resolve(std::string_view name, std::string* path, std::string* err) override;
  Status ListSpellings(std::string_view dir, std::span<const std::string> leaves,
                       std::vector<std::string>* paths, std::string* err) override;
  EntryKind Kind(const std::string& path, std::uint64_t* size) override;
  Status Identify(const std::string& path, FileIdentity* identity, std::string* err) override;
  Status OpenRead(const std::string& path, File* file, std::string* err) override;
  Status CreateNew(const std::string& path, File* file, std::string* err) override;
  Status CreateUnnamed(const std::string& dir, File* file, std::string* err) override;
  Status GiveName(File file, const std::string& path, bool replace, std::string* err) override;
  Status Read(File file, std::span<std::uint8_t> buffer, std::size_t* got,
              std::string* err) override;
  Status Write(File file, std::span<const std::uint8_t> data, std::string* err) override;
  Status Flush(File, std::string*) override { return Status::kOk; }
  void StartFlush(File) override {}
  Status FlushFile(const std::string& path, std::string* err) override;
  Status Close(File file, std::string* err) override;
  Status Rename(const std::string& from, const std::string& to, std::string* err) override;
  Status CopyOwnerAndPermissions(const std::string& from, const std::string& to,
                                 std::string* err) override;
  Status SyncDirectory(const std::string&, std::string*) override { return Status::kOk; }
  Status RenameReplacing(const std::string& from, const std::string& to, std::string* err) override;
  Status Exchange(const std::string& a, const std::string& b, std::string* err) override;
  Status Remove(const std::string& path, std::string* err) override;
  Status LockFolders(std::span<const std::string> dirs, bool wait, FolderLocks* locks,
                     std::string* err) override;
  void ReleaseFolders(FolderLocks* locks) override { locks->ids.clear(); }

 private:
  struct Entry {
    bool folder = false;
    std::vector<std::uint8_t> bytes;
    unsigned mode = 0644;
    std::uint64_t number = 0;   // a new one for every entry made
    std::int64_t modified = 0;  // a new one for every change
  };
  struct Open {
    std::string path;  // "" while a file of CreateUnnamed has no name
    std::size_t position = 0;
  };
  Status Missing(const char* op, const std::string& path, std::string* err) const;
  Entry& EntryOf(std::intptr_t id, const Open& open);
  /// True for the current folder ("") and a folder's path.
  bool IsFolder(const std::string& key) const;
  /// The fake's own path of the entry `path` would name, walked as the disk walks it; false
  /// when it can name none (a component before the last is no folder).
  bool Key(std::string_view path, std::string* key) const;
  std::map<std::string, Entry>::iterator Find(const std::string& path);
  /// Moves the entry `from` to `to` (paths of the fake), a folder with everything it holds.
  /// Both are copied first: a key of the map itself goes while it moves.
  void Move(std::string from, std::string to);

  std::map<std::string, Entry> entries_;
  std::map<std::intptr_t, Open> open_;
  std::map<std::intptr_t, Entry> unnamed_;  // files of CreateUnnamed not yet named
  std::intptr_t next_file_ = 1;
  std::uint64_t next_number_ = 1;
  std::int64_t clock_ = 1;
  bool exchange_ = true;
};

/// A console that keeps what both of its streams were given, in order, as one text.
class CapturingConsole final : public Console {
 public:
  void Out(std::string_view text) override { out_ += text; }
  void Err(std::string_view text) override { out_ += text; }
  const std::string& text() const { return out_; }

 private:
  std::string out_;
};

/// Runs every command line through `run`, which acts on the test's fake file system as the
/// program would.
class FakeCommandRunner final : public CommandRunner {
 public:
  explicit FakeCommandRunner(std::function<RunResult(std::string_view)> run)
      : run_(std::move(run)) {}
  RunResult Run(std::string_view command_line) override { return run_(command_line); }

 private:
  std::function<RunResult(std::string_view)> run_;
};

}  // namespace platform

#endif  // QUORVEL_PLATFORM_TESTING_FAKE_PLATFORM_H_
