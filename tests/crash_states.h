// Every state a crash can leave a run's folders in. The operations that a run made on the
// in-memory file system are recorded (RecordingFileSystem), replayed up to each point, and the
// folders built as they would be found afterwards:
//  - after a process crash (kill -9): every operation done so far, the system's cache included;
//  - after a power loss, under two models of what had reached the disk:
//    ordered (as ext4 with data=ordered): the name changes reach the disk in the order they
//    were made, any prefix of them, and any flush (of a file or of a folder) commits every one
//    made before it;
//    permissive (what POSIX promises): a name change not yet followed by a flush of its folder
//    may or may not be there, but never without the earlier changes of the same names (an
//    entry goes through its own history in order, as a rename is atomic);
//  - under both, a file's data is safe only from its own flush on; until then it may be there
//    whole, cut to 0, 1, half or all but one byte, or (permissive) of its length but zeros
//    where it never reached the disk.
// States are counted and deduplicated per model.
#ifndef QUORVEL_TESTS_CRASH_STATES_H_
#define QUORVEL_TESTS_CRASH_STATES_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/files.h"

namespace crash {

using Bytes = std::vector<std::uint8_t>;

/// The operations that change what a folder holds; everything else only looks.
enum class OpKind {
  kCreate,           ///< path: a new empty file
  kWrite,            ///< path (the file created under it): data appended
  kFlushFile,        ///< path: its data made durable
  kChmod,            ///< path: owner and permissions, which no check looks at
  kRename,           ///< path to `to`, never replacing
  kRenameReplacing,  ///< path to `to`, replacing what `to` was
  kExchange,         ///< path and `to` swap their files
  kLink,             ///< `to` made a second name of path's file
  kRemove,           ///< path
  kSyncFolder,       ///< the folder of path: its name changes made durable
};

struct Op {
  OpKind kind;
  std::string path;
  std::string to;
  Bytes data;
};

/// What a protocol's fault would leave out: the call still happens, but a crash is modelled as
/// if it had not.
struct Breakage {
  bool no_file_flush = false;   ///< a file's flush never reaches the disk
  bool no_folder_sync = false;  ///< a folder's sync never reaches the disk
};

/// A file system that passes every call to `inner` and records each operation of OpKind that
/// succeeded there. Every operation of FileSystem that changes a folder must be recorded here
/// and modelled in crash_states.cc's table. `broken` leaves out what a protocol's fault would
/// leave out (the call still happens, but a crash is modelled as if it had not), so that the
/// explorer can be seen to find the losses such a fault causes.
class RecordingFileSystem final : public platform::FileSystem {
 public:
  explicit RecordingFileSystem(platform::FileSystem& inner) : inner_(inner) {}
  RecordingFileSystem(platform::FileSystem& inner, Breakage broken)
      : inner_(inner), broken_(broken) {}

  const std::vector<Op>& ops() const { return ops_; }

  platform::Status Resolve(std::string_view name, std::string* path, std::string* err) override;
  platform::Status ListSpellings(std::string_view dir, std::span<const std::string> leaves,
                                 std::vector<std::string>* paths, std::string* err) override;
  platform::EntryKind Kind(const std::string& path, std::uint64_t* size) override;
  platform::Status Identify(const std::string& path, platform::FileIdentity* identity,
                            std::string* err) override;
  platform::Status OpenRead(const std::string& path, platform::File* file,
                            std::string* err) override;
  platform::Status CreateNew(const std::string& path, platform::File* file,
                             std::string* err) override;
  /// Not modelled (the converter makes its files under names of its own): throws, so that a
  /// run that comes to use them is seen to need a model of them here.
  platform::Status CreateUnnamed(const std::string& dir, platform::File* file,
                                 std::string* err) override;
  platform::Status GiveName(platform::File file, const std::string& path, bool replace,
                            std::string* err) override;
  platform::Status Read(platform::File file, std::span<std::uint8_t> buffer, std::size_t* got,
                        std::string* err) override;
  platform::Status Write(platform::File file, std::span<const std::uint8_t> data,
                         std::string* err) override;
  platform::Status Flush(platform::File file, std::string* err) override;
  void StartFlush(platform::File file) override { inner_.StartFlush(file); }
  platform::Status FlushFile(const std::string& path, std::string* err) override;
  platform::Status Close(platform::File file, std::string* err) override;
  platform::Status Rename(const std::string& from, const std::string& to,
                          std::string* err) override;
  platform::Status Exchange(const std::string& a, const std::string& b, std::string* err) override;
  platform::Status CopyOwnerAndPermissions(const std::string& from, const std::string& to,
                                           std::string* err) override;
  platform::Status LockFolders(std::span<const std::string> dirs, bool wait,
                               platform::FolderLocks* locks, std::string* err) override {
    return inner_.LockFolders(dirs, wait, locks, err);
  }
  void ReleaseFolders(platform::FolderLocks* locks) override { inner_.ReleaseFolders(locks); }
  platform::Status SyncDirectory(const std::string& path, std::string* err) override;
  platform::Status RenameReplacing(const std::string& from, const std::string& to,
                                   std::string* err) override;
  platform::Status Remove(const std::string& path, std::string* err) override;

