/*
 * Turns UTF-8 text files into calculator text files, from the command line to the exit code. The
 * arguments become one Options; each input then goes through a read under a size limit, a
 * conversion in memory, a look at every target and only then the writes. The conversion hands back
 * parallel lists of outputs, names, line counts and file bytes, where index i means the same part
 * in each. One set of variable names serves the whole run, so the order of the inputs decides
 * which of them gets a contested name. An input that fails is reported and the next one still
 * runs.
 */
#include "mktext/maker.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "mktext/name.h"
#include "mktext/text.h"
#include "mktext/transliteration.h"
#include "platform/names.h"
#include "platform/standard_input.h"
#include "platform/version.h"
#include "textfile/text_file.h"

namespace mktext {
namespace {

constexpr std::string_view kUsage =
    "usage: mktext [-n NAME] [--folder FOLDER] [-f] [--split] [--model M] FILE.txt ...\n"
    "  writes FILE.92t beside each UTF-8 text FILE.txt: a calculator text file holding the\n"
    "  text as the variable FOLDER\\NAME, ready for quorvel\n"
    "  -n NAME          the variable's name (one FILE only; default: made from FILE's name)\n"
    "  --folder FOLDER  the calculator folder (default: main)\n"
    "  -f, --force      replace an existing FILE.92t\n"
    "  --split          cut a text too long for one variable at line ends into FILE1.92t,\n"
    "                   FILE2.92t, ..., each a whole text\n"
    "  --model M        the calculator: ti92 (FILE.92t, the default), ti89 (FILE.89t),\n"
    "                   ti92p (FILE.9xt) or v200 (FILE.v2t)\n"
    "  -h, --help       show this text\n"
    "  --version        show the version\n"
    "  FILE - reads standard input, and needs -n: it writes NAME.92t\n";

std::string At(const Position& where) {
  return "line " + std::to_string(where.line) + ", column " + std::to_string(where.column);
}

// `digits` is a least width, filled with zeros, and a larger value simply takes more: 0xA with 2
// gives "0A", 0x1F600 with 4 gives "1F600".
std::string Hex(std::uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, static_cast<unsigned>(value));
  return text;
}

// Why the text cannot be made into a variable, as the console states it.
std::string Describe(const TextData& made) {
  // For kNotUtf8 the code_point field carries the offending byte, hence two digits there and four
  // for a real code point.
  switch (made.error) {
    case TextError::kNotUtf8:
      return At(made.where) + ": not UTF-8 text (the byte 0x" + Hex(made.code_point, 2) + ")";
    case TextError::kControlCharacter:
      return At(made.where) + ": the control character U+" + Hex(made.code_point, 4) +
             " has no place in a calculator text";
    case TextError::kTooLong:
      return "too long for one text variable: it needs " + std::to_string(made.size) +
             " bytes, and a variable holds at most " + std::to_string(kMaxTextSize) +
             " (--split cuts it at line ends into several)";
    case TextError::kNone:
      break;
  }
  return "";
}

// The last component of the path without its extension. A dot in first place starts no extension,
// so ".txt" stays whole, while "a.b.txt" gives "a.b".
std::string_view Leaf(std::string_view path) {
  path = platform::LastComponent(path);
  const std::size_t dot = path.rfind('.');
  return dot != std::string_view::npos && dot > 0 ? path.substr(0, dot) : path;
}

// The lines of variable data: one more than its line separators.
std::size_t LineCount(const std::vector<std::uint8_t>& data) {
  // Empty data counts as one line, and a separator at the very end opens one more.
  return 1 + static_cast<std::size_t>(std::count(data.begin(), data.end(), 0x0D));
}

// Returns false so that a caller can report and leave in one statement. The message promises that
// nothing was written, so it fits only before the first file of this input is in place.
bool Fail(platform::Console& console, const std::string& input, const std::string& reason) {
  console.Err("mktext: " + input + ": " + reason + "; nothing written\n");
  return false;
}

// Where the new file goes, and whether it takes the place of a file there.
bool ChooseTarget(platform::FileSystem& files, const std::string& output, bool force,
                  std::string* target, bool* replacing, std::string* why) {
  std::string err;
  // A name that is not found is the good case here, and `target` is used for the write then too.
  switch (files.Resolve(output, target, &err)) {
    case platform::Status::kNotFound:
      *replacing = false;
      return true;
    case platform::Status::kOk:
      if (!force) {
        *why = *target + " exists (-f replaces it)";
        return false;
      }
      // Even -f replaces regular files only; a directory of that name is refused.
      if (files.Kind(*target, nullptr) != platform::EntryKind::kRegular) {
        *why = *target + " exists and is not a regular file";
        return false;
      }
      *replacing = true;
      return true;
    case platform::Status::kAmbiguous:
      *why = "several files are named " + output + " in different letter cases";
      return false;
    default:
      *why = "cannot look for " + output + ": " + err;
      return false;
  }
}

// Writes `bytes` as a new file, flushed, named `target`, replacing a file there only when
// `replacing`. False with the reason when `target` is not the new file.
bool WriteInPlace(platform::FileSystem& files, const std::string& target, bool replacing,
                  const std::vector<std::uint8_t>& bytes, std::string* why) {
  std::string err;
  // The earlier look at the target is not relied on: without leave to replace, kRefuse makes a
  // file created since then come back as kExists, which gets a message of its own below.
  const platform::Status written = platform::WriteInPlace(
      files, target, replacing ? platform::Existing::kReplace : platform::Existing::kRefuse,
      platform::Durability::kDurable,
      [&](platform::File file, std::string* e) { return files.Write(file, bytes, e); }, &err);
  if (written == platform::Status::kOk) return true;
  *why = written == platform::Status::kExists ? target + " appeared meanwhile (-f replaces it)"
                                              : "cannot write " + target + ": " + err;
  return false;
}

// Why a text longer than Options let be read is not made.
std::string InputTooLong(const Options& options) {
  // The same choice of limit as in MakeTexts and MakeFile; the three have to agree, or the message
  // would state a bound that was not the one applied.
  const std::size_t limit = options.split ? kMaxSplitInputLength : kMaxInputLength;
  return options.split ? "more than " + std::to_string(limit) +
                             " bytes, the most that --split reads: more than a calculator holds"
                       : "too long for one text variable: more than " + std::to_string(limit) +
                             " bytes, and a variable holds at most " + std::to_string(kMaxTextSize);
}

}  // namespace

