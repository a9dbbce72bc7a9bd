// The one replace protocol of both programs: a text file is read, checked, and replaced by a new
// content beside a backup, in an order that never loses the original; and the lock that keeps
// two runs from sharing a folder's work files.
#ifndef QUORVEL_CONVERT_REPLACE_H_
#define QUORVEL_CONVERT_REPLACE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert/layout.h"
#include "convert/outcome.h"
#include "convert/services.h"

namespace convert {

/// The work files, in the current directory, and the compressor's command line.
inline constexpr std::string_view kExtractionFile = "IQFEZUSK.CPZ";
inline constexpr std::string_view kCompressorOutput = "NJKQIAOR.huf";
inline constexpr std::string_view kCompressorCommand = "huffman IQFEZUSK.CPZ NJKQIAOR.huf";
/// The new file is written under this name beside the file it replaces, then renamed.
inline constexpr std::string_view kNewFile = "QUORVEL.TMP";

/// A name fills at most this many bytes (its terminator makes 128).
inline constexpr std::size_t kMaxNameLength = 127;
/// No calculator text comes near this; larger files are refused without being read.
inline constexpr std::size_t kMaxTextFileLength = 1 << 20;

/// True when the last component of `name` is one of the work-file names, in any letter case.
bool IsWorkFileName(std::string_view name);

/// The steps of replacing one text, each returning its outcome; a caller runs them in order
/// and stops at the first that is not done, then calls Finish.
class TextReplacement {
 public:
  TextReplacement(std::string_view typed, const Services& services)
      : typed_(typed), services_(services) {}

  /// Checks that the name fits and is no work file's, completes it (".92t"), finds the file in
  /// any letter case, takes its identity and reads it whole; then (after "`verb` NAME..." on
  /// the console, when `verb` is not empty) finds its frame (FindTextLayout). Touches nothing.
  Outcome Read(std::string_view verb);
  /// Refuses the text when its backup name is taken in any letter case; removes leftovers of
  /// `work_files` (in the current folder) and of the new file, in every letter case. The work
  /// files named here are removed again by Finish.
  Outcome ClearTheWay(std::initializer_list<std::string_view> work_files);
  /// Writes `content` as the new file beside the original, flushed to disk, with the original's
  /// owner and permissions; reads it back and hands what it read to `check`; makes sure the
  /// original is still the file that Load read; then renames the original to its backup and
  /// the new file into its place, and makes both names durable. Before the first rename any
  /// failure leaves the original as it was; after it, the original is whole under one of its
  /// two names.
  Outcome PutInPlace(Bytes content, const std::function<Outcome(Bytes)>& check);
  /// Deletes the backup that PutInPlace made.
  Outcome DropBackup();

  /// Ends the replacement: on failure removes every work file and reports the outcome on
  /// `console`. True when done.
  bool Finish(const Outcome& outcome, platform::Console& console);

  const std::string& name() const { return completed_; }  ///< what messages name
  Bytes file() const { return bytes_; }                   ///< as Load read it
  const TextLayout& layout() const { return layout_; }
  Bytes header() const { return file().first(layout_.header_end); }
  Bytes variable_data() const { return VariableData(file(), layout_); }

 private:
  Outcome Load();
  std::string NewFilePath() const;

  std::string typed_;
  const Services& services_;
  std::vector<std::string> work_files_;

  std::string completed_;            // as typed, extension completed
  std::string path_;                 // the file's spelling on disk
  std::string backup_;               // the backup's path, beside it
  platform::FileIdentity identity_;  // of the file as it was read
  bool cleared_ = false;             // from ClearTheWay on, work files may be this run's
  std::vector<std::uint8_t> bytes_;
  TextLayout layout_;
};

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
