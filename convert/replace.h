// The one replace protocol of both programs: a text file is read, checked, and replaced by a new
// content beside a backup, in an order that never loses the original, several texts at a time
// so that the disk is waited for once a batch; and the lock that keeps two runs from sharing a
// folder's work files.
#ifndef QUORVEL_CONVERT_REPLACE_H_
#define QUORVEL_CONVERT_REPLACE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert/conversion.h"
#include "convert/names.h"
#include "convert/outcome.h"
#include "convert/services.h"
#include "textfile/layout.h"

namespace convert {

/// The work files, in the current directory, and the compressor's command line.
inline constexpr std::string_view kExtractionFile = "IQFEZUSK.CPZ";
inline constexpr std::string_view kCompressorOutput = "NJKQIAOR.huf";
inline constexpr std::string_view kCompressorCommand = "huffman IQFEZUSK.CPZ NJKQIAOR.huf";
/// A new file is written under one of these names beside the file it replaces, then renamed:
/// each text of a batch (ReplacementBatch) has its own. QUORVEL.TMP, then QUORVEL0.TMP to
/// QUORVEL9.TMP and QUORVELA.TMP to QUORVELZ.TMP.
inline constexpr std::array<std::string_view, 37> kNewFiles = {
    "QUORVEL.TMP",  "QUORVEL0.TMP", "QUORVEL1.TMP", "QUORVEL2.TMP", "QUORVEL3.TMP", "QUORVEL4.TMP",
    "QUORVEL5.TMP", "QUORVEL6.TMP", "QUORVEL7.TMP", "QUORVEL8.TMP", "QUORVEL9.TMP", "QUORVELA.TMP",
    "QUORVELB.TMP", "QUORVELC.TMP", "QUORVELD.TMP", "QUORVELE.TMP", "QUORVELF.TMP", "QUORVELG.TMP",
    "QUORVELH.TMP", "QUORVELI.TMP", "QUORVELJ.TMP", "QUORVELK.TMP", "QUORVELL.TMP", "QUORVELM.TMP",
    "QUORVELN.TMP", "QUORVELO.TMP", "QUORVELP.TMP", "QUORVELQ.TMP", "QUORVELR.TMP", "QUORVELS.TMP",
    "QUORVELT.TMP", "QUORVELU.TMP", "QUORVELV.TMP", "QUORVELW.TMP", "QUORVELX.TMP", "QUORVELY.TMP",
    "QUORVELZ.TMP"};

/// A name fills at most this many bytes (its terminator makes 128).
inline constexpr std::size_t kMaxNameLength = 127;

/// True when the last component of `name` is one of the work-file names, in any letter case.
bool IsWorkFileName(std::string_view name);

class ReplacementBatch;

/// The steps of replacing one text, each returning its outcome; a caller runs them in order
/// and stops at the first that is not done, then calls Finish, or hands the text to its batch,
/// which runs the steps from PutInPlace on.
class TextReplacement {
 public:
  /// Without a `batch`, the text can be read (and shown), not replaced.
  TextReplacement(std::string_view typed, const Services& services,
                  ReplacementBatch* batch = nullptr)
      : typed_(typed), services_(&services), batch_(batch) {}

  /// Checks that the name fits and is no work file's, completes it (".92t"), finds the file in
  /// any letter case, takes its identity and reads it whole; then (after "`verb` NAME..." on
  /// the console, when `verb` is not empty) finds its frame (LayOutText). Touches nothing
  /// but the batch, which puts its texts in place first when one of them has this text's name
  /// or backup name, so that such texts are done one after the other.
  Outcome Read(std::string_view verb);
  /// Refuses the text when its backup name is taken in any letter case, unless the backup,
  /// under exactly that name, is a regular file whose bytes `may_be_new` accepts: it may hold
  /// what the run puts in place (the run before was the other program's), and the text and its
  /// backup then exchange names (WriteNewFile decides). A backup that holds the text itself,
  /// byte for byte (as a rename by hard link that was stopped before it dropped the old name
  /// leaves it), is a second copy and goes as a leftover. Removes leftovers of `work_files` (in
  /// the current folder) and of every new-file name beside the text (those of the batch's texts
  /// aside), in every letter case; takes the batch's next new-file name. The work files named
  /// here and the new file are removed again by Finish.
  Outcome ClearTheWay(std::initializer_list<std::string_view> work_files,
                      const std::function<bool(Bytes)>& may_be_new = nullptr);
  /// Writes `content`, checked by the caller (FinishCompression, RestoreFile), as the new file
  /// beside the original, with the original's owner and permissions, its way to the disk begun;
  /// reads it back, which must give `content` byte for byte; makes sure the original is still
  /// the file that Read read. Touches nothing but the new file. When ClearTheWay kept a taken
  /// backup, nothing is written: the backup must hold exactly `content` (else its name is
  /// taken, as for any other file).
  Outcome WriteNewFile(Bytes content);
  /// Makes the new file (or the backup that holds it) durable.
  Outcome FlushNewFile();
  /// Makes sure the original is still the file that Read read and the new file the one that
  /// WriteNewFile checked, then renames the original to its backup and the new file into its
  /// place, or exchanges the names of the original and of the backup that holds the new
  /// content. Where the system cannot exchange names in one step, the backup is first renamed
  /// to the new file's name, and the two renames follow: at every moment the text's states are
  /// those of an ordinary replacement. Before the first rename any failure leaves the original
  /// as it was; after it, the original is whole under one of its two names. The names are
  /// durable once the folder is synced.
  Outcome PutInPlace();
  /// Deletes the backup that PutInPlace made.
  Outcome DropBackup();
  /// Makes the batch keep this text's backup even when it drops the others'.
  void KeepBackup() { keep_backup_ = true; }
  bool keeps_backup() const { return keep_backup_; }

