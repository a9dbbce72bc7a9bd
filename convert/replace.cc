#include "convert/replace.h"

#include <algorithm>

#include "platform/names.h"

namespace convert {

using platform::Status;

bool IsWorkFileName(std::string_view name) {
  static constexpr std::string_view kWorkFiles[] = {kExtractionFile, kCompressorOutput, kNewFile};
  const std::string_view leaf = LastComponent(name);
  return std::any_of(std::begin(kWorkFiles), std::end(kWorkFiles), [leaf](std::string_view work) {
    return platform::EqualIgnoringCase(leaf, work);
  });
}

Outcome TextReplacement::Load() {
  if (typed_.size() > kMaxNameLength) return {Reason::kNameTooLong, typed_};
  completed_ = CompleteName(typed_);
  if (completed_.size() > kMaxNameLength) return {Reason::kCompletedNameTooLong};
  // The work files are deleted and rewritten by every run: a text of that name would be lost.
  if (IsWorkFileName(completed_)) return {Reason::kReservedName};
  platform::FileSystem& files = services_.files;
  std::string err;
  Status resolved = files.Resolve(completed_, &path_, &err);
  if (resolved == Status::kAmbiguous) return {Reason::kSeveralSpellings};
  // The backup goes beside the file, named after its spelling on disk.
  backup_ = BackupName(path_);
  if (resolved != Status::kOk) return {Reason::kCantRead};
  if (files.Identify(path_, &identity_, &err) != Status::kOk) return {Reason::kCantRead};
  if (identity_.size > kMaxTextFileLength) {
    return {Reason::kTooLarge, std::to_string(identity_.size)};
  }
  if (ReadWholeFile(files, path_, kMaxTextFileLength, &bytes_, &err) != Status::kOk) {
    return {Reason::kCantRead};
  }
  return {};
}

Outcome TextReplacement::Read(std::string_view verb) {
  Outcome loaded = Load();
  if (!loaded.ok()) return loaded;
  if (!verb.empty()) services_.console.Out(std::string(verb) + " " + completed_ + "...");
  LayoutError error = FindTextLayout(bytes_, &layout_);
  if (error != LayoutError::kNone) return {Reason::kBadLayout, Describe(error)};
  return {};
}

Outcome TextReplacement::ClearTheWay(std::initializer_list<std::string_view> work_files) {
  work_files_.assign(work_files.begin(), work_files.end());
  cleared_ = true;
  std::vector<std::string> names = work_files_;
  names.push_back(NewFilePath());
  names.push_back(backup_);
  std::vector<std::string> found;
  std::string err;
  if (FindEverySpelling(services_.files, names, &found, &err) != Status::kOk) {
    return {Reason::kCantListFolder, err};
  }
  for (const std::string& path : found) {
    if (platform::EqualIgnoringCase(path, backup_)) return {Reason::kBackupTaken, backup_};
  }
  for (const std::string& path : found) {
    if (services_.files.Remove(path, &err) != Status::kOk) return {Reason::kCantClearLeftover, err};
  }
  return {};
}

std::string TextReplacement::NewFilePath() const {
  const std::size_t leaf = LastComponent(path_).size();
  return path_.substr(0, path_.size() - leaf) + std::string(kNewFile);
}

Outcome TextReplacement::PutInPlace(Bytes content, const std::function<Outcome(Bytes)>& check) {
  platform::FileSystem& files = services_.files;
  std::string err;
  const std::string new_path = NewFilePath();
  if (WriteNewFile(files, new_path, content, platform::Durability::kDurable, &err) != Status::kOk) {
    return {Reason::kCantWriteNewFile, err};
  }
  if (files.CopyOwnerAndPermissions(path_, new_path, &err) != Status::kOk) {
    return {Reason::kCantCopyOwner, err};
  }
  std::vector<std::uint8_t> written;
  if (ReadWholeFile(files, new_path, content.size(), &written, &err) != Status::kOk ||
      !std::equal(written.begin(), written.end(), content.begin(), content.end())) {
    return {Reason::kReadBackDiffers};
  }
  if (Outcome checked = check(written); !checked.ok()) return checked;
  // An editor may have saved the text while the compressor ran: that newer text must not go.
  platform::FileIdentity now;
  if (files.Identify(path_, &now, &err) != Status::kOk) return {Reason::kCantCheckOriginal, err};
  if (!(now == identity_)) return {Reason::kChanged};
  if (files.Rename(path_, backup_, &err) != Status::kOk) return {Reason::kCantRenameToBackup, err};
  if (files.Rename(new_path, path_, &err) != Status::kOk) {
    const std::string why = err;
    if (files.Rename(backup_, path_, &err) == Status::kOk) return {Reason::kCantPutInPlace, why};
    return {Reason::kStuckInBackup, why + " ; " + err};
  }
  // Both names must be on disk before the backup may go (DropBackup).
  if (files.SyncDirectory(path_, &err) != Status::kOk) return {Reason::kCantSyncFolder, err};
  return {};
}

Outcome TextReplacement::DropBackup() {
  std::string err;
  if (services_.files.Remove(backup_, &err) != Status::kOk) return {Reason::kCantDeleteBackup, err};
  return {};
}

bool TextReplacement::Finish(const Outcome& outcome, platform::Console& console) {
  if (outcome.ok()) return true;
  std::string cleanup;
  // Nothing of this run's is in the way before ClearTheWay, and /c never gets that far.
  if (cleared_) {
    std::vector<std::string> names = work_files_;
    names.push_back(NewFilePath());
    std::string err;
    // Each by its own name first: a listing may not know what the compressor left.
    for (const std::string& name : names) services_.files.Remove(name, &err);
    if (RemoveEverySpelling(services_.files, names, &err) != Status::kOk) {
      cleanup = ErrorMessage("Can't remove a work file (" + err + ")");
    }
  }
  console.Out(ConsoleText(outcome, completed_.empty() ? typed_ : completed_, backup_) + cleanup);
  return false;
}

RunLock::RunLock(const Services& services, std::span<const std::string> names,
                 platform::Console& messages)
    : files_(services.files) {
  std::vector<std::string> dirs = {""};
  for (const std::string& name : names) {
    const std::string completed = CompleteName(name);
    const std::string folder =
        completed.substr(0, completed.size() - LastComponent(completed).size());
    std::string resolved;
    std::string err;
    if (!folder.empty() && files_.Resolve(folder, &resolved, &err) == Status::kOk) {
      dirs.push_back(resolved);
    }
  }
  std::sort(dirs.begin(), dirs.end());
  dirs.erase(std::unique(dirs.begin(), dirs.end()), dirs.end());
  std::string err;
  Status status = files_.LockFolders(dirs, false, &locks_, &err);
  if (status == Status::kBusy) {
    messages.Out(kWaitingMessage);
    status = files_.LockFolders(dirs, true, &locks_, &err);
  }
  held_ = status == Status::kOk;
  // Still busy after waiting: an interrupt ended the wait, and the run's end reports it.
  if (!held_ && status != Status::kBusy) {
    messages.Out(ErrorMessage("Can't lock the folder (" + err + ")"));
  }
}

RunLock::~RunLock() { files_.ReleaseFolders(&locks_); }

}  // namespace convert
