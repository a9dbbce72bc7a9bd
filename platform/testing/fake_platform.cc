#include "platform/testing/fake_platform.h"

#include <algorithm>

#include "platform/names.h"

namespace platform {
namespace {

std::string Parent(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

std::string Leaf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Join(const std::string& dir, const std::string& name) {
  return dir.empty() ? name : dir + "/" + name;
}

}  // namespace

void FakeFileSystem::Put(const std::string& path, std::vector<std::uint8_t> bytes, unsigned mode) {
  Entry& e = entries_[path];
  e = Entry{false, std::move(bytes), mode, next_number_++, clock_++};
}

void FakeFileSystem::MakeFolder(const std::string& path) {
  entries_[path] = Entry{true, {}, 0755, next_number_++, clock_++};
}

std::vector<std::uint8_t> FakeFileSystem::Bytes(const std::string& path) const {
  auto it = entries_.find(path);
  return it == entries_.end() ? std::vector<std::uint8_t>() : it->second.bytes;
}

std::vector<std::string> FakeFileSystem::Paths() const {
  std::vector<std::string> paths;
  for (const auto& [path, entry] : entries_) paths.push_back(path);
  return paths;
}

Status FakeFileSystem::Missing(const char* op, const std::string& path, std::string* err) const {
  *err = std::string(op) + "(" + path + "): no such file or directory";
  return Status::kNotFound;
}

Status FakeFileSystem::Resolve(std::string_view name, std::string* path, std::string* err) {
  std::string current;
  bool missing = false;
  for (const std::string& component : SplitPath(name).components) {
    const std::string exact = Join(current, component);
    if (missing || entries_.count(exact) != 0) {
      current = exact;
      continue;
    }
    std::vector<std::string> matches;
    for (const auto& [p, entry] : entries_) {
      if (Parent(p) == current && EqualIgnoringCase(Leaf(p), component)) matches.push_back(p);
    }
    if (matches.size() > 1) {
      *path = exact;
      *err = "resolve(" + std::string(name) + "): several spellings";
      return Status::kAmbiguous;
    }
    missing = matches.empty();
    current = missing ? exact : matches.front();
  }
  *path = current;
  return missing ? Missing("resolve", std::string(name), err) : Status::kOk;
}

Status FakeFileSystem::ListSpellings(std::string_view dir, std::span<const std::string> leaves,
                                     std::vector<std::string>* paths, std::string*) {
  paths->clear();
  for (const auto& [p, entry] : entries_) {
    if (Parent(p) != dir) continue;
    if (leaves.empty()) paths->push_back(p);
    for (const std::string& leaf : leaves) {
      if (EqualIgnoringCase(Leaf(p), leaf)) {
        paths->push_back(p);
        break;
      }
    }
  }
  return Status::kOk;
}

EntryKind FakeFileSystem::Kind(const std::string& path, std::uint64_t* size) {
  auto it = entries_.find(path);
  if (it == entries_.end()) return EntryKind::kMissing;
  if (size != nullptr) *size = it->second.bytes.size();
  return it->second.folder ? EntryKind::kDirectory : EntryKind::kRegular;
}

Status FakeFileSystem::Identify(const std::string& path, FileIdentity* identity, std::string* err) {
  auto it = entries_.find(path);
  if (it == entries_.end()) return Missing("stat", path, err);
  if (it->second.folder) return *err = "stat(" + path + "): a folder", Status::kNotRegular;
  *identity = {1, it->second.number, it->second.bytes.size(), it->second.modified};
  return Status::kOk;
}

Status FakeFileSystem::OpenRead(const std::string& path, File* file, std::string* err) {
  auto it = entries_.find(path);
  if (it == entries_.end()) return Missing("open", path, err);
  if (it->second.folder) return *err = "open(" + path + "): a folder", Status::kNotRegular;
  open_[next_file_] = {path, 0};
  file->id = next_file_++;
  return Status::kOk;
}

Status FakeFileSystem::CreateNew(const std::string& path, File* file, std::string* err) {
  if (entries_.count(path) != 0) return *err = "create(" + path + "): exists", Status::kExists;
  const std::string parent = Parent(path);
  if (!parent.empty() && entries_.count(parent) == 0) return Missing("create", path, err);
  Put(path, {});
  open_[next_file_] = {path, 0};
  file->id = next_file_++;
  return Status::kOk;
}

FakeFileSystem::Entry& FakeFileSystem::EntryOf(std::intptr_t id, const Open& open) {
  return open.path.empty() ? unnamed_[id] : entries_[open.path];
}

Status FakeFileSystem::CreateUnnamed(const std::string& dir, File* file, std::string* err) {
  const std::string folder = dir.empty() || dir == "/" ? dir : dir.substr(0, dir.size() - 1);
  if (!folder.empty()) {
    auto it = entries_.find(folder);
    if (it == entries_.end() || !it->second.folder) return Missing("create", dir, err);
  }
  unnamed_[next_file_] = Entry{false, {}, 0644, next_number_++, clock_++};
  open_[next_file_] = {"", 0};
  file->id = next_file_++;
  return Status::kOk;
}

Status FakeFileSystem::GiveName(File file, const std::string& path, bool replace,
                                std::string* err) {
  auto open = open_.find(file.id);
  if (open == open_.end() || !open->second.path.empty()) {
    return *err = "link(" + path + "): no unnamed file", Status::kError;
  }
  auto taken = entries_.find(path);
  Entry made = std::move(unnamed_[file.id]);
  if (taken != entries_.end()) {
    if (taken->second.folder) {
      unnamed_[file.id] = std::move(made);
      return *err = "link(" + path + "): a folder", replace ? Status::kNotRegular : Status::kExists;
    }
    if (!replace) {
      unnamed_[file.id] = std::move(made);
      return *err = "link(" + path + "): exists", Status::kExists;
    }
    made.mode = taken->second.mode;
  } else if (const std::string parent = Parent(path);
             !parent.empty() && entries_.count(parent) == 0) {
    unnamed_[file.id] = std::move(made);
    return Missing("link", path, err);
  }
  unnamed_.erase(file.id);
  entries_[path] = std::move(made);
  open->second.path = path;
  return Status::kOk;
}

Status FakeFileSystem::Read(File file, std::span<std::uint8_t> buffer, std::size_t* got,
                            std::string* err) {
  auto it = open_.find(file.id);
  if (it == open_.end()) return *err = "read: not open", Status::kError;
  const std::vector<std::uint8_t>& bytes = EntryOf(file.id, it->second).bytes;
  const std::size_t n = std::min(buffer.size(), bytes.size() - it->second.position);
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(it->second.position), n, buffer.begin());
  it->second.position += n;
  *got = n;
  return Status::kOk;
}

Status FakeFileSystem::Write(File file, std::span<const std::uint8_t> data, std::string* err) {
  auto it = open_.find(file.id);
  if (it == open_.end()) return *err = "write: not open", Status::kError;
  Entry& entry = EntryOf(file.id, it->second);
  entry.bytes.insert(entry.bytes.end(), data.begin(), data.end());
  entry.modified = clock_++;
  return Status::kOk;
}

Status FakeFileSystem::FlushFile(const std::string& path, std::string* err) {
  auto it = entries_.find(path);
  if (it == entries_.end()) return Missing("fsync", path, err);
  if (it->second.folder) return *err = "fsync(" + path + "): a folder", Status::kNotRegular;
  return Status::kOk;
}

Status FakeFileSystem::Close(File file, std::string* err) {
  if (open_.erase(file.id) == 0) return *err = "close: not open", Status::kError;
  unnamed_.erase(file.id);  // discarded when it was never named
  return Status::kOk;
}

Status FakeFileSystem::Rename(const std::string& from, const std::string& to, std::string* err) {
  if (entries_.count(from) == 0) return Missing("rename", from, err);
  if (entries_.count(to) != 0) return *err = "rename(" + to + "): taken", Status::kExists;
  return RenameReplacing(from, to, err);
}

Status FakeFileSystem::RenameReplacing(const std::string& from, const std::string& to,
                                       std::string* err) {
  auto it = entries_.find(from);
  if (it == entries_.end()) return Missing("rename", from, err);
  Entry moved = std::move(it->second);
  entries_.erase(it);
  entries_[to] = std::move(moved);
  return Status::kOk;
}

Status FakeFileSystem::Exchange(const std::string& a, const std::string& b, std::string* err) {
  if (!exchange_) return *err = "exchange(" + a + ", " + b + "): unsupported", Status::kUnsupported;
  auto first = entries_.find(a);
  auto second = entries_.find(b);
  if (first == entries_.end()) return Missing("exchange", a, err);
  if (second == entries_.end()) return Missing("exchange", b, err);
  std::swap(first->second, second->second);
  return Status::kOk;
}

Status FakeFileSystem::CopyOwnerAndPermissions(const std::string& from, const std::string& to,
                                               std::string* err) {
  auto source = entries_.find(from);
  auto target = entries_.find(to);
  if (source == entries_.end() || target == entries_.end()) return Missing("chmod", to, err);
  target->second.mode = source->second.mode;
  return Status::kOk;
}

Status FakeFileSystem::Remove(const std::string& path, std::string* err) {
  auto it = entries_.find(path);
  if (it == entries_.end()) return Missing("remove", path, err);
  if (it->second.folder) return *err = "remove(" + path + "): a folder", Status::kNotRegular;
  entries_.erase(it);
  return Status::kOk;
}

Status FakeFileSystem::LockFolders(std::span<const std::string>, bool, FolderLocks* locks,
                                   std::string*) {
  locks->ids = {1};
  return Status::kOk;
}

}  // namespace platform
