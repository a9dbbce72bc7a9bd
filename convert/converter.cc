#include "convert/converter.h"

#include <string>
#include <vector>

#include "convert/layout.h"

namespace convert {
namespace {

using platform::Status;

// Every conversion of one file: the names involved and the services, with the clean-up of the
// work files in one place.
class Conversion {
 public:
  Conversion(std::string_view name, bool no_backup, const Services& services)
      : typed_(name),
        no_backup_(no_backup),
        fs_(services.files),
        run_(services.runner),
        out_(services.console) {}

  bool Run();

 private:
  // Reports a file left as it was, and removes every work file.
  bool Refuse(std::string_view reason);
  // Reports a failure after the original was renamed to its backup: puts it back first.
  bool RefuseAndRestore(std::string_view reason);
  void RemoveWorkFiles();
  std::string NewFilePath() const;

  std::string typed_;
  bool no_backup_;
  platform::FileSystem& fs_;
  platform::CommandRunner& run_;
  platform::Console& out_;

  std::string completed_;  // as typed, extension completed: what the messages name
  std::string path_;       // the file's spelling on disk
  std::string backup_;     // the backup's path, beside it
};

std::string Message(std::string_view body) { return "\n ERROR : " + std::string(body) + " \n\a"; }

bool Conversion::Refuse(std::string_view reason) {
  RemoveWorkFiles();
  out_.Out(Message(completed_ + " : " + std::string(reason) + " ; file left as it was"));
  return false;
}

bool Conversion::RefuseAndRestore(std::string_view reason) {
  std::string err;
  RemoveWorkFiles();
  if (fs_.Rename(backup_, path_, &err) != Status::kOk) {
    // Nothing is lost: the original is whole under the backup name.
    out_.Out(Message(completed_ + " : " + std::string(reason) + " ; the original is in " + backup_ +
                     " and could not be renamed back (" + err + ")"));
    return false;
  }
  return Refuse(reason);
}

void Conversion::RemoveWorkFiles() {
  std::string err;
  RemoveEverySpelling(fs_, kExtractionFile, &err);
  RemoveEverySpelling(fs_, kCompressorOutput, &err);
  RemoveEverySpelling(fs_, NewFilePath(), &err);
}

std::string Conversion::NewFilePath() const {
  std::string::size_type slash = path_.rfind('/');
  std::string dir = slash == std::string::npos ? "" : path_.substr(0, slash + 1);
  return dir + std::string(kNewFile);
}

bool Conversion::Run() {
  if (typed_.size() > kMaxNameLength) {
    out_.Out(Message("Name too long (more than 127 characters) : " + typed_));
    return false;
  }
  completed_ = CompleteName(typed_);
  if (completed_.size() > kMaxNameLength) {
    out_.Out(Message("Name too long (more than 127 characters with .92t) : " + completed_));
    return false;
  }
  const std::string cant_read = Message("Can't read " + completed_);
  std::string err;
  Status resolved = fs_.Resolve(completed_, &path_, &err);
  if (resolved == Status::kAmbiguous) {
    out_.Out(Message(completed_ + " : several files have this name in different letter cases"));
    return false;
  }
  // The backup goes beside the file, named after its spelling on disk.
  backup_ = BackupName(path_);

  std::uint64_t length = 0;
  if (resolved != Status::kOk || fs_.Kind(path_, &length) != platform::EntryKind::kRegular) {
    out_.Out(cant_read);
    return false;
  }
  if (length > kMaxTextFileLength) {
    out_.Out(Message(completed_ + " : " + std::to_string(length) +
                     " bytes, too large for a calculator text ; file left as it was"));
    return false;
  }
  std::vector<std::uint8_t> original;
  if (ReadWholeFile(fs_, path_, kMaxTextFileLength, &original, &err) != Status::kOk) {
    out_.Out(cant_read);
    return false;
  }
  out_.Out("Reading " + completed_ + "...");

  TextLayout layout;
  LayoutError layout_error = FindTextLayout(original, &layout);
  if (layout_error != LayoutError::kNone) return Refuse(Describe(layout_error));
  if (NameTaken(fs_, backup_)) {
    return Refuse("its backup name " + backup_ + " is taken");
  }

  RemoveWorkFiles();  // leftovers of an interrupted run must not be taken for fresh output
  Bytes file(original);
  Bytes variable_data = file.subspan(layout.data_begin, layout.data_end - layout.data_begin);
  if (WriteNewFile(fs_, std::string(kExtractionFile), variable_data, &err) != Status::kOk) {
    return Refuse("can't write the work file (" + err + ")");
  }
  out_.Out(" Done");
  out_.Out("\nRunning Huffman.exe");
  out_.Out("\n***************** HUFFMAN ******************");
  platform::RunResult ran = run_.Run(kCompressorCommand);
  out_.Out("**************** Thanks Orvek  ! ***************");
  if (!ran.Succeeded()) return Refuse("the compressor failed (" + ran.err + ")");
  if (RemoveEverySpelling(fs_, kExtractionFile, &err) != Status::kOk) {
    return Refuse("can't delete the work file (" + err + ")");
  }

  std::string output_path;
  std::vector<std::uint8_t> compressed;
  if (fs_.Resolve(kCompressorOutput, &output_path, &err) != Status::kOk) {
    return Refuse("the compressor wrote no " + std::string(kCompressorOutput));
  }
  Status read = ReadWholeFile(fs_, output_path, kMaxCompressedLength, &compressed, &err);
  if (read == Status::kTooLarge) {
    return Refuse("the compressed text is larger than a text can hold (65531 bytes)");
  }
  if (read != Status::kOk) return Refuse("can't read the compressor output (" + err + ")");

  out_.Out("\nCreating the new .92t file ...");
  std::array<std::uint8_t, 2> original_size = {file[layout.data_begin],
                                               file[layout.data_begin + 1]};
  std::vector<std::uint8_t> rebuilt =
      BuildCompressedFile(file.first(layout.header_end), original_size, compressed);
  const std::string new_path = NewFilePath();
  if (WriteNewFile(fs_, new_path, rebuilt, &err) != Status::kOk) {
    return Refuse("can't write the new file (" + err + ")");
  }
  std::vector<std::uint8_t> check;
  if (ReadWholeFile(fs_, new_path, rebuilt.size(), &check, &err) != Status::kOk ||
      check != rebuilt) {
    return Refuse("the new file did not read back as written");
  }
  if (fs_.Rename(path_, backup_, &err) != Status::kOk) {
    return Refuse("can't rename it to its backup (" + err + ")");
  }
  if (fs_.Rename(new_path, path_, &err) != Status::kOk) {
    return RefuseAndRestore("can't put the new file in its place (" + err + ")");
  }
  RemoveWorkFiles();
  out_.Out(" Done\n\n\n");
  if (no_backup_ && fs_.Remove(backup_, &err) != Status::kOk) {
    out_.Out(Message("Can't delete the backup " + backup_ + " (" + err + ")"));
    return false;
  }
  return true;
}

}  // namespace

bool ConvertFile(std::string_view name, bool no_backup, const Services& services) {
  return Conversion(name, no_backup, services).Run();
}

}  // namespace convert