  /// Ends the replacement: on failure removes every work file and reports the outcome on
  /// `console`. True when done.
  bool Finish(const Outcome& outcome, platform::Console& console);

  const std::string& name() const { return completed_; }  ///< what messages name
  const std::string& path() const { return path_; }       ///< the file's spelling on disk
  const std::string& backup() const { return backup_; }
  const std::string& new_path() const { return new_path_; }  ///< empty before ClearTheWay
  Bytes file() const { return bytes_; }                      ///< as Load read it
  const textfile::TextLayout& layout() const { return layout_; }
  Bytes variable_data() const { return textfile::VariableData(file(), layout_); }

 private:
  Outcome Load();
  Outcome CheckUnchanged() const;
  /// The backup's bytes, when it is a regular file that can be read whole.
  bool ReadBackup(std::vector<std::uint8_t>* bytes) const;

  std::string typed_;
  const Services* services_;
  ReplacementBatch* batch_;
  std::vector<std::string> work_files_;

  std::string completed_;                // as typed, extension completed
  std::string path_;                     // the file's spelling on disk
  std::string backup_;                   // the backup's path, beside it
  std::string new_path_;                 // the new file's, beside it
  platform::FileIdentity identity_;      // of the file as it was read
  platform::FileIdentity new_identity_;  // of the new file as it was checked
  bool cleared_ = false;                 // from ClearTheWay on, work files may be this run's
  bool exchange_ = false;                // the backup holds the new content
  bool backup_moved_ = false;            // that backup is under the new file's name
  bool keep_backup_ = false;
  std::vector<std::uint8_t> bytes_;
  textfile::TextLayout layout_;
};

/// Texts whose new files are written and checked, put in place together: up to one a name of
/// kNewFiles. The new files are made durable one after another, then each text is put in
/// place, then each folder involved is synced once, and only then (with `no_backup`) are the
/// backups deleted. The disk is waited for about once a batch rather than twice a text, and a
/// crash at any moment leaves each text as it was (beside a new file under a work name) or
/// put in place with its backup.
class ReplacementBatch {
 public:
  ReplacementBatch(const Services& services, bool no_backup)
      : services_(services), no_backup_(no_backup) {}
  /// Puts what is left in place.
  ~ReplacementBatch() { Commit(); }
  ReplacementBatch(const ReplacementBatch&) = delete;
  ReplacementBatch& operator=(const ReplacementBatch&) = delete;

  /// Takes a text whose WriteNewFile was done; puts the batch in place when it is full.
  void Add(TextReplacement text);
  /// Puts every text taken in place, reporting each failure on the console as its text's
  /// Finish does. True when every text taken so far, in this and earlier commits, was put in
  /// place (and with `no_backup`, its backup deleted).
  bool Commit();

  /// Commits first when `path` or `backup` is the name or the backup name of a text of the
  /// batch (in any letter case). True when it committed.
  bool MakeWayFor(const std::string& path, const std::string& backup);
  /// The new-file name the next text takes.
  std::string_view NextNewFile() const { return kNewFiles[texts_.size()]; }
  /// True when `path` is the new file of a text of the batch (in any letter case).
  bool HoldsNewFile(const std::string& path) const;

 private:
  const Services& services_;
  const bool no_backup_;
  std::vector<TextReplacement> texts_;
  bool all_done_ = true;
};

/// One program's work on one text, from Read to the new file written and checked (ClearTheWay,
/// WriteNewFile): quorvel's CompressText, unquorvel's RestoreText.
using TextJob = Outcome (*)(TextReplacement& text, const Services& services);

/// Does `job` on the text that `name` names, reporting progress and failures on the console;
/// a failure leaves the file as it was, under its own name, and no work file behind. The
/// finished, checked new file goes to `batch`, which puts it in place (and deletes the backup
/// when told to) with the texts around it. True when the new file went to the batch; the batch
/// tells how that ended. Hold a RunLock around the calls and the batch.
bool ReplaceText(std::string_view name, TextJob job, ReplacementBatch& batch,
                 const Services& services);

/// The folders a run works in, locked for the whole run: the current folder (the compressor's
/// work files) and the folder of every text named (their new files), so that no two runs ever
/// share a work file. A run that finds them held says so in one line on `messages` and waits.
class RunLock {
 public:
  RunLock(const Services& services, std::span<const std::string> names,
          platform::Console& messages);
  ~RunLock();
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;

  /// False when the folders could not be locked (already reported).
  bool held() const { return held_; }

 private:
  platform::FileSystem& files_;
  platform::FolderLocks locks_;
  bool held_ = false;
};

/// The message of a run that waits for another.
inline constexpr std::string_view kWaitingMessage =
    "Waiting for another quorvel or unquorvel run in this folder to end...\n";

}  // namespace convert

#endif  // QUORVEL_CONVERT_REPLACE_H_
