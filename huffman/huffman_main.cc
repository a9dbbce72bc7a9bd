// HUFFMAN.EXE: `huffman IN OUT` compresses IN into OUT, `huffman -d IN OUT` restores it.
// OUT is written through a temporary file in OUT's folder renamed into place once complete and
// checked, so a failed run never leaves a partial or wrong OUT. Like gzip and zstd, it does not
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
#include "platform/process.h"

namespace huffman {
namespace {

constexpr std::size_t kMaxInput = std::size_t{1} << 30;
constexpr int kTemporaryNames = 100;
// Restored data goes out in pieces of this size: memory does not grow with the output.
constexpr std::size_t kPiece = 64 * 1024;

constexpr const char kUsage[] =
    "usage: huffman IN OUT       compress IN into OUT\n"
    "       huffman -d IN OUT    restore the original of IN into OUT\n";

struct Failure {
  std::string message;
};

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

// Writes what `produce` writes (true when all went well) to a new temporary file beside OUT,
// then renames it to OUT. A failure removes the temporary file; OUT is then as it was.
using Producer = std::function<bool(platform::File file, Failure* failure)>;

bool WriteOutput(platform::FileSystem& fs, const std::string& name, const Producer& produce,
                 Failure* failure) {
  // The folder is found as a DOS name is (in any letter case); OUT's own name is taken as typed,
  // so that making it never lists its folder: in a folder of thousands of texts, a look for
  // other spellings of OUT would cost more than compressing one.
  const std::string::size_type cut = name.find_last_of("/\\");
  const std::string leaf = cut == std::string::npos ? name : name.substr(cut + 1);
  std::string folder;
  std::string err;
  platform::Status status = platform::Status::kOk;
  if (cut == 0) {
    folder = "/";
  } else if (cut != std::string::npos) {
    status = fs.Resolve(name.substr(0, cut), &folder, &err);
    folder += '/';
  }
  if (status != platform::Status::kOk && status != platform::Status::kNotFound) {
    failure->message = "cannot write " + name + ": " + err;
    return false;
  }
  const std::string path = folder + leaf;
  std::string temporary;
  platform::File file;
  for (int i = 0; i < kTemporaryNames; ++i) {
    temporary = folder + "~HUF" + std::to_string(i) + ".TMP";
    status = fs.CreateNew(temporary, &file, &err);
    if (status != platform::Status::kExists) break;  // else someone else's file: leave it be
  }
  if (status != platform::Status::kOk) {
    if (status == platform::Status::kExists) err = "no free temporary name in its folder";
    failure->message = "cannot write " + name + ": " + err;
    return false;
  }
  Failure produced;
  bool ok = produce(file, &produced);
  std::string closing;
  bool closed = fs.Close(file, &closing) == platform::Status::kOk;
  if (ok && closed) {
    // A plain rename when OUT is new (the converter's case); one that replaces when it is not.
    status = fs.Rename(temporary, path, &err);
    if (status == platform::Status::kExists) status = fs.RenameReplacing(temporary, path, &err);
    if (status == platform::Status::kOk) return true;
  }
  std::string ignored;
  fs.Remove(temporary, &ignored);
  if (!ok) {
    *failure = produced;
  } else {
    failure->message = "cannot write " + name + ": " + (closed ? err : closing);
  }
  return false;
}

Producer WriteAll(platform::FileSystem& fs, const std::string& name,
                  const std::vector<std::uint8_t>& data) {
  return [&fs, &name, &data](platform::File file, Failure* failure) {
    std::string err;
    if (fs.Write(file, data, &err) == platform::Status::kOk) return true;
    failure->message = "cannot write " + name + ": " + err;
    return false;
  };
}

std::string NotOurs(const std::string& in, Error error) {
  return in + ": not a file that huffman wrote: " + ErrorMessage(error) + " (" + ErrorName(error) +
         ")";
}

// Decodes `input` into OUT as it goes; *restored is the decoded length.
bool Restore(platform::FileSystem& fs, const std::string& in, const std::string& out,
             const std::vector<std::uint8_t>& input, std::uint64_t* restored, Failure* failure) {
  StreamDecoder decoder(input);
  Error error = decoder.Start();
  if (error != Error::kOk) {
    failure->message = NotOurs(in, error);
    return false;
  }
  *restored = decoder.length();
  return WriteOutput(
      fs, out,
      [&](platform::File file, Failure* f) {
        std::vector<std::uint8_t> piece(kPiece);
        for (;;) {
          std::size_t got = 0;
          Error e = decoder.Read(piece, &got);
          if (e != Error::kOk) {
            f->message = NotOurs(in, e);
            return false;
          }
          if (got == 0) return true;
          std::string err;
          if (fs.Write(file, std::span(piece).first(got), &err) != platform::Status::kOk) {
            f->message = "cannot write " + out + ": " + err;
            return false;
          }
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
  std::uint64_t restored = 0;
  bool ok = ReadInput(fs, in, &input, &failure);
  if (ok && restore) {
    ok = Restore(fs, in, out, input, &restored, &failure);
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
    ok = ok && WriteOutput(fs, out, WriteAll(fs, out, result), &failure);
  }
  if (!ok) {
    console.Err("huffman: " + failure.message + "\n");
    return 1;
  }
  if (restore) {
    console.Out("\n" + in + ": " + std::to_string(input.size()) + " bytes restored to " +
                std::to_string(restored) + " bytes\n");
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
  platform::PrepareProcess();
  std::vector<std::string> args = platform::SystemArguments(argc, argv);
  return huffman::Run(args, platform::SystemFileSystem(), platform::SystemConsole());
}
