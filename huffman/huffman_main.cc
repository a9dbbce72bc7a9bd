// HUFFMAN.EXE: `huffman IN OUT` compresses IN into OUT, `huffman -d IN OUT` restores it.
// OUT is written only once the result is known good, through a temporary file in OUT's folder
// renamed into place, so a failed run never leaves a partial or wrong OUT.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "huffman/huffman.h"
#include "platform/command_line.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/interrupt.h"

namespace huffman {
namespace {

constexpr std::size_t kMaxInput = std::size_t{1} << 30;
constexpr int kTemporaryNames = 100;

constexpr const char kUsage[] =
    "usage: huffman IN OUT       compress IN into OUT\n"
    "       huffman -d IN OUT    restore the original of IN into OUT\n";

struct Failure {
  std::string message;
};

std::string FolderOf(const std::string& path) {
  std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool ReadInput(platform::FileSystem& fs, const std::string& name, std::vector<std::uint8_t>* data,
               Failure* failure) {
  std::string path;
  std::string err;
  if (fs.Resolve(name, &path, &err) == platform::Status::kOk &&
      platform::ReadWholeFile(fs, path, kMaxInput, data, &err) == platform::Status::kOk) {
    return true;
  }
  failure->message = "cannot read " + name + ": " + err;
  return false;
}

// Writes `data` to a new temporary file beside OUT, then renames it over OUT.
bool WriteOutput(platform::FileSystem& fs, const std::string& name,
                 const std::vector<std::uint8_t>& data, Failure* failure) {
  std::string path;
  std::string err;
  platform::Status status = fs.Resolve(name, &path, &err);
  if (status != platform::Status::kOk && status != platform::Status::kNotFound) {
    failure->message = "cannot write " + name + ": " + err;
    return false;
  }
  const std::string folder = FolderOf(path);
  for (int i = 0; i < kTemporaryNames; ++i) {
    std::string temporary = folder + "~HUF" + std::to_string(i) + ".TMP";
    status = platform::WriteNewFile(fs, temporary, data, platform::Durability::kDurable, &err);
    if (status == platform::Status::kExists) continue;  // someone else's file: leave it be
    if (status != platform::Status::kOk) break;
    if (fs.RenameReplacing(temporary, path, &err) == platform::Status::kOk) return true;
    std::string ignored;
    fs.Remove(temporary, &ignored);
    break;
  }
  if (status == platform::Status::kExists) err = "no free temporary name in its folder";
  failure->message = "cannot write " + name + ": " + err;
  return false;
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
  bool restore = args.size() == 4 && args[1] == "-d";
  if (!restore && (args.size() != 3 || args[1] == "-d")) {
    console.Err(kUsage);
    return 2;
  }
  const std::string& in = args[restore ? 2 : 1];
  const std::string& out = args[restore ? 3 : 2];
  Failure failure;
  std::vector<std::uint8_t> input;
  std::vector<std::uint8_t> result;
  bool ok = ReadInput(fs, in, &input, &failure);
  if (ok && restore) {
    Error error = Decompress(input, &result);
    if (error != Error::kOk) {
      failure.message = in + ": not a file that huffman wrote: " + ErrorMessage(error) + " (" +
                        ErrorName(error) + ")";
      ok = false;
    }
  } else if (ok) {
    result = Compress(input);
    // The result must restore the input before it is written anywhere.
    std::vector<std::uint8_t> check;
    if (Decompress(result, &check) != Error::kOk || check != input) {
      failure.message = in +
                        ": the compressed form does not restore the input (a fault of "
                        "huffman); nothing written";
      ok = false;
    }
  }
  ok = ok && WriteOutput(fs, out, result, &failure);
  if (!ok) {
    console.Err("huffman: " + failure.message + "\n");
    return 1;
  }
  if (restore) {
    console.Out("\n" + in + ": " + std::to_string(input.size()) + " bytes restored to " +
                std::to_string(result.size()) + " bytes\n");
  } else {
    console.Out("\n" + in + ": " + std::to_string(input.size()) + " bytes compressed to " +
                std::to_string(result.size()) + " bytes" + Percent(result.size(), input.size()) +
                "\n");
  }
  return 0;
}

}  // namespace
}  // namespace huffman

int main(int argc, char** argv) {
  platform::KeepRunningWithoutConsole();
  platform::FailWritesPastFileSizeLimit();
  std::vector<std::string> args = platform::SystemArguments(argc, argv);
  return huffman::Run(args, platform::SystemFileSystem(), platform::SystemConsole());
}
