/*
 * Keeps a whole file system in one flat map from normalized path to entry, where folders are
 * entries too and the empty key is the root. Most operations turn the caller's path into such a
 * key by walking it, then work on the map. An open file is a record of key and position, and its
 * contents are looked up again at each read or write. A file without a name waits in a second map,
 * under its handle's id, until it is given a name or closed. Renames and exchanges move whole
 * subtrees together with the open handles on them.
 */
#include "platform/testing/fake_platform.h"

#include <algorithm>

#include "platform/names.h"

namespace platform {
namespace {

// "a/b" gives "a", and "a" gives "", the key of the root. The parent of "" is "" again, so ".." at
// the root stays there.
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

// A name joined to a path as the program gave it: "" and a folder ending in "/" take it as it is.
std::string JoinShown(const std::string& dir, const std::string& name) {
  return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

}  // namespace

// The path is used as the key just as given, so it must already be in normalized form, such as
// "a/b" with no leading slash, "." or "..". Parent folders are not made: without an entry for "a",
// the walk in Key stops before it reaches "a/b".
void FakeFileSystem::Put(const std::string& path, std::vector<std::uint8_t> bytes, unsigned mode) {
  Entry& e = entries_[path];
  // Replacing an entry gives it a new number as well as a new time, so Identify reports another
  // file even when the bytes are equal.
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

// Returns the status as well as setting the message, so that callers can report a missing path in
// one return statement.
Status FakeFileSystem::Missing(const char* op, const std::string& path, std::string* err) const {
  *err = std::string(op) + "(" + path + "): no such file or directory";
  return Status::kNotFound;
}

bool FakeFileSystem::IsFolder(const std::string& key) const {
  // The root counts as a folder without an entry in the map.
  if (key.empty()) return true;
  auto it = entries_.find(key);
  return it != entries_.end() && it->second.folder;
}

// Fails when a component has to be looked up in something that is not a folder. The last component
// itself is not checked, so a key can name something yet to be created: with folder "a", "a/./new"
// gives "a/new" whether or not it exists.
bool FakeFileSystem::Key(std::string_view path, std::string* key) const {
  key->clear();
  for (const std::string& component : SplitPath(path).components) {
    // As on the disk, every component but the last is walked into: it must be a folder.
    if (!IsFolder(*key)) return false;
    if (component == "..") {
      *key = Parent(*key);
    } else if (component != ".") {
      *key = Join(*key, component);
    }
  }
  return true;
}

std::map<std::string, FakeFileSystem::Entry>::iterator FakeFileSystem::Find(
    const std::string& path) {
  std::string key;
  return Key(path, &key) ? entries_.find(key) : entries_.end();
}

// Finds the spelling on disk of a name typed in any letter case. With "Data/A.txt" stored,
// "data/a.TXT" sets the path to "Data/A.txt". Two strings advance together: the key for lookups,
// and the shown path, which keeps a leading slash and dots as typed.
Status FakeFileSystem::Resolve(std::string_view name, std::string* path, std::string* err) {
  const PathParts parts = SplitPath(name);
  std::string shown = parts.absolute ? "/" : "";  // the spelling on "disk", "." and ".." as typed
  std::string key;
  bool missing = false;
  for (const std::string& component : parts.components) {
    const std::string before = shown;
    const std::string exact = JoinShown(before, component);
    shown = exact;
    // Past the first missing component the rest is still appended as typed, so the caller gets a
    // full path even with kNotFound.
    if (missing) continue;
    if (!IsFolder(key)) {
      missing = true;
      continue;
    }
    if (component == "." || component == "..") {
      if (component == "..") key = Parent(key);
      continue;
    }
    // An exact spelling wins before other cases are looked at, so "a" is not ambiguous beside "A".
    if (entries_.count(Join(key, component)) != 0) {
      key = Join(key, component);
      continue;
    }
    // No exact match: the direct children of the folder are compared without regard to case.
    // Asking for "readme" beside "README" and "Readme" finds two and ends as ambiguous.
    std::vector<std::string> matches;
    for (const auto& [p, entry] : entries_) {
      if (Parent(p) == key && EqualIgnoringCase(Leaf(p), component)) matches.push_back(p);
    }
    if (matches.size() > 1) {
      *path = exact;
      *err = "resolve(" + std::string(name) + "): several spellings";
      return Status::kAmbiguous;
    }
    missing = matches.empty();
    if (!missing) {
      key = matches.front();
      shown = JoinShown(before, Leaf(key));
    }
  }
  *path = shown;
  return missing ? Missing("resolve", std::string(name), err) : Status::kOk;
}

Status FakeFileSystem::ListSpellings(std::string_view dir, std::span<const std::string> leaves,
                                     std::vector<std::string>* paths, std::string*) {
  paths->clear();
  std::string key;
  // A folder that is not there yields an empty list and kOk, not an error.
  if (!Key(dir, &key) || !IsFolder(key)) return Status::kOk;
  for (const auto& [p, entry] : entries_) {
    // An entry stored under the root's own key has itself as parent and would otherwise be listed
    // as its own child.
    if (p.empty() || Parent(p) != key) continue;
    const std::string shown = JoinShown(std::string(dir), Leaf(p));
    // No leaves asked for means that all direct children are listed.
    if (leaves.empty()) paths->push_back(shown);
    for (const std::string& leaf : leaves) {
      if (EqualIgnoringCase(Leaf(p), leaf)) {
        paths->push_back(shown);
        // One match is enough: asking for both "a" and "A" must not list the same entry twice.
        break;
      }
    }
  }
  return Status::kOk;
}

EntryKind FakeFileSystem::Kind(const std::string& path, std::uint64_t* size) {
  auto it = Find(path);
  if (it == entries_.end()) return EntryKind::kMissing;
  if (size != nullptr) *size = it->second.bytes.size();
  return it->second.folder ? EntryKind::kDirectory : EntryKind::kRegular;
}

Status FakeFileSystem::Identify(const std::string& path, FileIdentity* identity, std::string* err) {
  auto it = Find(path);
  if (it == entries_.end()) return Missing("stat", path, err);
  // The comma operator fills in the message first and then returns the status; the same form is
  // used for errors below.
  if (it->second.folder) return *err = "stat(" + path + "): a folder", Status::kNotRegular;
  *identity = {1, it->second.number, it->second.bytes.size(), it->second.modified};
  return Status::kOk;
}

Status FakeFileSystem::OpenRead(const std::string& path, File* file, std::string* err) {
  auto it = Find(path);
  if (it == entries_.end()) return Missing("open", path, err);
  if (it->second.folder) return *err = "open(" + path + "): a folder", Status::kNotRegular;
  // The handle keeps the key, not the caller's spelling, so that Move can recognize and update it.
  open_[next_file_] = {it->first, 0};
  file->id = next_file_++;
  return Status::kOk;
}

Status FakeFileSystem::CreateNew(const std::string& path, File* file, std::string* err) {
  std::string key;
  if (!Key(path, &key)) return Missing("create", path, err);
  // The root is refused along with existing entries. A missing parent folder has already failed in
  // Key.
  if (key.empty() || entries_.count(key) != 0) {
    return *err = "create(" + path + "): exists", Status::kExists;
  }
  Put(key, {});
  open_[next_file_] = {key, 0};
  file->id = next_file_++;
  return Status::kOk;
}

// An empty path in the open record marks a file without a name, whose entry is held under the
// handle's id.
FakeFileSystem::Entry& FakeFileSystem::EntryOf(std::intptr_t id, const Open& open) {
  return open.path.empty() ? unnamed_[id] : entries_[open.path];
}

Status FakeFileSystem::CreateUnnamed(const std::string& dir, File* file, std::string* err) {
  std::string key;
  if (!Key(dir, &key) || !IsFolder(key)) return Missing("create", dir, err);
  // The entry and the open record must share one id, so the counter advances only after both are
  // stored.
  unnamed_[next_file_] = Entry{false, {}, 0644, next_number_++, clock_++};
  open_[next_file_] = {"", 0};
  file->id = next_file_++;
  return Status::kOk;
}

// Moves the entry from the unnamed map into the named one under the same handle, which stays open
// and keeps its position. The entry's number goes with it, so a replaced path then identifies as
// the new file.
Status FakeFileSystem::GiveName(File file, const std::string& path, bool replace,
                                std::string* err) {
  auto open = open_.find(file.id);
  if (open == open_.end() || !open->second.path.empty()) {
    return *err = "link(" + path + "): no unnamed file", Status::kError;
  }
  std::string key;
  if (!Key(path, &key)) return Missing("link", path, err);
  auto taken = entries_.find(key);
  unsigned mode = unnamed_[file.id].mode;
  if (key.empty() || taken != entries_.end()) {
    // The root has no entry to look at, so the empty key is tested before the iterator is used.
    if (key.empty() || taken->second.folder) {
      return *err = "link(" + path + "): a folder", replace ? Status::kNotRegular : Status::kExists;
    }
    if (!replace) return *err = "link(" + path + "): exists", Status::kExists;
    // A replaced file passes its permissions on to the one that takes its place.
    mode = taken->second.mode;
  }
  Entry made = std::move(unnamed_[file.id]);
  made.mode = mode;
  unnamed_.erase(file.id);
  entries_[key] = std::move(made);
  open->second.path = key;
  return Status::kOk;
}

Status FakeFileSystem::Read(File file, std::span<std::uint8_t> buffer, std::size_t* got,
                            std::string* err) {
  auto it = open_.find(file.id);
  if (it == open_.end()) return *err = "read: not open", Status::kError;
  const std::vector<std::uint8_t>& bytes = EntryOf(file.id, it->second).bytes;
  // With 5 bytes, position 3 and a buffer of 4, this is min(4, 2) = 2. At the end it is 0, and the
  // read still returns kOk.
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
  // Data goes to the end of the file whatever the handle's position, which belongs to reading
  // alone.
  entry.bytes.insert(entry.bytes.end(), data.begin(), data.end());
  entry.modified = clock_++;
  return Status::kOk;
}

Status FakeFileSystem::FlushFile(const std::string& path, std::string* err) {
  auto it = Find(path);
  if (it == entries_.end()) return Missing("fsync", path, err);
  if (it->second.folder) return *err = "fsync(" + path + "): a folder", Status::kNotRegular;
  return Status::kOk;
}

Status FakeFileSystem::Close(File file, std::string* err) {
  if (open_.erase(file.id) == 0) return *err = "close: not open", Status::kError;
  unnamed_.erase(file.id);  // discarded when it was never named
  return Status::kOk;
}

// Renames an entry and everything below it. Both names are taken by value because callers pass a
// key that lives in the map, and that key is destroyed when its entry is erased.
void FakeFileSystem::Move(std::string from, std::string to) {
  const auto inside = [&from](const std::string& path) {
    // The slash test keeps siblings apart: moving "a" takes "a" and "a/b" but leaves "ab".
    return path == from ||
           (path.size() > from.size() && path.starts_with(from) && path[from.size()] == '/');
  };
  // Entries are all taken out before any is put back, so the loop does not run over keys it has
  // just added.
  std::vector<std::pair<std::string, Entry>> moved;
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (inside(it->first)) {
      moved.emplace_back(to + it->first.substr(from.size()), std::move(it->second));
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& [path, entry] : moved) entries_[path] = std::move(entry);
  // Open handles follow their files to the new path; unnamed ones have no path to change.
  for (auto& [id, open] : open_) {
    if (!open.path.empty() && inside(open.path)) open.path = to + open.path.substr(from.size());
  }
}

Status FakeFileSystem::Rename(const std::string& from, const std::string& to, std::string* err) {
  auto source = Find(from);
  if (source == entries_.end()) return Missing("rename", from, err);
  std::string key;
  if (!Key(to, &key)) return Missing("rename", to, err);
  // Nothing is replaced here, and renaming a file to its own name counts as taken.
  if (key.empty() || entries_.count(key) != 0) {
    return *err = "rename(" + to + "): taken", Status::kExists;
  }
  Move(source->first, key);
  return Status::kOk;
}

Status FakeFileSystem::RenameReplacing(const std::string& from, const std::string& to,
                                       std::string* err) {
  auto source = Find(from);
  if (source == entries_.end()) return Missing("rename", from, err);
  std::string key;
  if (!Key(to, &key)) return Missing("rename", to, err);
  if (IsFolder(key)) return *err = "rename(" + to + "): a folder", Status::kNotRegular;
  const std::string moved = source->first;
  // When both paths lead to the same key, erasing the target would lose the file itself, so
  // nothing is done.
  if (moved != key) {
    entries_.erase(key);
    Move(moved, key);
  }
  return Status::kOk;
}

Status FakeFileSystem::Exchange(const std::string& a, const std::string& b, std::string* err) {
  if (!exchange_) return *err = "exchange(" + a + ", " + b + "): unsupported", Status::kUnsupported;
  auto first = Find(a);
  auto second = Find(b);
  if (first == entries_.end()) return Missing("exchange", a, err);
  if (second == entries_.end()) return Missing("exchange", b, err);
  // The keys are copied because the first Move erases the entry that its iterator points to.
  const std::string one = first->first;
  const std::string other = second->first;
  const std::string aside(1, '\0');  // no name a path can hold
  // A three-step swap: each name is vacated before the other side moves in. If both paths are the
  // same entry, the second step finds nothing and the third puts it back.
  Move(one, aside);
  Move(other, one);
  Move(aside, other);
  return Status::kOk;
}

Status FakeFileSystem::CopyOwnerAndPermissions(const std::string& from, const std::string& to,
                                               std::string* err) {
  auto source = Find(from);
  auto target = Find(to);
  if (source == entries_.end() || target == entries_.end()) return Missing("chmod", to, err);
  // The mode is all that is carried over; an entry here records no owner.
  target->second.mode = source->second.mode;
  return Status::kOk;
}

Status FakeFileSystem::Remove(const std::string& path, std::string* err) {
  auto it = Find(path);
  if (it == entries_.end()) return Missing("remove", path, err);
  // Folders are refused even when empty.
  if (it->second.folder) return *err = "remove(" + path + "): a folder", Status::kNotRegular;
  entries_.erase(it);
  return Status::kOk;
}

Status FakeFileSystem::LockFolders(std::span<const std::string>, bool, FolderLocks* locks,
                                   std::string*) {
  // No lock is taken and nothing is checked: any request succeeds with the same single id.
  locks->ids = {1};
  return Status::kOk;
}

}  // namespace platform
