// Directory search in the manner of DOS's find-first and find-next: a pattern whose last part
// may hold wildcards, and the names of the matching entries, one at a time.
#ifndef QUORVEL_PLATFORM_DIR_SEARCH_H_
#define QUORVEL_PLATFORM_DIR_SEARCH_H_

#include <memory>
#include <string>
#include <string_view>

namespace platform {

class FileSystem;

/// True when `name` matches `pattern` as the directory search matches a name: "*" matches any
/// run of characters (dots included, the empty run too), "?" exactly one character (one UTF-8
/// character, or one byte that is none), and every other character itself, letter case aside
/// (FoldCase). Pure.
bool MatchWildcard(std::string_view pattern, std::string_view name);

/// A search through one directory at a time. The entries found are those that DOS finds with
/// the attribute mask 0x10: ordinary files and subdirectories, never hidden or system entries.
/// One search is active at a time; FindFirst ends the one before it.
class DirectorySearch {
 public:
  virtual ~DirectorySearch() = default;

  /// Starts a search for `pattern`: a directory part (up to the last "/" or "\", if any), then
  /// a last part that may hold "*" and "?". On true, *name is the first entry found, bare (no
  /// directory part) and spelled as the directory holds it. False means nothing was found, for
  /// whatever reason: no match, a directory that does not exist, a wildcard in the directory
  /// part. It is never an error to report.
  virtual bool FindFirst(std::string_view pattern, std::string* name) = 0;

  /// The next entry of the search that FindFirst started; false when there is none left (and
  /// after a FindFirst that found nothing).
  virtual bool FindNext(std::string* name) = 0;

  /// True when "X:" at the start of a pattern names a drive (DOS, Windows), so that it belongs
  /// to the directory part; false where a colon is an ordinary character of a name (POSIX).
  virtual bool HasDriveLetters() const = 0;
};

/// The search of the machine the program runs on.
///
/// POSIX: the last part is matched by MatchWildcard. The directory part is resolved by
/// FileSystem::Resolve, so its components match ignoring case as file names do, and "/" and
/// "\" both separate them; there are no drive letters, so a colon is an ordinary character.
/// Entries whose names begin with "." count as hidden and are never found (so "." and ".."
/// are never reported either), and entries that are neither regular files nor directories
/// after following symbolic links (sockets, pipes, devices, dangling links) count as system
/// and are never found. Entries come in the directory's own order.
DirectorySearch& SystemDirectorySearch();

/// The same search with its directory part resolved through `files` (POSIX), so that the
/// program's own file-system seam, and a test's wrapper around it, sees that step too. On
/// Windows the system resolves the directory part itself and `files` is not used.
std::unique_ptr<DirectorySearch> NewSystemDirectorySearch(FileSystem& files);

}  // namespace platform

#endif  // QUORVEL_PLATFORM_DIR_SEARCH_H_
