// mktext: makes a calculator text file (.92t) from each UTF-8 text file it is given, written
// as a file without a name (platform::WriteInPlace), flushed, named when complete, never over
// an existing file unless told to.
#ifndef QUORVEL_MKTEXT_MAKER_H_
#define QUORVEL_MKTEXT_MAKER_H_

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/files.h"
#include "textfile/model.h"

namespace mktext {

/// Exit codes.
inline constexpr int kExitOk = 0;       ///< every file made, or the usage text asked for
inline constexpr int kExitFailure = 1;  ///< at least one file not made
inline constexpr int kExitUsage = 2;    ///< the command line is wrong: nothing done

/// The comment every file gets: the same input always makes the same file.
inline constexpr std::string_view kComment = "Text made by mktext";

/// A text file larger than this is refused unread: no text that fits a variable is that long.
inline constexpr std::size_t kMaxInputLength = std::size_t{1} << 20;
/// Under --split: more than the largest calculator of the family holds, even compressed.
inline constexpr std::size_t kMaxSplitInputLength = std::size_t{4} << 20;

/// The input name that stands for standard input.
inline constexpr std::string_view kStandardInput = "-";

struct Options {
  std::string name;            ///< -n: the variable's name; empty to take it from the file's name
  std::string folder{"main"};  ///< --folder
  bool force = false;          ///< -f, --force: replace an existing output
  bool split = false;          ///< --split: a text too long for one variable made into several
  bool version = false;        ///< --version: the version, and nothing else
  /// --model: the calculator whose file is made
  textfile::Model model = textfile::Model::kTi92;
  std::vector<std::string> inputs;
};

/// Reads the command line (entry 0 is the program's name). False with the reason in *why for
/// a command line that is wrong; *help is set for -h or --help.
bool ParseOptions(const std::vector<std::string>& args, Options* options, bool* help,
                  std::string* why);

/// FILE.txt becomes FILE.92t (the model's extension): the last extension replaced, or the
/// model's added to a name without; with a `number`, FILE<number>.92t.
std::string OutputName(std::string_view input, std::string_view number = "",
                       textfile::Model model = textfile::Model::kTi92);

/// The calculator files made of one text, before any is written.
struct MadeTexts {
  std::string failure;               ///< why nothing is made (after "mktext: INPUT: "); or empty
  std::vector<std::string> outputs;  ///< each file's name (OutputName)
  std::vector<std::string> names;    ///< each file's variable name
  std::vector<std::size_t> lines;    ///< each file's lines
  std::vector<std::vector<std::uint8_t>> files;
  std::string notes;  ///< the lines for standard error: a name made, characters changed
};

/// Makes the files of the UTF-8 text `text` read from `input` (its name, or kStandardInput), as
/// MakeFile writes them: the file-system's part left out. `names` as for MakeFile.
MadeTexts MakeTexts(const std::string& input, std::string_view text, const Options& options,
                    std::set<std::string>* names);

/// What MakeFile says on standard output of the made file `i`, written as `output`.
std::string MadeLine(const std::string& input, const std::string& output, const Options& options,
                     const MadeTexts& made, std::size_t i);

/// Makes the calculator file (or files, under --split) of `input`, reporting on `console`.
/// `names` holds the variable names this run has given, and gets the new ones. True when
/// every file was made.
bool MakeFile(const std::string& input, const Options& options, std::set<std::string>* names,
              platform::FileSystem& files, platform::Console& console);

/// The whole program: returns the exit code.
int RunMaker(const std::vector<std::string>& args, platform::FileSystem& files,
             platform::Console& console);

}  // namespace mktext

#endif  // QUORVEL_MKTEXT_MAKER_H_
