// HUFFMAN.EXE: `huffman IN OUT` compresses IN into OUT, `huffman -d IN OUT` restores it. As
// with gzip, xz and zstd, OUT is made new: an existing OUT is refused unless -f, a link, folder
// or device is never replaced, and IN is never written over; -c (or OUT "-") writes to
// standard output and IN "-" reads standard input. OUT is written as a file with no name yet
// in OUT's folder, and named OUT once complete and checked (platform::WriteInPlace): a failed
// or killed run leaves neither a partial OUT nor a work file. Like gzip and zstd, it does not
// flush OUT to the disk: its caller reads it back at once.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "huffman/huffman.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/names.h"
#include "platform/process.h"
#include "platform/version.h"

namespace huffman {
namespace {

using platform::EntryKind;
using platform::StandardStream;
using platform::Status;

constexpr std::size_t kMaxInput = std::size_t{1} << 30;
// Restored data goes out in pieces of this size: memory does not grow with the output.
constexpr std::size_t kPiece = 64 * 1024;

constexpr const char kUsage[] =
    "usage: huffman [-f] IN OUT       compress IN into OUT\n"
    "       huffman -d [-f] IN OUT    restore the original of IN into OUT\n"
    "       huffman [-d] -c IN        the same to standard output\n"
    "  IN - reads standard input; OUT - is standard output\n"
    "  -c, --stdout      write to standard output\n"
    "  -d, --decompress  restore\n"
    "  -f, --force       replace an existing OUT (a regular file: never a link, folder or\n"
    "                    device), and write compressed data to a terminal\n"
    "  -h, --help        show this text\n"
    "      --version     show the version\n";

struct Options {
  bool restore = false;
  bool to_standard_output = false;
  bool force = false;
  bool help = false;
  bool version = false;
  std::string in;
  std::string out;  // "" with to_standard_output
};

// False with the reason for a command line that is wrong.
bool ParseCommandLine(const std::vector<std::string>& args, Options* options, std::string* why) {
  std::vector<std::string> names;
  bool options_end = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_end || arg.size() < 2 || arg[0] != '-') {
      names.push_back(arg);
    } else if (arg == "--") {
      options_end = true;
    } else if (arg == "--help") {
      options->help = true;
    } else if (arg == "--version") {
      options->version = true;
    } else if (arg == "--stdout") {
      options->to_standard_output = true;
    } else if (arg == "--decompress") {
      options->restore = true;
    } else if (arg == "--force") {
      options->force = true;
    } else if (arg[1] == '-') {
      *why = "unknown option " + arg;
      return false;
    } else {
      for (char letter : arg.substr(1)) {
        switch (letter) {
          case 'c':
            options->to_standard_output = true;
            break;
          case 'd':
            options->restore = true;
            break;
          case 'f':
            options->force = true;
            break;
          case 'h':
            options->help = true;
            break;
          default:
            *why = std::string("unknown option -") + letter;
            return false;
        }
      }
    }
  }
  if (options->help || options->version) return true;
  if (names.empty()) {
    *why = "no IN given";
    return false;
  }
  if (names.size() > 2) {
    *why = "more names than IN and OUT";
    return false;
  }
  options->in = names[0];
  if (names.size() == 1 && !options->to_standard_output) {
    *why = "no OUT given (-c writes to standard output)";
    return false;
  }
  if (names.size() == 2 && options->to_standard_output) {
    *why = "OUT given with -c";
    return false;
  }
  if (names.size() == 2 && names[1] == "-") {
    options->to_standard_output = true;
  } else if (names.size() == 2) {
    options->out = names[1];
  }
  return true;
}

struct Failure {
  std::string message;
};

// IN as found: the file of that DOS name, or standard input for "-".
struct Input {
  bool standard = false;
  std::string name;    // as given
  std::string path;    // resolved
  bool known = false;  // whether `identity` is that of a regular file
  platform::FileIdentity identity;
};

bool FindInput(platform::FileSystem& fs, const std::string& name, Input* input, Failure* failure) {
  input->name = name;
  if (name == "-") {
    input->standard = true;
    input->known = platform::IdentifyStandardStream(StandardStream::kInput, &input->identity);
    return true;
  }
  std::string err;
  const Status found = fs.Resolve(name, &input->path, &err);
  if (found != Status::kOk) {
    failure->message = "cannot read " + name + ": " + err;
    return false;
  }
  switch (fs.Kind(input->path, nullptr)) {
    case EntryKind::kRegular:
      break;
    case EntryKind::kDirectory:
      failure->message = "cannot read " + name + ": a folder";
      return false;
    case EntryKind::kLink:
      failure->message = "cannot read " + name +
                         ": a symbolic link, which huffman does not follow (- reads standard "
                         "input)";
      return false;
    default:
      failure->message = "cannot read " + name +
                         ": not a regular file (a device, pipe or socket; - reads standard "
                         "input)";
      return false;
  }
  input->known = fs.Identify(input->path, &input->identity, &err) == Status::kOk;
  return true;
}

