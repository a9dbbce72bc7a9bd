#include "convert/replace.h"

#include <algorithm>
#include <utility>

#include "platform/names.h"

namespace convert {

using platform::Status;

bool IsWorkFileName(std::string_view name) {
  const std::string_view leaf = platform::LastComponent(name);
  auto is = [leaf](std::string_view work) { return platform::EqualIgnoringCase(leaf, work); };
  return is(kExtractionFile) || is(kCompressorOutput) ||
         std::any_of(kNewFiles.begin(), kNewFiles.end(), is);
}

Outcome TextReplacement::Load() {
  if (typed_.size() > kMaxNameLength) return {Reason::kNameTooLong, typed_};
  completed_ = CompleteName(typed_);
  if (completed_.size() > kMaxNameLength) return {Reason::kCompletedNameTooLong};
  // The work files are deleted and rewritten by every run: a text of that name would be lost.
  if (IsWorkFileName(completed_)) return {Reason::kReservedName};
  platform::FileSystem& files = services_->files;
  std::string err;
  Status resolved = files.Resolve(completed_, &path_, &err);
  // A text named twice, or two with one backup name, go as they would one after the other.
  if (batch_ != nullptr && batch_->MakeWayFor(path_, BackupName(path_))) {
    resolved = files.Resolve(completed_, &path_, &err);
  }
  if (resolved == Status::kAmbiguous) return {Reason::kSeveralSpellings};
  // The backup goes beside the file, named after its spelling on disk.
  backup_ = BackupName(path_);
  if (resolved != Status::kOk) return CantRead(files, path_, err);
  if (files.Identify(path_, &identity_, &err) != Status::kOk) return CantRead(files, path_, err);
  if (Outcome length = CheckTextLength(identity_.size); !length.ok()) return length;
  if (ReadWholeFile(files, path_, kMaxTextFileLength, &bytes_, &err) != Status::kOk) {
    return CantRead(files, path_, err);
  }
  return {};
}

Outcome TextReplacement::Read(std::string_view verb) {
  Outcome loaded = Load();
  if (!loaded.ok()) return loaded;
  if (!verb.empty()) services_->console.Out(std::string(verb) + " " + completed_ + "...");
  return LayOutText(bytes_, &layout_);
}

Outcome TextReplacement::ClearTheWay(std::initializer_list<std::string_view> work_files,
                                     const std::function<bool(Bytes)>& may_be_new) {
  work_files_.assign(work_files.begin(), work_files.end());
  cleared_ = true;
  const std::string folder(platform::FolderOf(path_));
  new_path_ = folder + std::string(batch_->NextNewFile());
  std::vector<std::string> names = work_files_;
  // Every new-file name beside the text may be a leftover of a run that was stopped, but
  // those of this batch's texts are new files waiting to be put in place.
  for (std::string_view leaf : kNewFiles) {
    const std::string path = folder + std::string(leaf);
    if (!batch_->HoldsNewFile(path)) names.push_back(path);
  }
  names.push_back(backup_);
  std::vector<std::string> found;
  std::string err;
  if (FindEverySpelling(services_->files, names, &found, &err) != Status::kOk) {
    return {Reason::kCantListFolder, err};
  }
  const auto backups = std::partition(found.begin(), found.end(), [this](const std::string& path) {
    return !platform::EqualIgnoringCase(path, backup_);
  });
  if (backups != found.end()) {
    std::vector<std::uint8_t> held;
    if (found.end() - backups != 1 || *backups != backup_ || !ReadBackup(&held)) {
      return {Reason::kBackupTaken, backup_};
    }
    if (!std::equal(held.begin(), held.end(), bytes_.begin(), bytes_.end())) {
      // Not a second copy of the text: the other program's result, or someone's file.
      if (!may_be_new || !may_be_new(held)) return {Reason::kBackupTaken, backup_};
      exchange_ = true;
      found.erase(backups, found.end());
    }
  }
  for (const std::string& path : found) {
    if (services_->files.Remove(path, &err) != Status::kOk) {
      return {Reason::kCantClearLeftover, err};
    }
  }
  return {};
}

bool TextReplacement::ReadBackup(std::vector<std::uint8_t>* bytes) const {
  // Never through a link, and never a file that only a link names.
  if (services_->files.Kind(backup_, nullptr) != platform::EntryKind::kRegular) return false;
  std::string err;
  return ReadWholeFile(services_->files, backup_, kMaxTextFileLength, bytes, &err) == Status::kOk;
}

Outcome TextReplacement::CheckUnchanged() const {
  // An editor may have saved the text while the compressor ran: that newer text must not go.
  platform::FileIdentity now;
  std::string err;
  if (services_->files.Identify(path_, &now, &err) != Status::kOk) {
    return {Reason::kCantCheckOriginal, err};
  }
  if (!(now == identity_)) return {Reason::kChanged};
  return {};
}

Outcome TextReplacement::WriteNewFile(Bytes content) {
  platform::FileSystem& files = services_->files;
  std::string err;
  if (exchange_) {
    // The backup takes the text's place only if it is, byte for byte, what would be written.
    std::vector<std::uint8_t> held;
    if (ReadWholeFile(files, backup_, content.size(), &held, &err) != Status::kOk ||
        !std::equal(held.begin(), held.end(), content.begin(), content.end())) {
      return {Reason::kBackupTaken, backup_};
    }
    if (files.Identify(backup_, &new_identity_, &err) != Status::kOk) {
      return {Reason::kBackupTaken, backup_};
    }
    return CheckUnchanged();
  }
  if (platform::WriteNewFile(files, new_path_, content, platform::Durability::kFlushLater, &err) !=
      Status::kOk) {
    return {Reason::kCantWriteNewFile, err};
  }
  if (files.CopyOwnerAndPermissions(path_, new_path_, &err) != Status::kOk) {
    return {Reason::kCantCopyOwner, err};
  }
  std::vector<std::uint8_t> written;
  if (ReadWholeFile(files, new_path_, content.size(), &written, &err) != Status::kOk ||
      !std::equal(written.begin(), written.end(), content.begin(), content.end())) {
    return {Reason::kReadBackDiffers};
  }
  if (files.Identify(new_path_, &new_identity_, &err) != Status::kOk) {
    return {Reason::kReadBackDiffers};
  }
  return CheckUnchanged();
}

Outcome TextReplacement::FlushNewFile() {
  std::string err;
  if (services_->files.FlushFile(exchange_ ? backup_ : new_path_, &err) != Status::kOk) {
    return {Reason::kCantWriteNewFile, err};
  }
  return {};
}

Outcome TextReplacement::PutInPlace() {
  platform::FileSystem& files = services_->files;
  std::string err;
  if (Outcome unchanged = CheckUnchanged(); !unchanged.ok()) return unchanged;
  // What ran in the folder while the new file waited (the compressors of the texts after it)
  // may have written over it: only the file that was checked may take the text's place.
  platform::FileIdentity now;
  if (files.Identify(exchange_ ? backup_ : new_path_, &now, &err) != Status::kOk ||
      !(now == new_identity_)) {
    return {Reason::kNewFileWrong, "it changed after it was checked"};
  }
  if (exchange_) {
    const Status exchanged = files.Exchange(path_, backup_, &err);
    if (exchanged == Status::kOk) return {};
    if (exchanged != Status::kUnsupported) return {Reason::kCantPutInPlace, err};
    // The backup becomes the new file, and the renames are those of any other text: a crash
    // between any two of them leaves what the recovery of an interrupted run knows.
    if (files.Rename(backup_, new_path_, &err) != Status::kOk) {
      return {Reason::kCantPutInPlace, err};
    }
    backup_moved_ = true;
  }
  if (files.Rename(path_, backup_, &err) != Status::kOk) return {Reason::kCantRenameToBackup, err};
  if (files.Rename(new_path_, path_, &err) != Status::kOk) {
    const std::string why = err;
    if (files.Rename(backup_, path_, &err) == Status::kOk) return {Reason::kCantPutInPlace, why};
    return {Reason::kStuckInBackup, why + " ; " + err};
  }
  return {};
}

Outcome TextReplacement::DropBackup() {
  std::string err;
  if (services_->files.Remove(backup_, &err) != Status::kOk) {
    return {Reason::kCantDeleteBackup, err};
  }
  return {};
}

bool TextReplacement::Finish(const Outcome& outcome, platform::Console& console) {
  if (outcome.ok()) return true;
  std::string cleanup;
  // Nothing of this run's is in the way before ClearTheWay, and /c never gets that far.
  if (cleared_) {
    std::vector<std::string> names = work_files_;
    names.push_back(new_path_);
    std::string err;
    // A backup that was to take the text's place goes back to its own name.
    if (backup_moved_) services_->files.Rename(new_path_, backup_, &err);
    // Each by its own name first: a listing may not know what the compressor left.
    for (const std::string& name : names) services_->files.Remove(name, &err);
    if (RemoveEverySpelling(services_->files, names, &err) != Status::kOk) {
      cleanup = ErrorMessage("Can't remove a work file (" + err + ")");
    }
  }
  const std::string& name = completed_.empty() ? typed_ : completed_;
  console.Out(ConsoleText(outcome, name, backup_) + cleanup);
  console.Err(ReasonLine(outcome, name, backup_, services_->teller));
  return false;
}

bool ReplaceText(std::string_view name, TextJob job, ReplacementBatch& batch,
                 const Services& services) {
  TextReplacement text(name, services, &batch);
  if (!text.Finish(job(text, services), services.console)) return false;
  batch.Add(std::move(text));
  return true;
}

void ReplacementBatch::Add(TextReplacement text) {
  texts_.push_back(std::move(text));
  if (texts_.size() == kNewFiles.size()) Commit();
}

bool ReplacementBatch::MakeWayFor(const std::string& path, const std::string& backup) {
  const bool shared = std::any_of(texts_.begin(), texts_.end(), [&](const TextReplacement& text) {
    for (const std::string* mine : {&path, &backup}) {
      for (const std::string* its : {&text.path(), &text.backup()}) {
        if (platform::EqualIgnoringCase(*mine, *its)) return true;
      }
    }
    return false;
  });
  if (shared) Commit();
  return shared;
}

bool ReplacementBatch::HoldsNewFile(const std::string& path) const {
  return std::any_of(texts_.begin(), texts_.end(), [&path](const TextReplacement& text) {
    return platform::EqualIgnoringCase(text.new_path(), path);
  });
}

bool ReplacementBatch::Commit() {
  std::vector<TextReplacement> texts = std::move(texts_);
  texts_.clear();
  std::vector<Outcome> outcomes(texts.size());
  // Every new file on the disk before any original moves: one wait for them all.
  for (std::size_t i = 0; i < texts.size(); ++i) outcomes[i] = texts[i].FlushNewFile();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (outcomes[i].ok()) outcomes[i] = texts[i].PutInPlace();
  }
  // Both names of every text on the disk before any backup may go: one sync a folder.
  std::vector<std::pair<std::string, Outcome>> folders;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (!outcomes[i].ok()) continue;
    const std::string folder(platform::FolderOf(texts[i].path()));
    auto synced = std::find_if(folders.begin(), folders.end(),
                               [&folder](const auto& done) { return done.first == folder; });
    if (synced == folders.end()) {
      std::string err;
      Outcome outcome;
      if (services_.files.SyncDirectory(texts[i].path(), &err) != platform::Status::kOk) {
        outcome = {Reason::kCantSyncFolder, err};
      }
      synced = folders.insert(folders.end(), {folder, outcome});
    }
    outcomes[i] = synced->second;
  }
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (outcomes[i].ok() && no_backup_ && !texts[i].keeps_backup()) {
      outcomes[i] = texts[i].DropBackup();
    }
    if (!texts[i].Finish(outcomes[i], services_.console)) all_done_ = false;
  }
  return all_done_;
}

RunLock::RunLock(const Services& services, std::span<const std::string> names,
                 platform::Console& messages)
    : files_(services.files) {
  std::vector<std::string> dirs = {""};
  for (const std::string& name : names) {
    const std::string completed = CompleteName(name);
    const std::string folder(platform::FolderOf(completed));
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
