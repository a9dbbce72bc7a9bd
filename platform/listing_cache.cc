#include "platform/listing_cache.h"

#include "platform/names.h"

namespace platform {
namespace {

// The key of the listing of `dir` as ListSpellings is given it ("" for the current folder):
// the folder part of the paths it lists, as FolderOf gives it.
std::string ListingKey(std::string_view dir) {
  std::string key(dir);
  if (!key.empty() && key.back() != '/') key.push_back('/');
  return key;
}

// The key under which every spelling of a leaf is kept: the same for names equal ignoring case.
std::string Folded(std::string_view leaf) { return FoldCase(leaf); }

}  // namespace

Status ListingCache::ListSpellings(std::string_view dir, std::span<const std::string> leaves,
                                   std::vector<std::string>* paths, std::string* err) {
  const std::string key = ListingKey(dir);
  auto it = listings_.find(key);
  if (it == listings_.end()) {
    // Every entry: each spelling of each leaf asked for later is among them.
    std::vector<std::string> all;
    Status status = inner_.ListSpellings(dir, {}, &all, err);
    if (status != Status::kOk) return status;
    it = listings_.emplace(key, Listing()).first;
    for (const std::string& path : all) {
      // A "\" in an entry's own name (POSIX allows one) would cut it short: no name typed
      // can mean that entry, which is left out.
      if (FolderOf(path) != key) continue;
      it->second[Folded(LastComponent(path))].insert(path);
    }
  }
  // Looked up by key, so that the cost does not grow with the folder.
  std::set<std::string> found;
  if (leaves.empty()) {  // every entry
    for (const auto& [folded, spellings] : it->second)
      found.insert(spellings.begin(), spellings.end());
  }
  for (const std::string& leaf : leaves) {
    auto spellings = it->second.find(Folded(leaf));
    if (spellings != it->second.end())
      found.insert(spellings->second.begin(), spellings->second.end());
  }
  paths->assign(found.begin(), found.end());
  return Status::kOk;
}

void ListingCache::Added(const std::string& path) {
  auto it = listings_.find(FolderOf(path));
  if (it != listings_.end()) it->second[Folded(LastComponent(path))].insert(path);
}

void ListingCache::Removed(const std::string& path) {
  auto it = listings_.find(FolderOf(path));
  if (it == listings_.end()) return;
  auto spellings = it->second.find(Folded(LastComponent(path)));
  if (spellings == it->second.end()) return;
  spellings->second.erase(path);
  if (spellings->second.empty()) it->second.erase(spellings);
}

Status ListingCache::Resolve(std::string_view name, std::string* path, std::string* err) {
  Status status = inner_.Resolve(name, path, err);
  // What another program made (the compressor's output) becomes known when it is looked for.
  if (status == Status::kOk) Added(*path);
  return status;
}

Status ListingCache::CreateNew(const std::string& path, File* file, std::string* err) {
  Status status = inner_.CreateNew(path, file, err);
  if (status == Status::kOk) Added(path);
  return status;
}

Status ListingCache::GiveName(File file, const std::string& path, bool replace, std::string* err) {
  Status status = inner_.GiveName(file, path, replace, err);
  if (status == Status::kOk) Added(path);
  return status;
}

Status ListingCache::Rename(const std::string& from, const std::string& to, std::string* err) {
  Status status = inner_.Rename(from, to, err);
  if (status == Status::kOk) {
    Removed(from);
    Added(to);
  }
  return status;
}

Status ListingCache::RenameReplacing(const std::string& from, const std::string& to,
                                     std::string* err) {
  Status status = inner_.RenameReplacing(from, to, err);
  if (status == Status::kOk) {
    Removed(from);
    Added(to);
  }
  return status;
}

Status ListingCache::Remove(const std::string& path, std::string* err) {
  Status status = inner_.Remove(path, err);
  if (status == Status::kOk || status == Status::kNotFound) Removed(path);
  return status;
}

}  // namespace platform
