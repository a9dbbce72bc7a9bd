/*
 * Forwards file operations and command lines to a wrapped implementation after offering each to a
 * shared FaultInjector. A wrapper method calls Next first, which counts and logs the operation and
 * says whether it must fail; if so, the method reports the injected status, and otherwise it
 * passes the call on unchanged. Because both wrappers can hold the same injector, files and
 * commands are numbered in one sequence. Write and Close still reach the wrapped file system when
 * they fail, because a real failure there leaves effects behind.
 */
#include "platform/testing/fault_injection.h"

namespace platform {

// The count goes up first, so the first operation is 1 and a setting of 0 matches none. The action
// runs before the failure test, so one operation can both act and fail. On false, *status and *err
// stay as they were.
bool FaultInjector::Next(const char* op, const std::string& what, Status* status,
                         std::string* err) {
  ++count_;
  log_.push_back(what.empty() ? std::string(op) : std::string(op) + " " + what);
  if (count_ == act_at_ && action_) action_();
  // The whole log entry must match, operands included. The name is cleared before the call, so the
  // action runs once even if it performs the same operation through these wrappers.
  if (!act_on_.empty() && log_.back() == act_on_ && action_) {
    act_on_.clear();
    action_();
  }
  // With 7 and 9 set, operation 8 between them still runs.
  if (count_ != fail_at_ && count_ != also_fail_at_) return false;
  *status = status_;
  *err = std::string(op) + ": injected failure";
  if (!injected_.empty()) injected_ += ", ";
  injected_ += std::string(op) + " #" + std::to_string(count_);
  return true;
}

Status FaultyFileSystem::Resolve(std::string_view name, std::string* path, std::string* err) {
  Status s;
  // The caller gets the name back as given, so *path is set on this failure too.
  if (injector_.Next("resolve", std::string(name), &s, err)) {
    *path = std::string(name);
    return s;
  }
  return inner_.Resolve(name, path, err);
}

Status FaultyFileSystem::ListSpellings(std::string_view dir, std::span<const std::string> leaves,
                                       std::vector<std::string>* paths, std::string* err) {
  Status s;
  // The current folder is logged as "list .", not as a bare "list".
  if (injector_.Next("list", dir.empty() ? "." : std::string(dir), &s, err)) return s;
  return inner_.ListSpellings(dir, leaves, paths, err);
}

EntryKind FaultyFileSystem::Kind(const std::string& path, std::uint64_t* size) {
  Status s;
  std::string err;
  // The return type has no room for an error, so the status and message are dropped, and *size is
  // not written.
  if (injector_.Next("stat", path, &s, &err)) return EntryKind::kMissing;
  return inner_.Kind(path, size);
}

Status FaultyFileSystem::Identify(const std::string& path, FileIdentity* identity,
                                  std::string* err) {
  Status s;
  if (injector_.Next("stat", path, &s, err)) return s;
  return inner_.Identify(path, identity, err);
}

Status FaultyFileSystem::LockFolders(std::span<const std::string> dirs, bool wait,
                                     FolderLocks* locks, std::string* err) {
  Status s;
  // The log does not name the folders, and a failure takes no lock.
  if (injector_.Next("lock", "", &s, err)) return s;
  return inner_.LockFolders(dirs, wait, locks, err);
}

Status FaultyFileSystem::OpenRead(const std::string& path, File* file, std::string* err) {
  Status s;
  if (injector_.Next("open", path, &s, err)) return s;
  return inner_.OpenRead(path, file, err);
}

Status FaultyFileSystem::CreateNew(const std::string& path, File* file, std::string* err) {
  Status s;
  if (injector_.Next("create", path, &s, err)) return s;
  return inner_.CreateNew(path, file, err);
}

Status FaultyFileSystem::CreateUnnamed(const std::string& dir, File* file, std::string* err) {
  Status s;
  // For the folder "" the entry is "create (unnamed)".
  if (injector_.Next("create", dir + "(unnamed)", &s, err)) return s;
  return inner_.CreateUnnamed(dir, file, err);
}

Status FaultyFileSystem::GiveName(File file, const std::string& path, bool replace,
                                  std::string* err) {
  Status s;
  if (injector_.Next(replace ? "link-replacing" : "link", path, &s, err)) return s;
  return inner_.GiveName(file, path, replace, err);
}

Status FaultyFileSystem::Read(File file, std::span<std::uint8_t> buffer, std::size_t* got,
                              std::string* err) {
  Status s;
  if (injector_.Next("read", "", &s, err)) return s;
  return inner_.Read(file, buffer, got, err);
}

Status FaultyFileSystem::Write(File file, std::span<const std::uint8_t> data, std::string* err) {
  Status s;
  if (injector_.Next("write", "", &s, err)) {
    // A failing write may have stored part of the data, as a full disk does.
    std::string ignored;
    // Half is rounded down: 5 bytes store 2, and 1 byte stores none. The inner message goes to a
    // string of its own, so *err keeps the injected one.
    inner_.Write(file, data.first(data.size() / 2), &ignored);
    return s;
  }
  return inner_.Write(file, data, err);
}

Status FaultyFileSystem::Flush(File file, std::string* err) {
  Status s;
  if (injector_.Next("flush", "", &s, err)) return s;
  return inner_.Flush(file, err);
}

Status FaultyFileSystem::FlushFile(const std::string& path, std::string* err) {
  Status s;
  if (injector_.Next("flush", path, &s, err)) return s;
  return inner_.FlushFile(path, err);
}

Status FaultyFileSystem::Close(File file, std::string* err) {
  Status s;
  if (injector_.Next("close", "", &s, err)) {
    std::string ignored;
    // The file is really closed although the caller is told otherwise, so an injected failure
    // leaks no open file.
    inner_.Close(file, &ignored);
    return s;
  }
  return inner_.Close(file, err);
}

Status FaultyFileSystem::Rename(const std::string& from, const std::string& to, std::string* err) {
  Status s;
  if (injector_.Next("rename", from + " " + to, &s, err)) return s;
  return inner_.Rename(from, to, err);
}

Status FaultyFileSystem::CopyOwnerAndPermissions(const std::string& from, const std::string& to,
                                                 std::string* err) {
  Status s;
  if (injector_.Next("chmod", to, &s, err)) return s;
  return inner_.CopyOwnerAndPermissions(from, to, err);
}

Status FaultyFileSystem::SyncDirectory(const std::string& path, std::string* err) {
  Status s;
  if (injector_.Next("flush", "folder of " + path, &s, err)) return s;
  return inner_.SyncDirectory(path, err);
}

Status FaultyFileSystem::RenameReplacing(const std::string& from, const std::string& to,
                                         std::string* err) {
  Status s;
  // Logged just as Rename is, so ActOn cannot tell the two apart.
  if (injector_.Next("rename", from + " " + to, &s, err)) return s;
  return inner_.RenameReplacing(from, to, err);
}

Status FaultyFileSystem::Exchange(const std::string& a, const std::string& b, std::string* err) {
  Status s;
  if (injector_.Next("exchange", a + " " + b, &s, err)) return s;
  // An injected failure comes first. This refusal is counted and logged, but is not listed in
  // injected().
  if (!injector_.exchange()) {
    *err = "exchange(" + a + ", " + b + "): unsupported";
    return Status::kUnsupported;
  }
  return inner_.Exchange(a, b, err);
}

Status FaultyFileSystem::Remove(const std::string& path, std::string* err) {
  Status s;
  if (injector_.Next("remove", path, &s, err)) return s;
  return inner_.Remove(path, err);
}

RunResult FaultyCommandRunner::Run(std::string_view command_line) {
  Status s;
  RunResult result;
  // The message goes straight into the result. The status is not used, since the kind set below
  // tells the caller that the command did not start.
  if (injector_.Next("run", std::string(command_line), &s, &result.err)) {
    result.kind = RunResult::Kind::kCannotStart;
    return result;
  }
  return inner_.Run(command_line);
}

}  // namespace platform
