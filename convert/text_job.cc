/*
 * Carries one text through its replacement: Load fills the names and bytes, FindLayout parses
 * them, ClearTheWay frees the names, PutInPlace swaps the files and DeleteBackup may follow. The
 * steps share the paths that Load sets, so it must succeed first. Each step prints its own failure
 * and returns false, so a caller only has to stop.
 */
#include "convert/text_job.h"

#include <algorithm>

#include "platform/names.h"

namespace convert {

using platform::Status;

std::string ErrorMessage(std::string_view body) {
  return "\n ERROR : " + std::string(body) + " \n\a";
}

bool TextJob::Load() {
  platform::Console& out = console();
  if (typed_.size() > kMaxNameLength) {
    out.Out(ErrorMessage("Name too long (more than 127 characters) : " + typed_));
    return false;
  }
  completed_ = CompleteName(typed_);
  // Checked again because completion can lengthen the name: 124 typed characters pass the first
  // test, but with ".92t" they make 128 and are refused.
  if (completed_.size() > kMaxNameLength) {
    out.Out(ErrorMessage("Name too long (more than 127 characters with .92t) : " + completed_));
    return false;
  }
  const std::string cant_read = ErrorMessage("Can't read " + completed_);
  std::string err;
  Status resolved = files().Resolve(completed_, &path_, &err);
  if (resolved == Status::kAmbiguous) {
    out.Out(ErrorMessage(completed_ + " : several files have this name in different letter cases"));
    return false;
  }
  // The backup goes beside the file, named after its spelling on disk.
  backup_ = BackupName(path_);
  std::uint64_t length = 0;
  if (resolved != Status::kOk || files().Kind(path_, &length) != platform::EntryKind::kRegular) {
    out.Out(cant_read);
    return false;
  }
  // The size is tested before reading, so an oversized file costs no memory; exactly 1048576 bytes
  // still passes.
  if (length > kMaxTextFileLength) {
    out.Out(ErrorMessage(completed_ + " : " + std::to_string(length) +
                         " bytes, too large for a calculator text ; file left as it was"));
    return false;
  }
  if (ReadWholeFile(files(), path_, kMaxTextFileLength, &bytes_, &err) != Status::kOk) {
    out.Out(cant_read);
    return false;
  }
  return true;
}

bool TextJob::FindLayout() {
  LayoutError error = FindTextLayout(bytes_, &layout_);
  // Refuse returns false, so the right side both reports the error and supplies the result; it
  // runs only when there is an error.
  return error == LayoutError::kNone || Refuse(Describe(error));
}

void TextJob::RemoveWorkFiles() {
  std::string err;
  std::vector<std::string> names = work_files_;
  names.push_back(NewFilePath());
  RemoveEverySpelling(files(), names, &err);
}

bool TextJob::Refuse(std::string_view reason) {
  RemoveWorkFiles();
  console().Out(ErrorMessage(completed_ + " : " + std::string(reason) + " ; file left as it was"));
  return false;
}

bool TextJob::ClearTheWay() {
  std::vector<std::string> names = work_files_;
  names.push_back(NewFilePath());
  names.push_back(backup_);
  std::vector<std::string> found;
  std::string err;
  if (FindEverySpelling(files(), names, &found, &err) != Status::kOk) {
    return Refuse("can't look through its folder (" + err + ")");
  }
  // This loop finishes before the removals start, so a file holding the backup name is never among
  // those deleted.
  for (const std::string& path : found) {
    if (platform::EqualIgnoringCase(path, backup_)) {
      return Refuse("its backup name " + backup_ + " is taken");
    }
  }
  for (const std::string& path : found) files().Remove(path, &err);
  return true;
}

std::string TextJob::NewFilePath() const {
  // Keeps the slash: "docs/a.92t" gives "docs/" plus the work name, and a path without a slash
  // gives the bare name. Staying in the same folder lets PutInPlace move the file by a plain
  // rename.
  std::string::size_type slash = path_.rfind('/');
  std::string dir = slash == std::string::npos ? "" : path_.substr(0, slash + 1);
  return dir + std::string(kNewFile);
}

bool TextJob::PutInPlace(std::span<const std::uint8_t> content) {
  std::string err;
  const std::string new_path = NewFilePath();
  if (WriteNewFile(files(), new_path, content, platform::Durability::kDurable, &err) !=
      Status::kOk) {
    return Refuse("can't write the new file (" + err + ")");
  }
  // Done before the renames, so the new content never appears under the original's name with other
  // permissions.
  if (files().CopyPermissions(path_, new_path, &err) != Status::kOk) {
    return Refuse("can't give the new file the original's permissions (" + err + ")");
  }
  std::vector<std::uint8_t> check;
  if (ReadWholeFile(files(), new_path, content.size(), &check, &err) != Status::kOk ||
      !std::equal(check.begin(), check.end(), content.begin(), content.end())) {
    return Refuse("the new file did not read back as written");
  }
  // Up to here only the new file was written, so Refuse can truthfully say that the original was
  // left as it was.
  if (files().Rename(path_, backup_, &err) != Status::kOk) {
    return Refuse("can't rename it to its backup (" + err + ")");
  }
  if (files().Rename(new_path, path_, &err) != Status::kOk) {
    // The message is built now because the rename back reuses err; if that fails too, both errors
    // are reported.
    const std::string reason = "can't put the new file in its place (" + err + ")";
    if (files().Rename(backup_, path_, &err) == Status::kOk) return Refuse(reason);
    // Nothing is lost: the original is whole under the backup name.
    RemoveWorkFiles();
    console().Out(ErrorMessage(completed_ + " : " + reason + " ; the original is in " + backup_ +
                               " and could not be renamed back (" + err + ")"));
    return false;
  }
  // Both names must be on disk before the backup may go (DeleteBackup).
  if (files().SyncDirectory(path_, &err) != Status::kOk) {
    // Refuse would be wrong here: the new content already stands under the original's name, so the
    // file is no longer as it was.
    console().Out(ErrorMessage(completed_ + " : can't make its new name durable (" + err +
                               ") ; the original is kept in " + backup_));
    return false;
  }
  return true;
}

// Call only after PutInPlace returned true, since until then the backup may be the sole copy of
// the original. A failure here leaves the new file in place with the backup beside it.
bool TextJob::DeleteBackup() {
  std::string err;
  if (files().Remove(backup_, &err) == Status::kOk) return true;
  console().Out(ErrorMessage("Can't delete the backup " + backup_ + " (" + err + ")"));
  return false;
}

}  // namespace convert