bool ReadInput(platform::FileSystem& fs, const Input& input, std::vector<std::uint8_t>* data,
               Failure* failure) {
  std::string err;
  const Status read =
      input.standard ? platform::ReadAll(fs, platform::OpenStandardStream(StandardStream::kInput),
                                         kMaxInput, data, &err)
                     : platform::ReadWholeFile(fs, input.path, kMaxInput, data, &err);
  if (read == Status::kOk) return true;
  failure->message =
      (input.standard ? std::string("cannot read standard input") : "cannot read " + input.name) +
      ": " + err;
  return false;
}

// OUT as found: a file of OUT's name in OUT's folder, or standard output.
struct Output {
  bool standard = false;
  std::string name;  // as given
  std::string path;  // its folder found as a DOS name is, its own name as typed
};

std::string CannotWrite(const Output& output) {
  return output.standard ? "cannot write to standard output" : "cannot write " + output.name;
}

bool SameFile(const Input& input, const platform::FileIdentity& identity) {
  return input.known && input.identity.device == identity.device &&
         input.identity.number == identity.number;
}

// Finds OUT and refuses what must not be written over, before any work is done.
bool FindOutput(platform::FileSystem& fs, const Options& options, const Input& input,
                Output* output, Failure* failure) {
  platform::FileIdentity identity;
  if (options.to_standard_output) {
    output->standard = true;
    if (!options.restore && !options.force && platform::IsTerminal(StandardStream::kOutput)) {
      failure->message = "compressed data is not written to a terminal (-f writes it all the same)";
      return false;
    }
    if (platform::IdentifyStandardStream(StandardStream::kOutput, &identity) &&
        SameFile(input, identity)) {
      failure->message = CannotWrite(*output) + ": it is " + input.name + " itself";
      return false;
    }
    return true;
  }
  // OUT's own name is taken as typed, so that making it never lists its folder: in a folder of
  // thousands of texts, a look for other spellings of OUT would cost more than compressing one.
  const std::string& name = options.out;
  output->name = name;
  const std::string_view leaf = platform::LastComponent(name);
  const std::string_view typed_folder = platform::FolderOf(name);
  std::string folder(typed_folder);
  std::string err;
  if (typed_folder.size() > 1) {
    const Status status =
        fs.Resolve(typed_folder.substr(0, typed_folder.size() - 1), &folder, &err);
    if (status != Status::kOk && status != Status::kNotFound) {
      failure->message = CannotWrite(*output) + ": " + err;
      return false;
    }
    folder += '/';
  }
  output->path = folder + std::string(leaf);
  switch (fs.Kind(output->path, nullptr)) {
    case EntryKind::kMissing:
      return true;
    case EntryKind::kRegular:
      if (fs.Identify(output->path, &identity, &err) == Status::kOk && SameFile(input, identity)) {
        failure->message = CannotWrite(*output) + ": it is " + input.name + " itself";
        return false;
      }
      if (!options.force) {
        failure->message = CannotWrite(*output) + ": it exists (-f replaces it)";
        return false;
      }
      return true;
    case EntryKind::kDirectory:
      failure->message = CannotWrite(*output) + ": a folder is never replaced";
      return false;
    case EntryKind::kLink:
      failure->message = CannotWrite(*output) +
                         ": a symbolic link, which huffman never replaces nor writes through, "
                         "even with -f (-c writes to standard output)";
      return false;
    case EntryKind::kOther:
      break;
  }
  failure->message = CannotWrite(*output) +
                     ": a device, pipe or socket, which huffman never replaces, even with -f "
                     "(-c writes to standard output)";
  return false;
}

// Writes what it is given into `file`: a failure of its own is in the Failure it was given,
// any other (a failed write) is its status and err.
using Producer = std::function<Status(platform::File file, std::string* err)>;

