// Test support: a scratch folder per test, files in it, and the program run in it as a real
// child process.
#ifndef QUORVEL_TESTS_SCRATCH_H_
#define QUORVEL_TESTS_SCRATCH_H_

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "textfile/compressed.h"
#include "textfile/model.h"

namespace testing_support {

using Bytes = std::vector<std::uint8_t>;

/// Where the parts of a file of MakeTextFile lie: the file-size field, the end of the header
/// (data marker included), the reserved word's end, the size field; in its compressed form, the
/// original-size field and then the compressor output.
inline constexpr std::size_t kHeaderLength = textfile::kStandardDataOffset;
inline constexpr std::size_t kFileSizeAt = textfile::FileSizeFieldAt(kHeaderLength);
inline constexpr std::size_t kSizeFieldAt = kHeaderLength + textfile::kReservedLength;
inline constexpr std::size_t kOriginalSizeAt = kSizeFieldAt + textfile::kSizeFieldLength;
inline constexpr std::size_t kPayloadAt = kSizeFieldAt + textfile::kPayloadOffset;

/// The length of the compressed form of a file of MakeTextFile around `output` bytes of
/// compressor output: the header, the output, and the twelve bytes of the frame.
constexpr std::size_t CompressedLength(std::size_t output) {
  return kHeaderLength + output + textfile::kCompressedOverhead;
}

struct RunOutput {
  int exit_code = -1;  ///< -1 when ended by a signal
  std::string out;
  std::string err;
};

struct RunOptions {
  std::optional<rlim_t> file_size_limit;   ///< RLIMIT_FSIZE for the child
  std::map<std::string, std::string> env;  ///< added to (or replacing in) the environment
  /// Run as the unprivileged user "nobody" when the tests run as root, so that file permissions
  /// apply to the program.
  bool unprivileged = false;
  /// The folder to run in, relative to the scratch folder; empty for the scratch folder itself.
  std::string cwd;
  /// What the program reads on standard input; none for an empty one (/dev/null).
  std::optional<std::string> input;
  /// Standard output a pipe whose reading end is closed, as after `| head` has ended.
  bool output_to_closed_pipe = false;
};

/// A program started by Scratch::Start and not yet waited for.
struct Started {
  int pid = -1;
  std::string out_path;
  std::string err_path;
};

class Scratch {
 public:
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const std::string& dir() const { return dir_; }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  void Write(const std::string& name, const Bytes& data, int mode = 0644) const;
  void WriteText(const std::string& name, const std::string& text, int mode = 0644) const;
  /// A shell script (made executable) as the compressor, under `name`.
  void WriteScript(const std::string& name, const std::string& body) const;
  Bytes Read(const std::string& name) const;
  bool Exists(const std::string& name) const;
  /// The names in the folder, sorted.
  std::vector<std::string> List(const std::string& sub = "") const;

  /// Runs `program` with `args` in the folder and waits. The program starts as from a shell: no
  /// signal blocked, and SIGXFSZ, SIGPIPE, SIGINT, SIGTERM, SIGHUP and SIGCHLD at their default.
  RunOutput Run(const std::string& program, const std::vector<std::string>& args,
                const RunOptions& options = {}) const;
  /// Starts `program` as Run does, without waiting; Wait collects it.
  Started Start(const std::string& program, const std::vector<std::string>& args,
                const RunOptions& options = {}) const;
  static RunOutput Wait(const Started& started);

 private:
  std::string dir_;
};

/// A text file as the calculator writes it: header with `var_name`, the file-size field, the
/// marker, the reserved word, the size field, a cursor, `text`'s lines (split at '\n') each
/// led by a space and separated by 0x0D, 00, E0, and the checksum.
Bytes MakeTextFile(const std::string& var_name, const Bytes& text);
Bytes MakeTextFile(const std::string& var_name, const std::string& text);

/// Three texts as "a.92t", "b.92t" (5,000 bytes of text) and "c.92t", for runs over several files.
const std::vector<std::pair<std::string, Bytes>>& ThreeTexts();

/// A `model` text file around `variable_data` (size field through end tag): the variable
/// main\var_name as mktext writes it.
Bytes WrapVariableData(const std::string& var_name, const Bytes& variable_data,
                       textfile::Model model = textfile::Model::kTi92);

/// The bytes of the file at `path`.
Bytes ReadWhole(const std::string& path);

/// The bytes of a file of the source tree, e.g. "samples/voila.92t".
Bytes SourceFile(const std::string& relative);

/// The variable data of a text file (size field through end tag), as MakeTextFile lays it out.
Bytes VariableData(const Bytes& text_file);

/// True when `file` is the complete compressed form of the text file `original`, as quorvel
/// writes it with the real compressor: our decoder gives back its variable data, and its header
/// is the original's but for the file-size field.
bool IsCompressedFormOf(const Bytes& file, const Bytes& original);

/// Makes the real compressor the folder's HUFFMAN.EXE (or `name` in it): a script that waits
/// `delay` seconds (when not empty) and runs it, then runs `after` (when not empty).
void UseRealCompressor(const Scratch& dir, const std::string& delay = "",
                       const std::string& name = "HUFFMAN.EXE", const std::string& after = "");

/// Adds a test failure unless the calculator file library accepts the file at `path`, checksum
/// included. Does nothing in a build without the library (the library's own tests skip there).
void ExpectAcceptedByLibrary(const std::string& path);

/// Path of a built program, e.g. "quorvel".
std::string ProgramPath(const std::string& name);

/// A copy of the file at `path` (a built program, a library to preload) in the folder `bin`, which
/// is opened to every user: the build folder may be closed to others (a CI clone in a private
/// folder), and a run as "nobody" must still reach what it runs. The copy's path.
std::string CopyForEveryone(const Scratch& bin, const std::string& path);

/// True in a build with AddressSanitizer, whose library must come first in LD_PRELOAD: a test
/// that puts a library of its own in front of a program's calls cannot run there.
inline bool Sanitized() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#endif
#endif
  return false;
}

}  // namespace testing_support

#endif  // QUORVEL_TESTS_SCRATCH_H_
