// Argument expansion: the command tail split into arguments, then every unquoted argument that
// holds "*" or "?" replaced by the sorted names of the directory entries that match it.
#ifndef QUORVEL_CLI_ARGS_H_
#define QUORVEL_CLI_ARGS_H_

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class Console;
class DirectorySearch;
}  // namespace platform

namespace cli {

/// The quoted mark of an argument in which a double quote acted as a delimiter.
inline constexpr char kQuotedMark = '"';

/// DOS holds the command tail at offsets 0x81 to 0xFF: at most this many bytes are read.
inline constexpr std::size_t kMaxTailBytes = 127;

/// The exit code of a run whose arguments did not fit in memory.
inline constexpr int kArgumentSpaceExitCode = 255;

/// Entry 0 (the program's path), then the arguments, each with its quoted mark, all held in
/// one block: a vector of size() + 1 addresses (the last null), each pointing at an entry
/// stored as its mark byte, its text and a NUL. Moving the list keeps every address valid.
class SplitList {
 public:
  SplitList() = default;

  /// The number of entries, entry 0 included.
  std::size_t size() const { return count_; }
  /// The double quote when a double quote acted as a delimiter in that entry; otherwise its
  /// first character as it stood (NUL for an empty entry 0).
  char mark(std::size_t i) const { return vector()[i][0]; }
  /// The entry's text, NUL-terminated.
  const char* text(std::size_t i) const { return vector()[i] + 1; }
  /// The block's vector: size() + 1 addresses of the entries' marks, the last null.
  const char* const* vector() const { return reinterpret_cast<const char* const*>(block_.get()); }
  /// Bytes in the block, which the splitting's first pass sizes exactly.
  std::size_t block_size() const { return block_size_; }

 private:
  friend class SplitListBuilder;
  std::unique_ptr<unsigned char[]> block_;
  std::size_t block_size_ = 0;
  std::size_t count_ = 0;
};

/// Splits a DOS command tail. The tail ends at its first carriage return or NUL, and no more
/// than `max_bytes` bytes of it are looked at: kMaxTailBytes, all the room DOS gives a tail,
/// unless the system hands over longer command lines whole. Blanks and tabs separate arguments
/// outside double-quoted stretches; a run of n backslashes before a double quote stands for
/// n / 2 backslashes, and for odd n the quote is an ordinary character. Entry 0 is
/// `program_path` (up to a NUL in it), its mark its first character. Cannot fail; takes one
/// block only.
SplitList SplitCommandTail(std::string_view tail, std::string_view program_path,
                           std::size_t max_bytes = kMaxTailBytes);

/// The split list of arguments that a POSIX shell has already split: argv[0] is entry 0 (empty
/// when argc is 0), and every entry counts as unquoted, the shell having removed the quotes
/// that mattered. Its mark is its first character, or NUL when that is a double quote, since
/// a double quote still in the text is an ordinary character.
SplitList SplitArgv(int argc, const char* const* argv);

/// Memory that wildcard expansion may take: list nodes, found names and the final vector.
class ArgBudget {
 public:
  /// Enough for a folder of 100,000 texts with long names many times over.
  static constexpr std::size_t kDefaultBytes = std::size_t{256} << 20;

  explicit ArgBudget(std::size_t bytes = kDefaultBytes) : left_(bytes) {}

  /// Takes `bytes`; false, taking nothing, when fewer are left.
  bool Take(std::size_t bytes);
  /// Gives back bytes taken earlier.
  void Give(std::size_t bytes);
  /// The most that was taken at any one time.
  std::size_t peak() const { return peak_; }

 private:
  std::size_t left_;
  std::size_t used_ = 0;
  std::size_t peak_ = 0;
};

/// The argument list that the driver receives: the argument count, entry 0 included, and the
/// vector of count() + 1 string addresses, the last null. Each string is the text of a split
/// entry or a name made by wildcard expansion; the list owns them all.
class ArgumentList {
 public:
  std::size_t count() const { return count_; }
  const char* const* vector() const { return vector_.get(); }
  /// The entries, entry 0 first, as the driver takes them (the final null left out).
  std::span<const char* const> entries() const { return {vector_.get(), count_}; }

 private:
  friend class Expander;
  SplitList split_;
  std::vector<std::unique_ptr<char[]>> names_;
  std::unique_ptr<const char*[]> vector_;
  std::size_t count_ = 0;
};

enum class ExpandStatus {
  kOk,           ///< *out holds the argument list
  kOutOfMemory,  ///< the budget (or the machine) ran out; *out is left empty
};

/// Wildcard expansion of `split`, which *out takes over. An entry whose mark is not the double
/// quote and whose text holds "*" or "?" is a pattern: it is replaced by the names found for
/// it, sorted byte by byte, each behind the pattern's directory prefix as typed (up to the
/// last "\" or "/" before the first wildcard, or "X:" for a colon at position 1). A colon
/// elsewhere before the first wildcard means no search. A pattern that finds nothing, or only
/// "." and "..", stays as it is. Every other entry stays as it is, in its place.
ExpandStatus ExpandWildcards(SplitList split, platform::DirectorySearch& search, ArgBudget& budget,
                             ArgumentList* out);

/// Writes the message for arguments that did not fit in memory to standard error. The caller
/// then ends the process with kArgumentSpaceExitCode.
void ReportArgumentSpaceFailure(platform::Console& console);

/// The program's start-up: its arguments split and expanded with `search` under `budget`, into
/// *list. Where the system hands over the raw command line (Windows), the program splits it
/// itself, the whole line: a Windows command line may be far longer than DOS's 127 bytes, and a
/// line cut short could turn its last name into another file's. Elsewhere (POSIX) the shell has
/// split it, and the argv list is expanded. When memory runs out it reports the failure on
/// `console` and returns false; the caller then returns kArgumentSpaceExitCode without doing
/// anything else.
bool ExpandProgramArguments(int argc, const char* const* argv, platform::DirectorySearch& search,
                            platform::Console& console, ArgBudget& budget, ArgumentList* list);

}  // namespace cli

#endif  // QUORVEL_CLI_ARGS_H_