bool WriteOutput(platform::FileSystem& fs, const Output& output, bool force,
                 const Producer& produce, Failure* failure) {
  std::string err;
  Status status;
  if (output.standard) {
    const platform::File file = platform::OpenStandardStream(StandardStream::kOutput);
    status = produce(file, &err);
    // Closed, so that what the system could only report then is an error too.
    std::string closing;
    const Status closed = fs.Close(file, &closing);
    if (status == Status::kOk && closed != Status::kOk) {
      status = closed;
      err = closing;
    }
  } else {
    status = platform::WriteInPlace(
        fs, output.path, force ? platform::Existing::kReplace : platform::Existing::kRefuse,
        platform::Durability::kScratch, produce, &err);
  }
  if (status == Status::kOk) return true;
  if (!failure->message.empty()) return false;
  if (status == Status::kExists) {
    failure->message = CannotWrite(output) + ": it exists (-f replaces it)";
  } else if (status == Status::kNotRegular) {
    failure->message =
        CannotWrite(output) + ": not a regular file, which huffman never replaces, even with -f";
  } else {
    failure->message = CannotWrite(output) + ": " + err;
  }
  return false;
}

std::string NotOurs(const std::string& in, Error error) {
  return in + ": not a file that huffman wrote: " + ErrorMessage(error) + " (" + ErrorName(error) +
         ")";
}

// Decodes `data` into OUT as it goes; *restored is the decoded length.
bool Restore(platform::FileSystem& fs, const Input& input, const Output& output, bool force,
             const std::vector<std::uint8_t>& data, std::uint64_t* restored, Failure* failure) {
  StreamDecoder decoder(data);
  Error error = decoder.Start();
  if (error != Error::kOk) {
    failure->message = NotOurs(input.name, error);
    return false;
  }
  *restored = decoder.length();
  return WriteOutput(
      fs, output, force,
      [&](platform::File file, std::string* err) {
        std::vector<std::uint8_t> piece(kPiece);
        for (;;) {
          std::size_t got = 0;
          Error e = decoder.Read(piece, &got);
          if (e != Error::kOk) {
            failure->message = NotOurs(input.name, e);
            return Status::kError;
          }
          if (got == 0) return Status::kOk;
          const Status wrote = fs.Write(file, std::span(piece).first(got), err);
          if (wrote != Status::kOk) return wrote;
        }
      },
      failure);
}

std::string Percent(std::size_t part, std::size_t whole) {
  if (whole == 0) return "";
  char text[32];
  std::snprintf(text, sizeof text, " (%.1f%%)",
                100.0 * static_cast<double>(part) / static_cast<double>(whole));
  return text;
}

int Run(const std::vector<std::string>& args, platform::FileSystem& fs,
        platform::Console& console) {
  Options options;
  std::string why;
  if (!ParseCommandLine(args, &options, &why)) {
    console.Err("huffman: " + why + "\n" + kUsage);
    return 2;
  }
  if (options.help) {
    console.Out(kUsage);
    return 0;
  }
  if (options.version) {
    console.Out(platform::VersionLine("huffman"));
    return 0;
  }
  Failure failure;
  Input input;
  Output output;
  std::vector<std::uint8_t> data;
  std::vector<std::uint8_t> result;
  std::uint64_t restored = 0;
  bool ok = FindInput(fs, options.in, &input, &failure) &&
            FindOutput(fs, options, input, &output, &failure) &&
            ReadInput(fs, input, &data, &failure);
  if (ok && options.restore) {
    ok = Restore(fs, input, output, options.force, data, &restored, &failure);
  } else if (ok) {
    result = Compress(data);
    // The result must restore the input before it is written anywhere.
    std::vector<std::uint8_t> check;
    if (Decompress(result, &check) != Error::kOk || check != data) {
      failure.message = input.name +
                        ": the compressed form does not restore the input (a fault of "
                        "huffman); nothing written";
      ok = false;
    }
    ok = ok &&
         WriteOutput(
             fs, output, options.force,
             [&](platform::File file, std::string* err) { return fs.Write(file, result, err); },
             &failure);
  }
  if (!ok) {
    console.Err("huffman: " + failure.message + "\n");
    return 1;
  }
  // Standard output holds the data: no commentary then.
  if (output.standard) return 0;
  if (options.restore) {
    console.Out("\n" + input.name + ": " + std::to_string(data.size()) + " bytes restored to " +
                std::to_string(restored) + " bytes\n");
  } else {
    console.Out("\n" + input.name + ": " + std::to_string(data.size()) + " bytes compressed to " +
                std::to_string(result.size()) + " bytes" + Percent(result.size(), data.size()) +
                "\n");
  }
  return 0;
}

}  // namespace
}  // namespace huffman

int main(int argc, char** argv) {
  platform::PrepareProcess();
  std::vector<std::string> args = platform::SystemArguments(argc, argv);
  return huffman::Run(args, platform::SystemFileSystem(), platform::SystemConsole());
}