 private:
  platform::Status Record(platform::Status status, Op op);

  platform::FileSystem& inner_;
  Breakage broken_;
  std::map<std::intptr_t, std::string> written_;  // open files made by CreateNew, by id
  std::vector<Op> ops_;
};

/// What a file holds in a state: the first `length` bytes of what `inode` ended up holding in
/// the run (files are only ever appended to), those from `zeros_from` on read as zeros.
struct Content {
  int inode = -1;
  std::size_t length = 0;
  std::size_t zeros_from = 0;
  bool operator==(const Content&) const = default;
};

/// Every file of a state, by path.
using State = std::map<std::string, Content>;

enum class Model { kProcessCrash, kOrdered, kPermissive };
const char* ModelName(Model model);

/// Which crash points (and, in the ordered model, which prefixes of the name changes not yet
/// committed) are explored: every n-th (prefixes counted from an offset that moves with the
/// point), the last, and each one just before a folder's sync. 1 explores them all.
struct Sampling {
  int points = 1;
  int prefixes = 1;
};

struct Figures {
  long points = 0;    ///< crash points explored
  long built = 0;     ///< states built
  long distinct = 0;  ///< states left after deduplication
};

/// A recorded run, replayed: `initial` is every file before it (all on the disk).
class CrashExplorer {
 public:
  CrashExplorer(const std::map<std::string, Bytes>& initial, const std::vector<Op>& ops);

  /// Calls `visit` once for each distinct state that `model` allows at the sampled points, until
  /// it returns false.
  Figures Explore(Model model, Sampling sampling, const std::function<bool(const State&)>& visit);

  /// The bytes a file holds.
  Bytes BytesOf(const Content& content) const;
  /// A digest of those bytes, computed once for each content.
  std::uint64_t DigestOf(const Content& content);

  std::size_t operations() const { return steps_.size(); }

  /// What an operation makes durable, beyond its own effect.
  enum class Durability {
    kNothing,
    kOwnData,     ///< the file's data (ordered: and every name change before it, as a commit)
    kFolderNames  ///< the folder's name changes (ordered: and every one before it)
  };
  /// A recorded operation as the models see it, made by crash_states.cc's table.
  struct Step {
    OpKind kind;
    Durability durability = Durability::kNothing;
    std::string folder;                              ///< of the names it changes, or synced
    std::vector<std::pair<std::string, int>> edits;  ///< each name afterwards: inode, -1 none
    int inode = -1;                                  ///< whose data it appends to or makes durable
    std::size_t length = 0;                          ///< that inode's length afterwards
  };
  /// The replay's state while the steps are made.
  struct Live;

 private:
  std::uint64_t DigestOfState(const State& state);

  std::vector<Bytes> data_;  // what each inode held at the end of the run
  std::vector<Step> steps_;
  State initial_state_;
  std::map<std::tuple<int, std::size_t, std::size_t>, std::uint64_t> digests_;
};

/// The operations of a real run, from the trace that `strace -f -qq -xx -s 1000000` wrote of it
/// (with at least openat, write, fsync, fdatasync, renameat2, rename, renameat, unlink,
/// unlinkat, link, linkat, fchmodat, fchownat and close traced), paths relative to the folder
/// it ran in. A system call that changes a folder and that no OpKind models (a new folder, a
/// symbolic link) is an error; sync_file_range only starts writing and makes nothing durable. A
/// file opened with O_TMPFILE and named by linkat through /proc/self/fd is a creation and its
/// writes, at the link.
bool OpsFromTrace(const std::string& trace, std::vector<Op>* ops, std::string* err);

}  // namespace crash

#endif  // QUORVEL_TESTS_CRASH_STATES_H_