// Reads the arguments after args[0] into `options`, which should be fresh, since inputs are
// appended. When an option is repeated, the last value stands. False comes with the reason in
// `why`, and `options` may then be partly filled.
bool ParseOptions(const std::vector<std::string>& args, Options* options, bool* help,
                  std::string* why) {
  *help = false;
  bool options_end = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" is shorter than two characters and so counts as an input, which means standard
    // input; after "--" even "-f" is a file name.
    if (options_end || arg.size() < 2 || arg[0] != '-') {
      options->inputs.push_back(arg);
    } else if (arg == "--") {
      options_end = true;
    } else if (arg == "-h" || arg == "--help") {
      *help = true;
    } else if (arg == "--version") {
      options->version = true;
    } else if (arg == "-f" || arg == "--force") {
      options->force = true;
    } else if (arg == "--split") {
      options->split = true;
    } else if (arg == "--model") {
      // The index moves on only if there is a value to take, so a missing value and an unknown
      // model end in the same message.
      const std::optional<textfile::Model> model =
          i + 1 < args.size() ? textfile::ModelNamed(platform::LowerAscii(args[++i]))
                              : std::nullopt;
      if (!model) {
        *why = "--model takes ti92, ti89, ti92p or v200";
        return false;
      }
      options->model = *model;
    } else if (arg == "-n" || arg == "--folder") {
      if (i + 1 == args.size()) {
        *why = arg + " needs a name after it";
        return false;
      }
      // Lowered before it is checked, so "-n Notes" names the variable notes. The next argument is
      // taken as the value even when it starts with a dash.
      std::string value = platform::LowerAscii(args[++i]);
      std::string problem = arg == "-n" ? VariableNameProblem(value) : FolderNameProblem(value);
      if (!problem.empty()) {
        *why = arg + ": " + problem;
        return false;
      }
      (arg == "-n" ? options->name : options->folder) = std::move(value);
    } else {
      *why = "unknown option " + arg;
      return false;
    }
  }
  // Help and version need no input, so the checks below are passed over. A bad option anywhere
  // still fails, because the loop has read all the arguments by now.
  if (*help || options->version) return true;
  if (options->inputs.empty()) {
    *why = "no text file given";
    return false;
  }
  if (!options->name.empty() && options->inputs.size() > 1) {
    *why = "-n names one variable: give one text file with it";
    return false;
  }
  // Together with the check above, this makes standard input the sole input of a run: it needs -n,
  // and -n allows one input.
  if (options->name.empty() && std::find(options->inputs.begin(), options->inputs.end(),
                                         kStandardInput) != options->inputs.end()) {
    *why = "standard input (-) has no file name to name the variable after: give one with -n";
    return false;
  }
  return true;
}

