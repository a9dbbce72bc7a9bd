// A test seam, built for the tests only: wrappers around the file system and the command runner
// that count every file operation and fail (or act on) the k-th one, so that tests can prove
// what a failure at any point leaves behind.
#ifndef QUORVEL_PLATFORM_TESTING_FAULT_INJECTION_H_
#define QUORVEL_PLATFORM_TESTING_FAULT_INJECTION_H_

#include <functional>
#include <string>
#include <vector>

#include "platform/command.h"
#include "platform/files.h"

namespace platform {

/// Counts operations (resolve, list, stat, lock, open, create, link, read, write, flush, close,
/// chmod, rename, exchange, remove, run) across the wrappers that share it.
class FaultInjector {
 public:
  /// The k-th operation (counting from 1) fails with `status`; 0 fails none.
  void FailAt(int k, Status status = Status::kError) {
    fail_at_ = k;
    status_ = status;
  }
  /// The k-th operation fails too (with the same status), so that a failure can be followed
  /// by another, as in the clean-up after it; 0 fails no second one.
  void AlsoFailAt(int k) { also_fail_at_ = k; }
  /// Calls `action` just before the k-th operation would run (for instance, to end the process).
  void ActAt(int k, std::function<void()> action) {
    act_at_ = k;
    action_ = std::move(action);
  }
  /// Calls `action` just before the first operation that the log names `op`
  /// ("rename QUORVEL.TMP a.92t"), instead of the k-th one.
  void ActOn(std::string op, std::function<void()> action) {
    act_on_ = std::move(op);
    action_ = std::move(action);
  }
  /// Exchange answers kUnsupported from now on, as a system without it does.
  void WithoutExchange() { exchange_ = false; }
  bool exchange() const { return exchange_; }
  int operations() const { return count_; }
  /// The operations that failed ("rename #7", and "remove #9" after a second one, joined by
  /// ", "); empty while none has.
  const std::string& injected() const { return injected_; }

  /// Every operation so far, in order: its name and what it acted on ("rename a.92t a.bak");
  /// a read, write, flush or close of an open file names no file.
  const std::vector<std::string>& log() const { return log_; }

  /// Counts one operation named `op` on `what`; true (with *status and *err set) when it must
  /// fail.
  bool Next(const char* op, const std::string& what, Status* status, std::string* err);

 private:
  int count_ = 0;
  int fail_at_ = 0;
  int also_fail_at_ = 0;
  int act_at_ = 0;
  std::string act_on_;
  Status status_ = Status::kError;
  bool exchange_ = true;
  std::function<void()> action_;
  std::string injected_;
  std::vector<std::string> log_;
};

class FaultyFileSystem final : public FileSystem {
 public:
  FaultyFileSystem(FileSystem& inner, FaultInjector& injector)
      : inner_(inner), injector_(injector) {}

  Status Resolve(std::string_view name, std::string* path, std::string* err) override;
  Status ListSpellings(std::string_view dir, std::span<const std::string> leaves,
                       std::vector<std::string>* paths, std::string* err) override;
  /// A failure makes the entry look missing.
  EntryKind Kind(const std::string& path, std::uint64_t* size) override;
  Status Identify(const std::string& path, FileIdentity* identity, std::string* err) override;
  Status LockFolders(std::span<const std::string> dirs, bool wait, FolderLocks* locks,
                     std::string* err) override;
  void ReleaseFolders(FolderLocks* locks) override { inner_.ReleaseFolders(locks); }
  Status OpenRead(const std::string& path, File* file, std::string* err) override;
  Status CreateNew(const std::string& path, File* file, std::string* err) override;
  Status CreateUnnamed(const std::string& dir, File* file, std::string* err) override;
  Status GiveName(File file, const std::string& path, bool replace, std::string* err) override;
  Status Read(File file, std::span<std::uint8_t> buffer, std::size_t* got,
              std::string* err) override;
  Status Write(File file, std::span<const std::uint8_t> data, std::string* err) override;
  Status Flush(File file, std::string* err) override;
  void StartFlush(File file) override { inner_.StartFlush(file); }
  Status FlushFile(const std::string& path, std::string* err) override;
  Status Close(File file, std::string* err) override;
  Status Rename(const std::string& from, const std::string& to, std::string* err) override;
  Status CopyOwnerAndPermissions(const std::string& from, const std::string& to,
                                 std::string* err) override;
  Status SyncDirectory(const std::string& path, std::string* err) override;
  Status RenameReplacing(const std::string& from, const std::string& to, std::string* err) override;
  /// Logged as "exchange A B".
  Status Exchange(const std::string& a, const std::string& b, std::string* err) override;
  Status Remove(const std::string& path, std::string* err) override;

 private:
  FileSystem& inner_;
  FaultInjector& injector_;
};

class FaultyCommandRunner final : public CommandRunner {
 public:
  FaultyCommandRunner(CommandRunner& inner, FaultInjector& injector)
      : inner_(inner), injector_(injector) {}
  RunResult Run(std::string_view command_line) override;

 private:
  CommandRunner& inner_;
  FaultInjector& injector_;
};

}  // namespace platform

#endif  // QUORVEL_PLATFORM_TESTING_FAULT_INJECTION_H_
