// File services as the converter needs them: DOS-style names (case-insensitive, "/" or "\"
// between components), exclusive creation, checked writes, and a rename that never replaces.
#ifndef QUORVEL_PLATFORM_FILES_H_
#define QUORVEL_PLATFORM_FILES_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// Result of a file operation. On anything but kOk the call fills its `err` with
/// "operation(path): reason".
enum class Status {
  kOk,
  kNotFound,     ///< no entry of that name, in any letter case
  kExists,       ///< the name is taken, in some letter case (create, rename)
  kAmbiguous,    ///< several entries equal the name ignoring case, none exactly
  kNotRegular,   ///< a directory, device, pipe or socket where a file was expected
  kTooLarge,     ///< longer than the caller's limit
  kBusy,         ///< held by another process (LockFolders; when waiting, an interrupt came)
  kUnsupported,  ///< the system has no such operation here (Exchange)
  kError,        ///< any other failure
};

enum class EntryKind {
  kMissing,
  kRegular,
  kDirectory,
  kLink,   ///< a symbolic link (Windows: or a junction), never followed
  kOther,  ///< a device, pipe or socket
};

/// An open file. Only the FileSystem that opened it knows what `id` means.
struct File {
  std::intptr_t id = -1;
};

/// What tells one version of a file from another: the entry it is (device and file number),
/// its length and its modification time. A file saved again, or replaced by another under the
/// same name, has another identity.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t number = 0;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  bool operator==(const FileIdentity&) const = default;
};

/// Folder locks that LockFolders took. Only the FileSystem that took them knows what the ids
/// mean.
struct FolderLocks {
  std::vector<std::intptr_t> ids;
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
  /// listing of the directory serves all the names. None found is kOk with an empty list. An
  /// empty `leaves` lists every entry but "." and "..".
  virtual Status ListSpellings(std::string_view dir, std::span<const std::string> leaves,
                               std::vector<std::string>* paths, std::string* err) = 0;

  /// What `path` (already resolved) is, without following a final symbolic link. *size is the
  /// length of a regular file.
  virtual EntryKind Kind(const std::string& path, std::uint64_t* size) = 0;

  /// Opens an existing regular file for reading. kNotRegular for anything else.
  virtual Status OpenRead(const std::string& path, File* file, std::string* err) = 0;

  /// Creates a new, empty regular file for writing. Never opens an existing entry or follows a
  /// link: kExists when an entry of that exact name exists. Other spellings of the name are the
  /// caller's to remove or refuse first (RemoveEverySpelling, NameTaken): looking for them
  /// means listing the directory.
  virtual Status CreateNew(const std::string& path, File* file, std::string* err) = 0;

  /// Creates a new, empty regular file for writing in the folder `dir` (resolved; "" for the
  /// current one, else ending in "/"), under no name of its own until GiveName names it: when
  /// the process ends first, however it ends, or Close closes it unnamed, nothing of it stays
  /// in the folder. Linux: an O_TMPFILE file. Elsewhere, and on file systems without such
  /// files, it has a work name "~QV<process>-<n>.TMP" that its open handle keeps as its own
  /// (a lock, or no sharing on Windows); each call first deletes the work files of that form
  /// in `dir` that no running process holds, the leftovers of runs that were killed.
  virtual Status CreateUnnamed(const std::string& dir, File* file, std::string* err) = 0;

  /// Gives the file of CreateUnnamed the name `path` (resolved, in that folder); the file stays
  /// open. Without `replace`, never replaces: kExists when an entry of that exact name exists.
  /// With `replace`, a regular file of that name is replaced in one step and its owner, group
  /// and permissions carried over (as CopyOwnerAndPermissions does); a link, folder, device or
  /// any other entry is never replaced: kNotRegular. The folder is not synced (SyncDirectory).
  virtual Status GiveName(File file, const std::string& path, bool replace, std::string* err) = 0;

  /// Reads up to buffer.size() bytes; *got == 0 at the end of the file.
  virtual Status Read(File file, std::span<std::uint8_t> buffer, std::size_t* got,
                      std::string* err) = 0;

  /// Writes all of `data` or fails.
  virtual Status Write(File file, std::span<const std::uint8_t> data, std::string* err) = 0;

  /// Makes what was written durable (to the disk, not just to the system's cache).
  virtual Status Flush(File file, std::string* err) = 0;

  /// Starts writing what was written to `file` to the disk, without waiting, so that a later
  /// FlushFile of it has less to wait for. A hint only: Windows does nothing.
  virtual void StartFlush(File file) = 0;

  /// Makes the regular file `path` (already resolved, closed) durable, as Flush does an open
  /// one, so that several files written one after another reach the disk in one wait.
  virtual Status FlushFile(const std::string& path, std::string* err) = 0;

  /// Closes the file; a failure here may mean written data was lost. A file of CreateUnnamed
  /// that has no name yet is discarded.
  virtual Status Close(File file, std::string* err) = 0;

  /// Renames `from` to `to`, both resolved. Never replaces, in one step: kExists when an entry
  /// of that exact name exists. As with CreateNew, other spellings are the caller's to check.
  virtual Status Rename(const std::string& from, const std::string& to, std::string* err) = 0;

  /// Exchanges the names `a` and `b` (both resolved, both existing) in one step: at every
  /// moment each name holds one of the two files, and afterwards each holds the other's.
  /// kUnsupported, changing nothing, where the system has no such step (Windows; on Linux, a
  /// file system without RENAME_EXCHANGE): the caller then does it in renames of its own. As
  /// with Rename, the names are durable once the folder is synced.
  virtual Status Exchange(const std::string& a, const std::string& b, std::string* err) = 0;

