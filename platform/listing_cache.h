// A file system that lists each folder once a run and keeps the listing current itself, so
// that finding every spelling of a name costs the same in a folder of ten texts or of ten
// thousand.
#ifndef QUORVEL_PLATFORM_LISTING_CACHE_H_
#define QUORVEL_PLATFORM_LISTING_CACHE_H_

#include <map>
#include <set>
#include <string>

#include "platform/files.h"

namespace platform {

/// Wraps `inner`: ListSpellings answers from one listing of each folder, taken the first time it
/// is asked and kept current with every entry this wrapper creates, names, renames, removes or
/// finds by Resolve. Sound while no other program adds or removes the names looked for, which the
/// run's folder lock gives for the work files and the backups of quorvel's own runs, and the
/// converter looks up the compressor's output (in any letter case) as soon as the compressor
/// has run; an entry another program makes meanwhile in another spelling is missed, but still
/// never replaced, since creation and rename never replace.
/// Every other call goes to `inner` as it is.
class ListingCache final : public FileSystem {
 public:
  explicit ListingCache(FileSystem& inner) : inner_(inner) {}

  /// Also adds what it finds to the listing of its folder, so that an entry another program
  /// made (the compressor's output) is known once it has been looked for.
  Status Resolve(std::string_view name, std::string* path, std::string* err) override;
  Status ListSpellings(std::string_view dir, std::span<const std::string> leaves,
                       std::vector<std::string>* paths, std::string* err) override;
  EntryKind Kind(const std::string& path, std::uint64_t* size) override {
    return inner_.Kind(path, size);
  }
  Status Identify(const std::string& path, FileIdentity* identity, std::string* err) override {
    return inner_.Identify(path, identity, err);
  }
  Status OpenRead(const std::string& path, File* file, std::string* err) override {
    return inner_.OpenRead(path, file, err);
  }
  Status CreateNew(const std::string& path, File* file, std::string* err) override;
  Status CreateUnnamed(const std::string& dir, File* file, std::string* err) override {
    return inner_.CreateUnnamed(dir, file, err);
  }
  Status GiveName(File file, const std::string& path, bool replace, std::string* err) override;
  Status Read(File file, std::span<std::uint8_t> buffer, std::size_t* got,
              std::string* err) override {
    return inner_.Read(file, buffer, got, err);
  }
  Status Write(File file, std::span<const std::uint8_t> data, std::string* err) override {
    return inner_.Write(file, data, err);
  }
  Status Flush(File file, std::string* err) override { return inner_.Flush(file, err); }
  void StartFlush(File file) override { inner_.StartFlush(file); }
  Status FlushFile(const std::string& path, std::string* err) override {
    return inner_.FlushFile(path, err);
  }
  Status Close(File file, std::string* err) override { return inner_.Close(file, err); }
  Status Rename(const std::string& from, const std::string& to, std::string* err) override;
  Status CopyOwnerAndPermissions(const std::string& from, const std::string& to,
                                 std::string* err) override {
    return inner_.CopyOwnerAndPermissions(from, to, err);
  }
  Status SyncDirectory(const std::string& path, std::string* err) override {
    return inner_.SyncDirectory(path, err);
  }
  Status RenameReplacing(const std::string& from, const std::string& to, std::string* err) override;
  /// Both names stay taken: the listing does not change.
  Status Exchange(const std::string& a, const std::string& b, std::string* err) override {
    return inner_.Exchange(a, b, err);
  }
  Status Remove(const std::string& path, std::string* err) override;
  /// A listing taken before the lock may miss what another run did until it let go: every
  /// listing is taken afresh once the lock is held.
  Status LockFolders(std::span<const std::string> dirs, bool wait, FolderLocks* locks,
                     std::string* err) override {
    const Status status = inner_.LockFolders(dirs, wait, locks, err);
    if (status == Status::kOk) listings_.clear();
    return status;
  }
  void ReleaseFolders(FolderLocks* locks) override { inner_.ReleaseFolders(locks); }

 private:
  void Added(const std::string& path);
  void Removed(const std::string& path);

  FileSystem& inner_;
  // A folder's entries, as paths as it would list them, by their leaf folded to lower case.
  using Listing = std::map<std::string, std::set<std::string>>;
  // Folder (as ListSpellings is given it) to its listing.
  std::map<std::string, Listing, std::less<>> listings_;
};

}  // namespace platform

#endif  // QUORVEL_PLATFORM_LISTING_CACHE_H_