// Swaps the extension of `input` for the model's and puts `number` before it: "notes.txt" with
// "02" becomes "notes02.92t" for the ti92. A dot inside the folder part, as in "a.b/notes", is not
// taken for an extension.
std::string OutputName(std::string_view input, std::string_view number, textfile::Model model) {
  const std::size_t leaf = platform::FolderOf(input).size();
  const std::size_t dot = input.rfind('.');
  if (dot != std::string_view::npos && dot > leaf) input = input.substr(0, dot);
  return std::string(input) + std::string(number) + std::string(textfile::TextExtension(model));
}

namespace {

constexpr const char kCalculatorFile[] =
    "is a calculator file already; its text needs another extension";

// A text named as the file made of it would be is one.
bool IsCalculatorFile(const std::string& input, const Options& options) {
  // With the ti92 model "notes.92t" maps to itself and is refused, in capitals too; "notes.89t"
  // maps to "notes.92t" and is let through.
  return input != kStandardInput &&
         platform::EqualIgnoringCase(OutputName(input, "", options.model), input);
}

}  // namespace

// Works in memory and writes no file. On failure `failure` is set and `names` is left as it was;
// on success the new names are entered at once, so they stay taken even if writing the files fails
// later.
MadeTexts MakeTexts(const std::string& input, std::string_view text, const Options& options,
                    std::set<std::string>* names) {
  MadeTexts result;
  if (IsCalculatorFile(input, options)) {
    result.failure = kCalculatorFile;
    return result;
  }
  if (text.size() > (options.split ? kMaxSplitInputLength : kMaxInputLength)) {
    result.failure = InputTooLong(options);
    return result;
  }
  // Standard input has no name of its own: its file is named after its variable.
  const std::string stem = input == kStandardInput ? options.name : input;
  std::string name = options.name;
  // A name from -n is used as given, without a look at `names`; a made one gives way to names that
  // earlier inputs took.
  if (name.empty()) {
    name = UniqueName(NameFromPath(input),
                      [names](std::string_view n) { return names->count(std::string(n)) > 0; });
  }
  const TextData made = MakeTextData(text, Charset::Calculator());
  // Each text and the name of its variable: one, or the numbered parts of a split.
  std::vector<std::vector<std::uint8_t>> parts;
  // Here the data of a text that is too long is still used: it is what gets cut. Without --split
  // the same error falls through to Describe.
  if (made.error == TextError::kTooLong && options.split) {
    std::size_t long_line = 0;
    // An empty result means that a single line exceeds a variable, and `long_line` then says
    // which.
    parts = SplitAtLineEnds(made.data, &long_line);
    if (parts.empty()) {
      result.failure = "line " + std::to_string(long_line) +
                       " alone is too long for one text variable, which holds at most " +
                       std::to_string(kMaxTextSize) + " bytes: --split cuts only at line ends";
      return result;
    }
    // All numbers get the width of the largest, so that the files sort in order: with 12 parts the
    // third is "03", with 9 parts it is "3".
    const std::size_t digits = std::to_string(parts.size()).size();
    for (std::size_t i = 0; i < parts.size(); ++i) {
      std::string number = std::to_string(i + 1);
      number.insert(0, digits - number.size(), '0');
      result.outputs.push_back(OutputName(stem, number, options.model));
      // The name loses its tail where needed, so that name and number together keep within
      // kMaxNameLength. Long names can become equal through the cut, so each numbered name is
      // checked against those taken, and entered before the next part asks.
      result.names.push_back(
          UniqueName(name.substr(0, kMaxNameLength - number.size()) + number,
                     [names](std::string_view n) { return names->count(std::string(n)) > 0; }));
      names->insert(result.names.back());
      result.lines.push_back(LineCount(parts[i]));
    }
  } else if (made.error != TextError::kNone) {
    result.failure = Describe(made);
    return result;
  } else {
    parts.push_back(made.data);
    result.outputs.push_back(OutputName(stem, "", options.model));
    result.names.push_back(name);
    result.lines.push_back(made.lines);
    names->insert(name);
  }
  // Both branches above leave one name for each part, which is what pairs names[i] with parts[i]
  // here.
  for (std::size_t i = 0; i < parts.size(); ++i) {
    result.files.push_back(textfile::BuildTextFile(options.model, options.folder, result.names[i],
                                                   kComment, parts[i]));
  }

  // Lower case alone is no reason for a note. One is given when the name was altered to suit the
  // calculator or to differ from an earlier one.
  if (parts.size() == 1 && options.name.empty() && name != platform::LowerAscii(Leaf(input))) {
    result.notes += "mktext: " + input + ": the variable is named " + name +
                    ", a calculator name made from the file's name (-n NAME gives another)\n";
  }
  // The counts and places here and below are those of the whole text, so a split input gets one
  // note of each kind, not one for each part.
  if (made.transliterated > 0) {
    result.notes += "mktext: " + input + ": " + std::to_string(made.transliterated) +
                    (made.transliterated == 1 ? " character" : " characters") +
                    " the calculator does not have, written in a close form (the first, U+" +
                    Hex(made.first_transliterated_code_point, 4) + " as \"" +
                    CloseForm(made.first_transliterated_code_point) + "\", at " +
                    At(made.first_transliterated) + ")\n";
  }
  if (made.replaced > 0) {
    result.notes += "mktext: " + input + ": " + std::to_string(made.replaced) +
                    (made.replaced == 1 ? " character" : " characters") +
                    " the calculator cannot show, written as '" + kReplacement +
                    "' (the first at " + At(made.first_replaced) + ")\n";
  }
  return result;
}

