// Whole-file helpers built on the FileSystem interface, so that every step they take goes
// through the interface (and through any wrapper put around it).
#include <array>
#include <map>

#include "platform/files.h"
#include "platform/names.h"

namespace platform {

Status ReadAll(FileSystem& fs, File file, std::size_t limit, std::vector<std::uint8_t>* data,
               std::string* err) {
  data->clear();
  std::array<std::uint8_t, 64 * 1024> buffer;
  for (;;) {
    std::size_t got = 0;
    Status status = fs.Read(file, buffer, &got, err);
    if (status != Status::kOk) return status;
    if (got == 0) return Status::kOk;
    if (data->size() + got > limit) {
      *err = "read: longer than " + std::to_string(limit) + " bytes";
      return Status::kTooLarge;
    }
    data->insert(data->end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
  }
}

Status ReadWholeFile(FileSystem& fs, const std::string& path, std::size_t limit,
                     std::vector<std::uint8_t>* data, std::string* err) {
  data->clear();
  File file;
  Status status = fs.OpenRead(path, &file, err);
  if (status != Status::kOk) return status;
  status = ReadAll(fs, file, limit, data, err);
  if (status == Status::kTooLarge) {
    *err = "read(" + path + "): longer than " + std::to_string(limit) + " bytes";
  }
  std::string close_err;
  Status closed = fs.Close(file, &close_err);
  if (status == Status::kOk && closed != Status::kOk) {
    *err = close_err;
    status = closed;
  }
  if (status != Status::kOk) data->clear();
  return status;
}

Status WriteNewFile(FileSystem& fs, const std::string& path, std::span<const std::uint8_t> data,
                    Durability durability, std::string* err) {
  File file;
  Status status = fs.CreateNew(path, &file, err);
  // Returning here skips the removal below, so an entry that already held the name is left alone.
  if (status != Status::kOk) return status;
  status = fs.Write(file, data, err);
  if (status == Status::kOk && durability == Durability::kDurable) status = fs.Flush(file, err);
  // Must come before Close, since it needs the open file; being only a hint, it has no result to
  // check.
  if (status == Status::kOk && durability == Durability::kFlushLater) fs.StartFlush(file);
  std::string close_err;
  Status closed = fs.Close(file, &close_err);
  if (status == Status::kOk && closed != Status::kOk) {
    *err = close_err;
    status = closed;
  }
  if (status != Status::kOk) {
    // The removal's own error is discarded, so *err still tells why the write failed.
    std::string ignored;
    fs.Remove(path, &ignored);
  }
  return status;
}

Status WriteInPlace(FileSystem& fs, const std::string& path, Existing existing,
                    Durability durability,
                    const std::function<Status(File file, std::string* err)>& produce,
                    std::string* err) {
  // Looked at first so that a taken name costs no work; GiveName refuses it again in the step
  // that names the file, should it be taken meanwhile.
  const EntryKind kind = fs.Kind(path, nullptr);
  if (kind != EntryKind::kMissing && existing == Existing::kRefuse) {
    *err = "create(" + path + "): exists";
    return Status::kExists;
  }
  if (kind != EntryKind::kMissing && kind != EntryKind::kRegular) {
    *err = "create(" + path + "): exists and is not a regular file";
    return Status::kNotRegular;
  }
  // A file that takes the place of another reaches the disk first: never a good old file
  // traded for a new one that a crash could still take.
  const bool replacing = kind == EntryKind::kRegular;
  if (replacing) durability = Durability::kDurable;
  File file;
  Status status = fs.CreateUnnamed(std::string(FolderOf(path)), &file, err);
  if (status != Status::kOk) return status;
  status = produce(file, err);
  if (status == Status::kOk && durability == Durability::kDurable) status = fs.Flush(file, err);
  if (status == Status::kOk && durability == Durability::kFlushLater) fs.StartFlush(file);
  if (status == Status::kOk) status = fs.GiveName(file, path, replacing, err);
  std::string close_err;
  const Status closed = fs.Close(file, &close_err);  // discards the file if it has no name
  if (status == Status::kOk && closed != Status::kOk) {
    // Named, but what was written may not all be there: a new name goes again. A replaced
    // file's new content was flushed, so it stays.
    std::string ignored;
    if (!replacing) fs.Remove(path, &ignored);
    *err = close_err;
    status = closed;
  }
  return status;
}

Status FindEverySpelling(FileSystem& fs, std::span<const std::string> names,
                         std::vector<std::string>* paths, std::string* err) {
  paths->clear();
  // The names, grouped by the directory that holds them.
  std::map<std::string, std::vector<std::string>> by_directory;
  for (const std::string& name : names) {
    PathParts parts = SplitPath(name);
    if (parts.components.empty()) continue;
    std::string leaf = parts.components.back();
    parts.components.pop_back();
    // Each group gets at least one leaf. That matters because ListSpellings takes an empty list to
    // mean every entry, which RemoveEverySpelling would then delete.
    by_directory[JoinPath(parts)].push_back(leaf);
  }
  for (const auto& [typed_dir, leaves] : by_directory) {
    std::string dir = typed_dir;
    // "" and "/" are used as they stand. A directory that does not resolve is passed over, so go
    // by the status: *err may hold text even when kOk is returned.
    if (!dir.empty() && dir != "/" && fs.Resolve(typed_dir, &dir, err) != Status::kOk) continue;
    std::vector<std::string> found;
    Status status = fs.ListSpellings(dir, leaves, &found, err);
    if (status != Status::kOk) return status;
    paths->insert(paths->end(), found.begin(), found.end());
  }
  return Status::kOk;
}

Status RemoveEverySpelling(FileSystem& fs, std::span<const std::string> names, std::string* err) {
  std::vector<std::string> paths;
  // The listing is complete before the first removal, so if it fails nothing has been deleted.
  Status status = FindEverySpelling(fs, names, &paths, err);
  if (status != Status::kOk) return status;
  Status first = Status::kOk;
  for (const std::string& path : paths) {
    std::string why;
    status = fs.Remove(path, &why);
    // An entry gone since the listing counts as removed.
    if (status != Status::kOk && status != Status::kNotFound && first == Status::kOk) {
      first = status;
      *err = why;
    }
  }
  return first;
}

bool NameTaken(FileSystem& fs, std::string_view name) {
  std::string path;
  std::string err;
  const Status status = fs.Resolve(name, &path, &err);
  // kAmbiguous counts as taken: with "two" and "TWO" on disk, "Two" picks out neither, yet it is
  // not free.
  return status == Status::kOk || status == Status::kAmbiguous;
}

}  // namespace platform
