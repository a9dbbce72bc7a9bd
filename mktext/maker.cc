#include "mktext/maker.h"

#include <cstdio>

#include "mktext/name.h"
#include "mktext/text.h"
#include "textfile/text_file.h"

namespace mktext {
namespace {

constexpr std::string_view kUsage =
    "usage: mktext [-n NAME] [-f FOLDER] [-o] FILE.txt ...\n"
    "  writes FILE.92t beside each UTF-8 text FILE.txt: a calculator text file holding the\n"
    "  text as the variable FOLDER\\NAME, ready for quorvel\n"
    "  -n NAME      the variable's name (one FILE only; default: FILE's name in lower case)\n"
    "  -f FOLDER    the calculator folder (default: main)\n"
    "  -o, --force  replace an existing FILE.92t\n"
    "  -h, --help   show this text\n";

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string At(const Position& where) {
  return "line " + std::to_string(where.line) + ", column " + std::to_string(where.column);
}

std::string Hex(std::uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, static_cast<unsigned>(value));
  return text;
}

// Why the text cannot be made into a variable, as the console states it.
std::string Describe(const TextData& made) {
  switch (made.error) {
    case TextError::kNotUtf8:
      return At(made.where) + ": not UTF-8 text (the byte 0x" + Hex(made.code_point, 2) + ")";
    case TextError::kControlCharacter:
      return At(made.where) + ": the control character U+" + Hex(made.code_point, 4) +
             " has no place in a calculator text";
    case TextError::kTooLong:
      return "too long for one text variable: it needs " + std::to_string(made.size) +
             " bytes, and a variable holds at most " + std::to_string(kMaxTextSize);
    case TextError::kNone:
      break;
  }
  return "";
}

bool Fail(platform::Console& console, const std::string& input, const std::string& reason) {
  console.Err("mktext: " + input + ": " + reason + "; nothing written\n");
  return false;
}

// Where the new file goes, and whether it takes the place of a file there.
bool ChooseTarget(platform::FileSystem& files, const std::string& output, bool force,
                  std::string* target, bool* replacing, std::string* why) {
  std::string err;
  switch (files.Resolve(output, target, &err)) {
    case platform::Status::kNotFound:
      *replacing = false;
      return true;
    case platform::Status::kOk:
      if (!force) {
        *why = *target + " exists (-o replaces it)";
        return false;
      }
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

// Writes `bytes` under the work name, flushed, and renames it to `target`, replacing a file
// there only when `replacing`. False with the reason when `target` is not the new file.
bool WriteInPlace(platform::FileSystem& files, const std::string& target, bool replacing,
                  const std::vector<std::uint8_t>& bytes, std::string* why) {
  const std::string work = WorkName(target);
  std::string err;
  const std::string leftovers[] = {work};
  if (platform::RemoveEverySpelling(files, leftovers, &err) != platform::Status::kOk ||
      platform::WriteNewFile(files, work, bytes, platform::Durability::kDurable, &err) !=
          platform::Status::kOk ||
      (replacing && files.CopyOwnerAndPermissions(target, work, &err) != platform::Status::kOk)) {
    *why = "cannot write " + work + ": " + err;
    std::string ignored;
    files.Remove(work, &ignored);
    return false;
  }
  const platform::Status renamed =
      replacing ? files.RenameReplacing(work, target, &err) : files.Rename(work, target, &err);
  if (renamed != platform::Status::kOk) {
    *why = renamed == platform::Status::kExists ? target + " appeared meanwhile (-o replaces it)"
                                                : "cannot rename " + work + ": " + err;
    std::string ignored;
    files.Remove(work, &ignored);
    return false;
  }
  return true;
}

}  // namespace

bool ParseOptions(const std::vector<std::string>& args, Options* options, bool* help,
                  std::string* why) {
  *help = false;
  bool options_end = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_end || arg.size() < 2 || arg[0] != '-') {
      options->inputs.push_back(arg);
    } else if (arg == "--") {
      options_end = true;
    } else if (arg == "-h" || arg == "--help") {
      *help = true;
    } else if (arg == "-o" || arg == "--force") {
      options->force = true;
    } else if (arg == "-n" || arg == "-f") {
      if (i + 1 == args.size()) {
        *why = arg + " needs a name after it";
        return false;
      }
      std::string value = Lower(args[++i]);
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
  if (*help) return true;
  if (options->inputs.empty()) {
    *why = "no text file given";
    return false;
  }
  if (!options->name.empty() && options->inputs.size() > 1) {
    *why = "-n names one variable: give one text file with it";
    return false;
  }
  return true;
}

std::string OutputName(std::string_view input) {
  const std::size_t leaf = input.find_last_of("/\\") + 1;  // 0 when there is no folder
  const std::size_t dot = input.rfind('.');
  if (dot != std::string_view::npos && dot > leaf) input = input.substr(0, dot);
  return std::string(input) + ".92t";
}

std::string WorkName(std::string_view output) { return std::string(output) + ".tmp"; }

bool MakeFile(const std::string& input, const Options& options, platform::FileSystem& files,
              platform::Console& console) {
  const std::string output = OutputName(input);
  if (Lower(output) == Lower(input)) {
    return Fail(console, input, "is a calculator file already; its text needs another extension");
  }
  std::string name = options.name;
  std::string why;
  if (name.empty() && !NameFromPath(input, &name, &why)) return Fail(console, input, why);

  std::string path;
  std::string err;
  std::vector<std::uint8_t> text;
  platform::Status read = files.Resolve(input, &path, &err);
  if (read == platform::Status::kOk) {
    read = platform::ReadWholeFile(files, path, kMaxInputLength, &text, &err);
  }
  if (read == platform::Status::kTooLarge) {
    return Fail(console, input,
                "too long for one text variable: more than " + std::to_string(kMaxInputLength) +
                    " bytes, and a variable holds at most " + std::to_string(kMaxTextSize));
  }
  if (read != platform::Status::kOk) return Fail(console, input, "cannot read it: " + err);

  const TextData made =
      MakeTextData(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()),
                   Charset::Calculator());
  if (made.error != TextError::kNone) return Fail(console, input, Describe(made));

  const std::vector<std::uint8_t> file =
      textfile::BuildTextFile(options.folder, name, kComment, made.data);
  std::string target;
  bool replacing = false;
  if (!ChooseTarget(files, output, options.force, &target, &replacing, &why) ||
      !WriteInPlace(files, target, replacing, file, &why)) {
    return Fail(console, input, why);
  }
  if (files.SyncDirectory(target, &err) != platform::Status::kOk) {
    console.Err("mktext: " + input + ": " + target +
                " is in place, but the system could not make its name durable: " + err + "\n");
    return false;
  }
  if (made.replaced > 0) {
    console.Err("mktext: " + input + ": " + std::to_string(made.replaced) +
                (made.replaced == 1 ? " character" : " characters") +
                " the calculator cannot show, written as '" + kReplacement + "' (the first at " +
                At(made.first_replaced) + ")\n");
  }
  console.Out(input + ": " + target + " holds " + options.folder + "\\" + name + ", " +
              std::to_string(made.lines) + (made.lines == 1 ? " line, " : " lines, ") +
              std::to_string(file.size()) + " bytes\n");
  return true;
}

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
  int exit_code = kExitOk;
  for (const std::string& input : options.inputs) {
    if (!MakeFile(input, options, files, console)) exit_code = kExitFailure;
  }
  return exit_code;
}

}  // namespace mktext