  /// The identity of the regular file `path` (not following a final link).
  virtual Status Identify(const std::string& path, FileIdentity* identity, std::string* err) = 0;

  /// Gives the file `to` the owner, group and access permissions of the file `from`, so that a
  /// file written in the place of another belongs to whom it belonged and is as open or as
  /// closed as it was. The owner is set only where the system lets this process give files
  /// away (POSIX: as root), the group where this process belongs to it (or as root); a failure
  /// to set what may be set is an error. Windows: nothing is copied, the new file keeps the
  /// attributes and the access the folder gives it (the read-only attribute is not carried
  /// over, so that the program can replace and delete it later as it did the original).
  virtual Status CopyOwnerAndPermissions(const std::string& from, const std::string& to,
                                         std::string* err) = 0;

  /// Takes an exclusive lock on each folder of `dirs` ("" for the current one; folders that do
  /// not exist or cannot be opened are left out), in an order of the system's own, the same
  /// for every process, so that two processes that lock overlapping sets never wait for each
  /// other. The locks hold until ReleaseFolders, and the system drops them when the process
  /// ends, however it ends. With `wait`, an interrupt (interrupt.h) ends the wait: kBusy,
  /// holding none. Without `wait`: kBusy, holding none, when another process holds
  /// one of them. POSIX: flock on the folder itself; Windows: a named mutex per folder (by
  /// volume and file number), so no file is made in the folder either way.
  virtual Status LockFolders(std::span<const std::string> dirs, bool wait, FolderLocks* locks,
                             std::string* err) = 0;
  /// Drops the locks of LockFolders; `locks` is empty afterwards.
  virtual void ReleaseFolders(FolderLocks* locks) = 0;

  /// Makes the renames and creations in the directory that holds `path` durable. Rename does
  /// not do it itself, so that several renames share one. A file system that cannot sync a
  /// folder (and keeps it in order itself) counts as done; Windows: a no-op, every rename is
  /// written through.
  virtual Status SyncDirectory(const std::string& path, std::string* err) = 0;

  /// Renames `from` to `to`, replacing `to` in one step if it exists: at every moment `to` is
  /// either its old content or the new one. The folder is synced afterwards, but a failure of
  /// that sync is not reported: the rename itself has happened.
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
  kScratch,     ///< a work file read back at once and deleted: the system's cache is enough
  kFlushLater,  ///< made durable later by FlushFile: its way to the disk only begun (StartFlush)
  kDurable,     ///< a file that takes the place of another: flushed to disk
};

/// Creates `path` as a new file holding `data`, closed (and flushed to disk when kDurable). On
/// any failure the partial file is removed, so the name is either a complete file or absent.
Status WriteNewFile(FileSystem& fs, const std::string& path, std::span<const std::uint8_t> data,
                    Durability durability, std::string* err);

/// What WriteInPlace does when the new file's name is taken.
enum class Existing {
  kRefuse,   ///< kExists, whatever the entry is: nothing is replaced
  kReplace,  ///< a regular file is replaced in one step; a link, folder or device never is
};

/// Writes a new file `path` (resolved) with what `produce` writes into it, never through a
/// link and never over an existing entry unless `existing` allows it: the bytes go into a file
/// of CreateUnnamed in `path`'s folder, which is flushed as `durability` asks and then named
/// `path`. A taken name is refused (kExists) or found no regular file (kNotRegular) before
/// `produce` runs. On any failure, `produce`'s own included (it returns its status with its
/// err), nothing of the new file stays and `path` is as it was. The folder is not synced.
Status WriteInPlace(FileSystem& fs, const std::string& path, Existing existing,
                    Durability durability,
                    const std::function<Status(File file, std::string* err)>& produce,
                    std::string* err);

/// Reads the rest of an open file, at most `limit` bytes: kTooLarge beyond that.
Status ReadAll(FileSystem& fs, File file, std::size_t limit, std::vector<std::uint8_t>* data,
               std::string* err);

/// The standard input and output of the process.
enum class StandardStream { kInput, kOutput };

/// The stream as a File for the Read, Write and Close of SystemFileSystem().
File OpenStandardStream(StandardStream stream);

/// The identity of the regular file the stream is (redirected from or to it); false for a pipe,
/// a terminal or a device.
bool IdentifyStandardStream(StandardStream stream, FileIdentity* identity);

/// True when the stream is a terminal (a console on Windows).
bool IsTerminal(StandardStream stream);

/// Every entry that one of `names` refers to in any letter case, as paths, listing each
/// directory involved once. A directory that does not exist holds none.
Status FindEverySpelling(FileSystem& fs, std::span<const std::string> names,
                         std::vector<std::string>* paths, std::string* err);

/// Removes every entry that one of `names` refers to in any letter case (links themselves,
/// never their targets), listing each directory involved once. Nothing to remove is kOk. An
/// entry that cannot be removed (a folder of that name) does not stop it: the others go all
/// the same, and the first failure is returned.
Status RemoveEverySpelling(FileSystem& fs, std::span<const std::string> names, std::string* err);

/// True when `name` refers to some entry in any letter case (or to several); false when it
/// refers to none or cannot be looked up.
bool NameTaken(FileSystem& fs, std::string_view name);

}  // namespace platform

#endif  // QUORVEL_PLATFORM_FILES_H_
