// File services as the converter needs them: DOS-style names (case-insensitive, "/" or "\"
// between components), exclusive creation, checked writes, and a rename that never replaces.
#ifndef QUORVEL_PLATFORM_FILES_H_
#define QUORVEL_PLATFORM_FILES_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// Result of a file operation. On anything but kOk the call fills its `err` with
/// "operation(path): reason".
enum class Status {
  kOk,
  kNotFound,    ///< no entry of that name, in any letter case
  kExists,      ///< the name is taken, in some letter case (create, rename)
  kAmbiguous,   ///< several entries equal the name ignoring case, none exactly
  kNotRegular,  ///< a directory, device, pipe or socket where a file was expected
  kTooLarge,    ///< longer than the caller's limit
  kError,       ///< any other failure
};

enum class EntryKind { kMissing, kRegular, kDirectory, kOther };

/// An open file. Only the FileSystem that opened it knows what `id` means.
struct File {
  std::intptr_t id = -1;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  /// Finds the entry that `name` refers to as DOS would: each component is taken in its exact
  /// spelling when that exists, otherwise as the one entry equal to it ignoring ASCII case.
  /// kOk: *path is the spelling on disk ("/" between components). kNotFound: *path is the name
  /// with the components that exist in their disk spelling and the rest as given, so that a
  /// file created under *path has the spelling typed. kAmbiguous: no exact spelling and
  /// several case-insensitive ones.
  virtual Status Resolve(std::string_view name, std::string* path, std::string* err) = 0;

  /// Every entry of the directory `dir` (already resolved; "" for the current one) whose name
  /// equals one of `leaves` ignoring ASCII case, exact spellings included, as paths. One
  /// listing of the directory serves all the names. None found is kOk with an empty list.
  virtual Status ListSpellings(std::string_view dir, std::span<const std::string> leaves,
                               std::vector<std::string>* paths, std::string* err) = 0;

  /// What `path` (already resolved) is, without following a final symbolic link; a link counts
  /// as kOther. *size is the length of a regular file.
  virtual EntryKind Kind(const std::string& path, std::uint64_t* size) = 0;

  /// Opens an existing regular file for reading. kNotRegular for anything else.
  virtual Status OpenRead(const std::string& path, File* file, std::string* err) = 0;

  /// Creates a new, empty regular file for writing. Never opens an existing entry or follows a
  /// link: kExists when an entry of that exact name exists. Other spellings of the name are the
  /// caller's to remove or refuse first (RemoveEverySpelling, NameTaken): looking for them
  /// means listing the directory.
  virtual Status CreateNew(const std::string& path, File* file, std::string* err) = 0;

  /// Reads up to buffer.size() bytes; *got == 0 at the end of the file.
  virtual Status Read(File file, std::span<std::uint8_t> buffer, std::size_t* got,
                      std::string* err) = 0;

  /// Writes all of `data` or fails.
  virtual Status Write(File file, std::span<const std::uint8_t> data, std::string* err) = 0;

  /// Makes what was written durable (to the disk, not just to the system's cache).
  virtual Status Flush(File file, std::string* err) = 0;

  /// Closes the file; a failure here may mean written data was lost.
  virtual Status Close(File file, std::string* err) = 0;

  /// Renames `from` to `to`, both resolved. Never replaces, in one step: kExists when an entry
  /// of that exact name exists. As with CreateNew, other spellings are the caller's to check.
  virtual Status Rename(const std::string& from, const std::string& to, std::string* err) = 0;

  /// Gives the file `to` the access permissions of the file `from`, so that a file written in
  /// the place of another is as open or as closed as it was. On Windows it does nothing: the new
  /// file keeps the attributes the system gives it, so that a read-only original's successor
  /// can be replaced and deleted later as the original was.
  virtual Status CopyPermissions(const std::string& from, const std::string& to,
                                 std::string* err) = 0;

  /// Makes the renames and creations in the directory that holds `path` durable. Rename does
  /// not do it itself, so that several renames share one. On Windows it does nothing: every
  /// rename is written through to the disk before it returns.
  virtual Status SyncDirectory(const std::string& path, std::string* err) = 0;

  /// Renames `from` to `to`, replacing `to` in one step if it exists: at every moment `to` is
  /// either its old content or the new one. The directory is then synced as SyncDirectory
  /// does, but a failure of that sync is not reported: the rename has happened by then, and
  /// the caller could not undo it.
  virtual Status RenameReplacing(const std::string& from, const std::string& to,
                                 std::string* err) = 0;

  /// Removes a file, or a symbolic link itself (never its target). kNotFound when absent.
  virtual Status Remove(const std::string& path, std::string* err) = 0;
};

/// The file system of the machine the program runs on.
FileSystem& SystemFileSystem();

/// Reads a whole regular file of at most `limit` bytes: kTooLarge beyond that, without
/// reading it.
Status ReadWholeFile(FileSystem& fs, const std::string& path, std::size_t limit,
                     std::vector<std::uint8_t>* data, std::string* err);

/// Whether a new file must reach the disk before WriteNewFile returns.
enum class Durability {
  kScratch,  ///< a work file read back at once and deleted: the system's cache is enough
  kDurable,  ///< a file that takes the place of another: flushed to disk
};

/// Creates `path` as a new file holding `data`, closed (and flushed to disk when kDurable). On
/// any failure the partial file is removed, so the name is either a complete file or absent.
Status WriteNewFile(FileSystem& fs, const std::string& path, std::span<const std::uint8_t> data,
                    Durability durability, std::string* err);

/// Every entry that one of `names` refers to in any letter case, as paths, listing each
/// directory involved once. A directory that does not exist holds none.
Status FindEverySpelling(FileSystem& fs, std::span<const std::string> names,
                         std::vector<std::string>* paths, std::string* err);

/// Removes every entry that one of `names` refers to in any letter case (links themselves,
/// never their targets), listing each directory involved once. Nothing to remove is kOk.
Status RemoveEverySpelling(FileSystem& fs, std::span<const std::string> names, std::string* err);

/// True when `name` refers to some entry in any letter case (or to several).
bool NameTaken(FileSystem& fs, std::string_view name);

}  // namespace platform

#endif  // QUORVEL_PLATFORM_FILES_H_