// The line count is that of part `i`, and the bytes are those of the finished file, not of the
// text alone.
std::string MadeLine(const std::string& input, const std::string& output, const Options& options,
                     const MadeTexts& made, std::size_t i) {
  const std::size_t lines = made.lines[i];
  return input + ": " + output + " holds " + options.folder + "\\" + made.names[i] + ", " +
         std::to_string(lines) + (lines == 1 ? " line, " : " lines, ") +
         std::to_string(made.files[i].size()) + " bytes\n";
}

// Makes all the files of one input, and reports its own failures on the console. False does not
// always mean that no file was made: parts written before a failure stay.
bool MakeFile(const std::string& input, const Options& options, std::set<std::string>* names,
              platform::FileSystem& files, platform::Console& console) {
  // Looked at before the file is read.
  if (IsCalculatorFile(input, options)) return Fail(console, input, kCalculatorFile);
  std::string path;
  std::string err;
  std::vector<std::uint8_t> text;
  const std::size_t limit = options.split ? kMaxSplitInputLength : kMaxInputLength;
  platform::Status read = platform::Status::kOk;
  if (input == kStandardInput) {
    read = platform::ReadStandardInput(limit, &text, &err);
  } else {
    // If the name cannot be resolved, the read is skipped and its status goes to the same checks
    // below.
    read = files.Resolve(input, &path, &err);
    if (read == platform::Status::kOk) {
      read = platform::ReadWholeFile(files, path, limit, &text, &err);
    }
  }
  if (read == platform::Status::kTooLarge) return Fail(console, input, InputTooLong(options));
  if (read != platform::Status::kOk) return Fail(console, input, "cannot read it: " + err);

  // The text is viewed in place, so `text` must stay unchanged during the call.
  const MadeTexts made =
      MakeTexts(input, std::string_view(reinterpret_cast<const char*>(text.data()), text.size()),
                options, names);
  if (!made.failure.empty()) return Fail(console, input, made.failure);

  // Every place is looked at before the first file is written.
  std::string why;
  std::vector<std::string> targets(made.files.size());
  std::vector<char> replacing(made.files.size());
  for (std::size_t i = 0; i < made.files.size(); ++i) {
    bool replaces = false;
    // One refused target ends the input here, so a split never stops halfway because a later
    // part's file was already there at this look.
    if (!ChooseTarget(files, made.outputs[i], options.force, &targets[i], &replaces, &why)) {
      return Fail(console, input, why);
    }
    replacing[i] = replaces;
  }
  // Held back until the targets are accepted, so a refused input prints its reason without notes
  // about a text that was not written.
  if (!made.notes.empty()) console.Err(made.notes);
  for (std::size_t i = 0; i < made.files.size(); ++i) {
    if (!WriteInPlace(files, targets[i], replacing[i], made.files[i], &why)) {
      // With the first part nothing is in place yet and the usual message is true; later the parts
      // before this one exist and the message has to say so.
      if (i == 0) return Fail(console, input, why);
      console.Err("mktext: " + input + ": " + why + "; the parts before it are made\n");
      return false;
    }
    // The file has its name by now, but the directory entry may not survive a crash until this
    // succeeds. A failure counts as one for the input and leaves the remaining parts unwritten.
    if (files.SyncDirectory(targets[i], &err) != platform::Status::kOk) {
      console.Err("mktext: " + input + ": " + targets[i] +
                  " is in place, but the system could not make its name durable: " + err + "\n");
      return false;
    }
    console.Out(MadeLine(input, targets[i], options, made, i));
  }
  return true;
}

// Help goes before version when both are given. The usage text goes to the output when asked for,
// and to the error side after a bad command line.
int RunMaker(const std::vector<std::string>& args, platform::FileSystem& files,
             platform::Console& console) {
  Options options;
  bool help = false;
  std::string why;
  if (!ParseOptions(args, &options, &help, &why)) {
    console.Err("mktext: " + why + "\n" + std::string(kUsage));
    return kExitUsage;
  }
  if (help) {
    console.Out(kUsage);
    return kExitOk;
  }
  if (options.version) {
    console.Out(platform::VersionLine("mktext"));
    return kExitOk;
  }
  int exit_code = kExitOk;
  // Lives across all inputs, so that two files whose names lead to the same variable name get
  // different ones.
  std::set<std::string> names;
  for (const std::string& input : options.inputs) {
    // A failure is remembered and not undone by later successes: one bad input among three gives
    // kExitFailure with the other two made.
    if (!MakeFile(input, options, &names, files, console)) exit_code = kExitFailure;
  }
  return exit_code;
}

}  // namespace mktext
